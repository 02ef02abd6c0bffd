// JPEG files from anywhere: libjpeg's errors and warnings about broken data
// come back through the reader's error manager, the EXIF orientation is
// parsed from any APP1 bytes, and no header takes more than the budget.
#include <cstddef>
#include <cstdint>

#include "fuzz/engine_signals.h"
#include "fuzz/photo_harness.h"
#include "valdor/engine/jpeg_photo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_harness::decodeAndCheck(morph::decodeJpeg, data, size);
}

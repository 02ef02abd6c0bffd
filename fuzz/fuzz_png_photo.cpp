// PNG files from anywhere: libpng's errors come back through the reader's own
// error path (no C++ frame is skipped by its longjmp), and no header, however
// large its claim, makes the reader take more than its budget.
#include <cstddef>
#include <cstdint>

#include "fuzz/engine_signals.h"
#include "fuzz/photo_harness.h"
#include "valdor/engine/png_photo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_harness::decodeAndCheck(morph::decodePng, data, size);
}

// TGA files from anywhere: every type, depth and colour map, bounded by the
// file's bytes and the budget, whatever the header claims.
#include <cstddef>
#include <cstdint>

#include "fuzz/engine_signals.h"
#include "fuzz/photo_harness.h"
#include "valdor/engine/tga_photo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return photo_harness::decodeAndCheck(morph::decodeTga, data, size);
}

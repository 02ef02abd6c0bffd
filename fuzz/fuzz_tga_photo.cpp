// TGA files from anywhere: every type, depth and colour map, bounded by the
// file's bytes and the budget, whatever the header claims.
#include <cstdint>
#include <span>

#include "fuzz/engine_signals.h"
#include "valdor/engine/tga_photo.h"

namespace {

// Small enough that a claim beyond it is refused quickly, large enough for
// the pictures of the seed corpus.
constexpr std::uint64_t kBudget = 64ull << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morph::RgbImage image;
  const morph::PictureResult result =
      morph::decodeTga(std::span<const std::uint8_t>(data, size), kBudget, image);
  const bool decoded = result.problem == morph::PictureProblem::kNone;
  // A decoded picture is whole; a refused one leaves nothing behind.
  if (decoded && image.rgb.size() != static_cast<std::size_t>(image.width) *
                                         static_cast<std::size_t>(image.height) * 3)
    __builtin_trap();
  if (!decoded && !image.rgb.empty()) __builtin_trap();
  return 0;
}

// PNG files from anywhere: libpng's errors come back through the reader's own
// error path (no C++ frame is skipped by its longjmp), and no header, however
// large its claim, makes the reader take more than its budget.
#include <cstdint>
#include <span>

#include "fuzz/engine_signals.h"
#include "valdor/engine/png_photo.h"

namespace {

// Small enough that a claim beyond it is refused quickly, large enough for
// the pictures of the seed corpus.
constexpr std::uint64_t kBudget = 64ull << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  morph::RgbImage image;
  const morph::PictureResult result =
      morph::decodePng(std::span<const std::uint8_t>(data, size), kBudget, image);
  const bool decoded = result.problem == morph::PictureProblem::kNone;
  // A decoded picture is whole; a refused one leaves nothing behind.
  if (decoded && image.rgb.size() != static_cast<std::size_t>(image.width) *
                                         static_cast<std::size_t>(image.height) * 3)
    __builtin_trap();
  if (!decoded && !image.rgb.empty()) __builtin_trap();
  return 0;
}

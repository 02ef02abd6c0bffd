// What the photograph reader targets share: a budget small enough that a
// claim beyond it is refused quickly and large enough for the seed corpora's
// pictures, and the one promise every reader keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "valdor/engine/picture_result.h"
#include "valdor/engine/rgb_image.h"

namespace photo_harness {

constexpr std::uint64_t kBudget = 64ull << 20;

using Decoder = morph::PictureResult (*)(std::span<const std::uint8_t>, std::uint64_t,
                                         morph::RgbImage&);

// A decoded picture is whole; a refused one leaves nothing behind.
inline int decodeAndCheck(Decoder decode, const std::uint8_t* data, std::size_t size) {
  morph::RgbImage image;
  const morph::PictureResult result =
      decode(std::span<const std::uint8_t>(data, size), kBudget, image);
  const bool decoded = result.problem == morph::PictureProblem::kNone;
  if (decoded && image.rgb.size() != static_cast<std::size_t>(image.width) *
                                         static_cast<std::size_t>(image.height) * 3)
    __builtin_trap();
  if (!decoded && !image.rgb.empty()) __builtin_trap();
  return 0;
}

}  // namespace photo_harness

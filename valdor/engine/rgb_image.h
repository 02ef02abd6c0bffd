// A true-colour picture in memory: rows top first, three bytes a pixel in
// red, green, blue order.  Photographs of any size and the frames made from
// them travel in this form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morph {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width × height × 3 bytes
};

inline std::size_t rgbOffset(const RgbImage& image, int x, int y) {
  return (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
          static_cast<std::size_t>(x)) *
         3;
}

}  // namespace morph

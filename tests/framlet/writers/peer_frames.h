// What the peer tests of both writers share: the frames meant, as the rgb24
// the decoders print, compared frame by frame, and a palette of many colours.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/framlet/writers/flc_test_support.h"

namespace flc_test {

inline std::string rgbFrames(const std::vector<Bytes>& frames, const Bytes& palette,
                             std::size_t count) {
  std::string rgb;
  for (std::size_t f = 0; f < count; ++f) {
    for (const std::uint8_t index : frames[f])
      rgb.append(reinterpret_cast<const char*>(&palette[3 * index]), 3);
  }
  return rgb;
}

// Compares frame by frame so that a failure names the frame, not a blob.
inline void expectFrames(const std::string& decoded, const std::string& meant,
                         std::size_t frameBytes, const char* decoder) {
  ASSERT_EQ(decoded.size(), meant.size()) << decoder << ": frames " << decoded.size() / frameBytes
                                          << " instead of " << meant.size() / frameBytes;
  for (std::size_t at = 0; at < meant.size(); at += frameBytes) {
    EXPECT_TRUE(decoded.compare(at, frameBytes, meant, at, frameBytes) == 0)
        << decoder << ": frame " << at / frameBytes << " differs";
  }
}

inline Bytes rainbowPalette(unsigned seed) {
  Bytes p(flc::kPaletteBytes);
  for (std::size_t k = 0; k < p.size(); ++k)
    p[k] = static_cast<std::uint8_t>((k * 37 + seed * 11) ^ (k / 3));
  return p;
}

// A random animation's shape for the peer tables, named by its size.
struct PeerShape {
  int width, height, names;
  bool ping;
  unsigned seed;
};

inline std::string shapeName(const ::testing::TestParamInfo<PeerShape>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) +
         (info.param.ping ? "Ping" : "");
}

}  // namespace flc_test

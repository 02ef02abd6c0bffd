// What the reader fuzz targets share: a frame buffer with guard bytes behind
// it that must survive.  The readers take the input's bytes as they are.
#pragma once

#include <cstdint>
#include <vector>

namespace reader_harness {

// Larger claims are probed only.  A frame of 256 KiB already holds every
// case the loaders have (rows, runs across rows, data ending early); a
// larger one only costs its allocation and fill, a few thousand inputs a
// second lost to inputs that claim megapixels.
constexpr std::size_t kMaxFrameBytes = 1 << 18;
constexpr std::size_t kGuardBytes = 64;
constexpr std::uint8_t kGuard = 0xA5;

inline std::vector<std::uint8_t> guardedFrame(std::size_t frameBytes) {
  return std::vector<std::uint8_t>(frameBytes + kGuardBytes, kGuard);
}

inline void checkGuard(const std::vector<std::uint8_t>& frame, std::size_t frameBytes) {
  for (std::size_t i = frameBytes; i < frame.size(); ++i) {
    if (frame[i] != kGuard) __builtin_trap();
  }
}

}  // namespace reader_harness

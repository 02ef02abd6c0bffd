// What the reader fuzz targets share: the input as a file (the readers take
// paths), and a frame buffer with guard bytes behind it that must survive.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace reader_harness {

constexpr std::size_t kMaxFrameBytes = 1 << 22;  // larger claims are probed only
constexpr std::size_t kGuardBytes = 64;
constexpr std::uint8_t kGuard = 0xA5;

// The same path for the whole run, one per process.
inline const std::string* writeInput(const char* extension, const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/fuzz-reader-" + std::to_string(::getpid()) + extension;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return nullptr;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  return &path;
}

inline std::vector<std::uint8_t> guardedFrame(std::size_t frameBytes) {
  return std::vector<std::uint8_t>(frameBytes + kGuardBytes, kGuard);
}

inline void checkGuard(const std::vector<std::uint8_t>& frame, std::size_t frameBytes) {
  for (std::size_t i = frameBytes; i < frame.size(); ++i) {
    if (frame[i] != kGuard) __builtin_trap();
  }
}

}  // namespace reader_harness

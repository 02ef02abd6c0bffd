// What the GIF and TGA loader tests share: a hand-made file written out and
// loaded into a pixel buffer and palette pre-filled with marker bytes, so any
// byte a loader should have left alone shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace loader_fixture {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPaletteMarker = 0x77;

struct Loaded {
  int result = -1;
  int width = -1, height = -1;
  Bytes pixels;
  Bytes palette;
};

// LoadGIF and LoadTGA alike.
using Loader = int (*)(const std::string&, std::uint8_t*, int&, int&, std::uint8_t*, std::uint64_t);

inline Loaded loadFile(Loader loader, const std::string& path, const Bytes& file,
                       std::size_t bufferBytes, std::uint8_t fill) {
  testing_support::writeBytes(path, file);
  Loaded out;
  out.pixels.assign(bufferBytes, fill);
  out.palette.assign(768, kPaletteMarker);
  out.result = loader(path, out.pixels.data(), out.width, out.height, out.palette.data(),
                      out.pixels.size());
  return out;
}

}  // namespace loader_fixture

// What the GIF and TGA loader tests share: a hand-made file loaded from its
// bytes into a pixel buffer and palette pre-filled with marker bytes, so any
// byte a loader should have left alone shows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framlet/imaging/byte_reader.h"

namespace loader_fixture {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kPaletteMarker = 0x77;

template <class Result>
struct Loaded {
  Result result{};
  int width = -1, height = -1;
  Bytes pixels;
  Bytes palette;
};

// LoadGIF and LoadTGA alike.
template <class Result>
using Loader = Result (*)(std::span<const std::uint8_t>, std::uint8_t*, flc::ImageInfo&,
                          std::uint8_t*, std::uint64_t);

template <class Result>
Loaded<Result> loadBytes(Loader<Result> loader, const Bytes& file, std::size_t bufferBytes,
                         std::uint8_t fill) {
  Loaded<Result> out;
  out.pixels.assign(bufferBytes, fill);
  out.palette.assign(768, kPaletteMarker);
  flc::ImageInfo info{-1, -1, -1};
  out.result = loader(file, out.pixels.data(), info, out.palette.data(), out.pixels.size());
  out.width = info.width;
  out.height = info.height;
  return out;
}

}  // namespace loader_fixture

// The one palette framlet knows: 256 entries of red, green, blue, 0..255
// each, laid out as the 768 bytes every file format it reads or writes holds.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace flc {

constexpr int kPaletteEntries = 256;
constexpr std::size_t kPaletteBytes = 3 * kPaletteEntries;

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
static_assert(sizeof(Rgb) == 3, "an entry is its three bytes");

struct Palette {
  std::array<Rgb, kPaletteEntries> entries{};

  // The entries as the 768 bytes R, G, B, R, ... that the formats carry.
  std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(entries.data()); }
  const std::uint8_t* bytes() const {
    return reinterpret_cast<const std::uint8_t*>(entries.data());
  }
  friend bool operator==(const Palette&, const Palette&) = default;
};
static_assert(sizeof(Palette) == kPaletteBytes, "a palette is its 768 bytes");

}  // namespace flc

// The TGA header's fields as valdor reads and writes them: 18 bytes, the
// multi-byte fields little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morph {

constexpr std::size_t kTgaHeaderBytes = 18;
constexpr std::size_t kTgaIdLengthAt = 0;
constexpr std::size_t kTgaMapTypeAt = 1;
constexpr std::size_t kTgaImageTypeAt = 2;
constexpr std::size_t kTgaMapFirstAt = 3;
constexpr std::size_t kTgaMapLengthAt = 5;
constexpr std::size_t kTgaMapEntryBitsAt = 7;
constexpr std::size_t kTgaWidthAt = 12;
constexpr std::size_t kTgaHeightAt = 14;
constexpr std::size_t kTgaDepthAt = 16;
constexpr std::size_t kTgaDescriptorAt = 17;

constexpr std::uint8_t kTgaTrueColourType = 2;
// The descriptor bit that says the first stored row is the top one.
constexpr std::uint8_t kTgaTopFirst = 0x20;

}  // namespace morph

// The GIF format's records and numbers, shared by the reader of GIF frames
// and the writer of GIF animations: the header and logical screen
// descriptor, the block introducers, the image descriptor, the colour-table
// flags and the limits of the LZW code stream.  Multi-byte fields are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flc::gif {

// Header and logical screen descriptor, one 13-byte record.
constexpr std::size_t kHeaderBytes = 13;
constexpr std::size_t kSignatureBytes = 6;
constexpr std::size_t kScreenWidthOffset = 6;
constexpr std::size_t kScreenHeightOffset = 8;
constexpr std::size_t kScreenPackedOffset = 10;
constexpr char kSignature87a[] = "GIF87a";
constexpr char kSignature89a[] = "GIF89a";

constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kTrailer = 0x3B;

constexpr std::uint8_t kGraphicControlLabel = 0xF9;
constexpr std::uint8_t kApplicationLabel = 0xFF;

// Image descriptor after its separator byte.
constexpr std::size_t kDescriptorBytes = 9;
constexpr std::size_t kDescriptorLeftOffset = 0;
constexpr std::size_t kDescriptorTopOffset = 2;
constexpr std::size_t kDescriptorWidthOffset = 4;
constexpr std::size_t kDescriptorHeightOffset = 6;
constexpr std::size_t kDescriptorPackedOffset = 8;

// Packed bytes of the screen and image descriptors.
constexpr std::uint8_t kColourTableFlag = 0x80;
constexpr std::uint8_t kInterlacedFlag = 0x40;
constexpr std::uint8_t kTableSizeBits = 0x07;
constexpr int kColourResolutionShift = 4;

// Data sub-blocks: a length byte of 1..255, a zero length ends them.
constexpr std::size_t kSubBlockMax = 255;

// The LZW code stream: a minimum code size, codes that grow to 12 bits.
constexpr int kMinCodeSize = 2;
constexpr int kMaxCodeSize = 8;
constexpr int kMaxCodeBits = 12;
constexpr int kTableEntries = 1 << kMaxCodeBits;

}  // namespace flc::gif

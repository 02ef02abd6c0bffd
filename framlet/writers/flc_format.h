// The FLC animation format as framlet writes it: the records' sizes and
// field offsets, the magic numbers and the chunk types.  All multi-byte
// fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framlet/core/palette.h"

namespace flc {

// The 128-byte file header, written at creation and again when finished.
struct FlcHeader {
  static constexpr std::size_t kSize = 128;
  static constexpr std::size_t kFileSize = 0;       // 4 bytes: length of the whole file
  static constexpr std::size_t kMagic = 4;          // 2 bytes
  static constexpr std::size_t kFrames = 6;         // 2 bytes: ring frame not counted
  static constexpr std::size_t kWidth = 8;          // 2 bytes
  static constexpr std::size_t kHeight = 10;        // 2 bytes
  static constexpr std::size_t kDepth = 12;         // 2 bytes
  static constexpr std::size_t kFlags = 14;         // 2 bytes
  static constexpr std::size_t kSpeed = 16;         // 4 bytes: milliseconds between frames
  static constexpr std::size_t kAspectX = 38;       // 2 bytes
  static constexpr std::size_t kAspectY = 40;       // 2 bytes
  static constexpr std::size_t kFrame1Offset = 80;  // 4 bytes
  static constexpr std::size_t kFrame2Offset = 84;  // 4 bytes

  static constexpr std::uint16_t kMagicValue = 0xAF12;
  static constexpr std::uint16_t kDepthValue = 8;
  // Finished (1) and looped (2): the file ends with its ring frame.
  static constexpr std::uint16_t kFlagsValue = 3;
  static constexpr std::uint16_t kAspectValue = 1;
};

// The 16 bytes in front of every frame.
struct FrameHeader {
  static constexpr std::size_t kSize = 16;
  static constexpr std::size_t kFrameSize = 0;  // 4 bytes, these 16 included
  static constexpr std::size_t kMagic = 4;      // 2 bytes
  static constexpr std::size_t kChunks = 6;     // 2 bytes; the 8 bytes after it are 0
  static constexpr std::uint16_t kMagicValue = 0xF1FA;
};

// The 6 bytes in front of every chunk.
struct ChunkHeader {
  static constexpr std::size_t kSize = 6;
  static constexpr std::size_t kChunkSize = 0;  // 4 bytes, these 6 included
  static constexpr std::size_t kType = 4;       // 2 bytes
};

enum FlcChunkType : std::uint16_t {
  COLOR_256 = 4,
  DELTA_FLC = 7,
  BYTE_RUN = 15,
};

// COLOR_256 as framlet writes it: one packet (skip 0, count 0 meaning 256)
// holding the whole palette, red, green, blue 0..255.
constexpr std::size_t kColorPacketPrefix = 2 + 1 + 1;  // packet count, skip, count
constexpr std::size_t kColorChunkSize = ChunkHeader::kSize + kColorPacketPrefix + kPaletteBytes;
static_assert(kColorChunkSize == 778);

// First frame: its header, the COLOR_256 chunk and the BYTE_RUN chunk header.
constexpr std::size_t kFirstFrameOverhead =
    FrameHeader::kSize + kColorChunkSize + ChunkHeader::kSize;
static_assert(kFirstFrameOverhead == 800);

// Where the palette bytes of the first frame start in the file.
constexpr std::size_t kPaletteFilePosition =
    FlcHeader::kSize + FrameHeader::kSize + ChunkHeader::kSize + kColorPacketPrefix;
static_assert(kPaletteFilePosition == 154);

// BYTE_RUN packets: a run count c (1..127) and one pixel, or -c and c pixels.
// DELTA_FLC packets: a skip byte, then +c and c words, or -c and one word.
constexpr int kMaxPacketCount = 127;

// DELTA_FLC line words: the top two bits tell them apart.
constexpr std::uint16_t kLastByteWord = 0x8000;  // low byte: the odd line's last pixel
constexpr std::uint16_t kLineWordKindBits = 0xC000;
constexpr std::uint16_t kSkipWordBits = 0xC000;  // the word is -(lines skipped)

// ---- the format's limits ----------------------------------------------

// Width, height and the frame count are 16-bit header fields.
constexpr int kMaxFrameSide = 0xFFFF;
// A skip word holds -k with its top two bits 11, so one word skips at most
// 16,384 lines; decoders add successive skip words, which longer skips use.
constexpr int kMaxLinesPerSkipWord = 16384;
static_assert((static_cast<std::uint16_t>(-kMaxLinesPerSkipWord) & kLineWordKindBits) ==
              kSkipWordBits);
static_assert((static_cast<std::uint16_t>(-(kMaxLinesPerSkipWord + 1)) & kLineWordKindBits) ==
              kLastByteWord);
// A frame's lines all fit the 16-bit line count of a DELTA_FLC chunk.
static_assert(kMaxFrameSide == static_cast<std::uint16_t>(-1));
// The file's size field (and every frame and chunk size) is 32 bits.
constexpr std::uint64_t kMaxFlcFileBytes = 0xFFFFFFFFull;

// A skip longer than one skip byte carries is bridged by a packet that skips
// 127 words and copies the unchanged 128th.
constexpr std::uint8_t kLongSkipByte = 254;
constexpr int kLongSkipWords = 128;

}  // namespace flc

// TGA frames for framlet, decoded from bytes: a probe reading the 18-byte
// header and a loader going on from it that gives palette indices (depths 1 and 8) or R, G, B bytes
// (16, 24, 32), always top row first and left to right, with a 768-byte palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "framlet/imaging/byte_reader.h"

namespace flc {

enum class TgaResult {
  kOk,
  kHeaderShort,
  kReadError,
  kUnsupported,  // image type not 1, 2, 3, 9, 10, 11, or a depth not read
  // Beyond the format's own codes: the image needs more bytes than the caller's
  // buffer holds (the file changed since the probe, or a caller's mistake).
  kLargerThanBuffer,
};

constexpr std::size_t kTgaHeaderBytes = 18;

// The parse that the probe and the load share: the 18-byte header.
struct TgaStart {
  std::array<std::uint8_t, kTgaHeaderBytes> header{};
  // Depths 15 and 16 are reported as 24, since the loader gives them as
  // R, G, B; any other depth is passed on untested.
  ImageInfo info;
};

// Reads the header at the reader's position; kOk when the image type is one
// the loader reads.
TgaResult ReadTgaStart(ByteReader& reader, TgaStart& start);

// Goes on from ReadTgaStart: the whole image into `pixels`: width × height
// bytes for depths 1 and 8, width × height × 3 otherwise.  `palette` (768
// bytes) gets black and white in entries 0 and 1 before anything is tested,
// the colour map's 16- and 24-bit entries, and for true colour or an 8-bit
// file without a colour map the grey ramp (entry i = i, i, i).  A file that
// ends early is not a failure: single bytes past the end read as 255, and
// the 1- and 8-bit uncompressed data is one block read that leaves the rest
// of the buffer as it was.  A 15-bit file reads like a 16-bit one.
TgaResult ReadTgaImage(ByteReader& reader, const TgaStart& start, std::uint8_t* pixels,
                       std::uint8_t* palette, std::uint64_t capacity);

// The probe of `bytes` alone.
TgaResult GetTGAInfo(std::span<const std::uint8_t> bytes, ImageInfo& info);

// Probe and load of `bytes` in one parse.
TgaResult LoadTGA(std::span<const std::uint8_t> bytes, std::uint8_t* pixels, ImageInfo& info,
                  std::uint8_t* palette, std::uint64_t capacity = kBufferSizedByProbe);

// The most pixels `file_bytes` bytes of the TGA parsed in `start` could give
// (0 when its type is not read): a run-length packet gives at most 128
// elements, uncompressed data one element per element's bytes, and a 1-bit
// element is 8 pixels.
std::uint64_t TgaMostPixels(const TgaStart& start, std::uint64_t file_bytes);

}  // namespace flc

// GIF frames for framlet: a probe that tells a GIF from anything else and
// sizes the frame buffers, and a loader that decodes the first image of the
// file into 8-bit palette indices and a 768-byte palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "flcbuild/imaging/byte_reader.h"

namespace flc {

enum GifResult : int {
  kGifOk = 0,
  kGifCannotOpen = 1,
  kGifHeaderShort = 2,
  kGifBadSignature = 3,
  kGifGlobalTableShort = 4,  // probe: the seek past the table failed
  kGifDescriptorShort = 5,
  kGifLocalTableShort = 6,
  kGifNoCodeSize = 7,
  kGifDecodeFailed = 8,
  // Beyond the format's own codes: the first image needs more bytes than the caller's
  // buffer holds (the file changed since the probe, or a caller's mistake).
  kGifLargerThanBuffer = 10,
};

enum LzwResult : int {
  kLzwEndCode = 0,
  kLzwDataMissing = 5,   // a sub-block missing or short while codes are needed
  kLzwCodeTooLarge = 6,  // a code above the next free code
  kLzwNoPrevious = 7,    // the next free code with no string before it
  kLzwBadCodeSize = 9,   // minimum code size outside 2..8
};

struct GifImageDescriptor {
  int width = 0;
  int height = 0;
  bool interlaced = false;
};

// 0 when the file is a GIF: width and height of the first image (left as
// they were when the file holds none) and the entry count of the table that
// applies to it (0 without any table).
int GetGIFInfo(const std::string& path, int& width, int& height, int& colours);

// The most pixels the file's bytes could give: every code is at least 3
// bits and none stands for more than 4096 pixels.
std::uint64_t GifMostPixels(const std::string& path);

// Decodes the first image into `pixels` (width × height bytes, top row first)
// and its colour tables over the start of `palette` (768 bytes; entries no
// table covers keep their bytes).  Pixels the image does not reach keep their
// bytes too.  A file with no image before its trailer is success with nothing
// written.  `capacity`, when given, is the size of `pixels` in bytes.
int LoadGIF(const std::string& path, std::uint8_t* pixels, int& width, int& height,
            std::uint8_t* palette, std::uint64_t capacity = kBufferSizedByProbe);

// Decodes the code stream that follows the minimum-code-size byte.  Writes
// only inside `pixels` (codes past its end are read and dropped) and returns
// at the end code, the first failure, or when the data runs out.
int DecodeLZW(ByteReader& reader, std::span<std::uint8_t> pixels,
              const GifImageDescriptor& descriptor, int minimumCodeSize);

}  // namespace flc

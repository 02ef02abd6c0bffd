// The variable-width LZW of GIF image data, both ways: the decoder the GIF
// reader loads frames with and the encoder the GIF writer writes them with.
// Both follow the same code-width rules: codes start one bit wider than the
// minimum code size, a clear code and an end code follow the literal
// codes, the width grows once the table's next free code reaches it, up to
// 12 bits and 4096 entries.  Codes are packed least significant bit first
// into data sub-blocks of at most 255 bytes, ended by an empty one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "framlet/imaging/byte_reader.h"

namespace flc {

enum class LzwResult {
  kEndCode,
  kDataMissing,   // a sub-block missing or short while codes are needed
  kCodeTooLarge,  // a code above the next free code
  kNoPrevious,    // the next free code with no string before it
  kBadCodeSize,   // minimum code size outside 2..8
};

// Where the decoded pixels go: the image's size and row order.
struct GifImageDescriptor {
  int width = 0;
  int height = 0;
  bool interlaced = false;
};

// Decodes the code stream that follows the minimum-code-size byte.  Writes
// only inside `pixels` (codes past its end are read and dropped) and returns
// at the end code, the first failure, or when the data runs out.  `filled`,
// when given, is set to whether every pixel of the image was decoded.
LzwResult DecodeLZW(ByteReader& reader, std::span<std::uint8_t> pixels,
                    const GifImageDescriptor& descriptor, int minimumCodeSize,
                    bool* filled = nullptr);

// Pixels to encode: `height` rows of `width` indices, rows `stride` apart.
struct LzwPixels {
  const std::uint8_t* first = nullptr;
  std::size_t stride = 0;
  int width = 0;
  int height = 0;
};

// The smallest minimum code size whose literal codes hold every index up to
// `highest` (at least 2, as the format asks).
int LzwCodeSizeFor(int highest);

// The most bytes the code stream of `pixels` pixels can take, at any code size.
std::uint64_t LzwMostBytes(std::uint64_t pixels);

// What the encoder's string table takes, kept by each thread that encodes.
std::uint64_t LzwTableBytes();

// Appends the code stream of `pixels` (every index below 2^minimumCodeSize)
// in data sub-blocks and the empty sub-block that ends them: a clear code
// first, a clear again whenever the table is full, the end code last.  The
// output grows with what it takes, never by the worst case at once.
void EncodeLzw(const LzwPixels& pixels, int minimumCodeSize, std::vector<std::uint8_t>& out);

// Where a frame drawn over the one before may leave pixels as they were:
// `previous` is that frame's rectangle, rows as far apart as the pixels'.
// A pixel equal to it may be coded as `index` (which shows the frame
// before) or as itself when below `literal_limit`, whichever continues the
// string further (with fewer than 8-bit codes, a string's first pixel and
// its first such choice are tried both ways); every other pixel is coded
// as itself.
struct LzwStill {
  const std::uint8_t* previous = nullptr;
  int index = 0;
  int literal_limit = 0;
};

// EncodeLzw where still pixels may take either index.
void EncodeLzw(const LzwPixels& pixels, const LzwStill& still, int minimumCodeSize,
               std::vector<std::uint8_t>& out);

}  // namespace flc

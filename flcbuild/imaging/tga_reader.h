// TGA frames for framlet: a probe reading the 18-byte header and a loader
// that gives palette indices (depths 1 and 8) or R, G, B bytes (16, 24, 32),
// always top row first and left to right, with a 768-byte palette.
#pragma once

#include <cstdint>
#include <string>

#include "flcbuild/imaging/byte_reader.h"

namespace flc {

enum TgaResult : int {
  kTgaOk = 0,
  kTgaCannotOpen = 1,
  kTgaHeaderShort = 2,
  kTgaReadError = 3,
  kTgaNoUnpackMemory = 4,  // never returned: 1-bit pixels are unpacked in place
  kTgaUnsupported = 5,     // image type not 1, 2, 3, 9, 10, 11, or a depth not read
  kTgaNoFlipMemory = 6,    // never returned: the flip swaps rows in place
  // Beyond the format's own codes: the image needs more bytes than the caller's
  // buffer holds (the file changed since the probe, or a caller's mistake).
  kTgaLargerThanBuffer = 7,
};

// Header only.  Depths 15 and 16 are reported as 24, since the loader gives
// them as R, G, B; any other depth is passed on untested.
int GetTGAInfo(const std::string& path, int& width, int& height, int& depth);

// The most pixels the file's bytes could give (0 when it is no TGA): a
// run-length packet gives at most 128 elements, uncompressed data one
// element per element's bytes, and a 1-bit element is 8 pixels.
std::uint64_t TgaMostPixels(const std::string& path);

// The whole image into `pixels`: width × height bytes for depths 1 and 8,
// width × height × 3 otherwise.  `palette` (768 bytes) gets black and white
// in entries 0 and 1 before anything is tested, the colour map's 16- and
// 24-bit entries, and for true colour or an 8-bit file without a colour map
// the grey ramp (entry i = i, i, i).  A file that ends early
// is not a failure: single bytes past the end read as 255, and the 1- and
// 8-bit uncompressed data is one block read that leaves the rest of the
// buffer as it was.  A 15-bit file reads like a 16-bit one.
int LoadTGA(const std::string& path, std::uint8_t* pixels, int& width, int& height,
            std::uint8_t* palette, std::uint64_t capacity = kBufferSizedByProbe);

}  // namespace flc

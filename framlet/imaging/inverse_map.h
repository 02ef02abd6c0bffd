// framlet's inverse colour map: for a palette read from a file, a
// 32 x 32 x 32 table giving the entry nearest to the centre of every cell of
// colour space (red slowest, blue fastest), so remapping is one lookup.
#pragma once

#include <cstdint>

#include "framlet/imaging/quantizer.h"

namespace flc {

constexpr int kInverseMapBits = 5;
constexpr int kInverseMapCells = 1 << (3 * kInverseMapBits);  // 32768

enum class InvRGBMapResult {
  kOk,
  kCannotOpen,
  kNoDistanceMemory,
  kNoMapMemory,
};

// Reads the 768-byte palette file into the working palette and builds the
// map from its 256 entries, on up to `threads` threads.  A short file reads
// as 255 past its end.
InvRGBMapResult InvRGBMap(ColourState& state, const char* path, int threads = 1);

// The same from the file's 768 bytes (R, G, B per entry) already in hand.
InvRGBMapResult InvRGBMapFromBytes(ColourState& state, const std::uint8_t* rgb, int threads = 1);

// distances and map hold (2^bits)^3 entries.  Every cell gets the entry whose
// squared distance to the cell's centre is smallest, the lower index on ties:
// the same map on any number of threads.
void BuildInvRGBMap(int colours, const WorkPalette& palette, int bits, std::uint32_t* distances,
                    std::uint8_t* map, int threads = 1);

inline std::uint8_t InvRGBLookup(int red, int green, int blue, const std::uint8_t* map, int bits) {
  const int shift = 8 - bits;
  return map[((red >> shift) << (2 * bits)) + ((green >> shift) << bits) + (blue >> shift)];
}

}  // namespace flc

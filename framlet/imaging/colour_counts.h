// The exact colour histogram of a --best run: one counter for every 24-bit
// colour of the frames scanned.  Counters come in blocks of the 64 colours of
// one 6-bit cell, made when the cell's first colour is met, so the memory
// follows the colours the frames hold (a photograph's few tens of thousands
// of cells, a few MB) and similar colours share cache lines.  Counts are
// integers: frames may be counted in any order with the same result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framlet/core/palette.h"

namespace flc {

constexpr int kCountCellBits = 6;                                      // per channel
constexpr int kCountCellCount = 1 << (3 * kCountCellBits);             // 262144
constexpr int kColoursPerCountCell = 1 << (3 * (8 - kCountCellBits));  // 64

// A colour's 6-bit cell, shifted up by 6, and its place among the cell's 64.
constexpr std::uint32_t ColourKey(int red, int green, int blue) {
  const std::uint32_t cell = (static_cast<std::uint32_t>(red >> 2) << 12) |
                             (static_cast<std::uint32_t>(green >> 2) << 6) |
                             static_cast<std::uint32_t>(blue >> 2);
  return (cell << 6) |
         static_cast<std::uint32_t>(((red & 3) << 4) | ((green & 3) << 2) | (blue & 3));
}

constexpr Rgb KeyColour(std::uint32_t key) {
  const std::uint32_t cell = key >> 6;
  return {static_cast<std::uint8_t>(((cell >> 12) << 2) | ((key >> 4) & 3)),
          static_cast<std::uint8_t>((((cell >> 6) & 63) << 2) | ((key >> 2) & 3)),
          static_cast<std::uint8_t>(((cell & 63) << 2) | (key & 3))};
}

struct ColourCounts {
  // Per 6-bit cell: 1 + the number of its block in `counters`, 0 for none.
  std::vector<std::uint32_t> block_of = std::vector<std::uint32_t>(kCountCellCount);
  std::vector<std::uint32_t> counters;  // kColoursPerCountCell per block
};

// Everything the histogram can take, for the memory check before scanning.
constexpr std::uint64_t kColourCountsMostBytes =
    std::uint64_t{kCountCellCount} * (kColoursPerCountCell + 1) * sizeof(std::uint32_t);

// The 64 counters of a cell (by ColourKey's low 6 bits), null when none of
// its colours was counted.
inline const std::uint32_t* CellCounters(const ColourCounts& counts, int cell) {
  const std::uint32_t block = counts.block_of[static_cast<std::size_t>(cell)];
  return block ? counts.counters.data() + std::size_t{block - 1} * kColoursPerCountCell : nullptr;
}
inline std::uint32_t* CellCounters(ColourCounts& counts, int cell) {
  const std::uint32_t block = counts.block_of[static_cast<std::size_t>(cell)];
  return block ? counts.counters.data() + std::size_t{block - 1} * kColoursPerCountCell : nullptr;
}

// `pixels` R, G, B triples.  A counter stops at its largest value rather
// than wrap: by then its colour outweighs everything anyway.
void CountRGBColours(ColourCounts& counts, const std::uint8_t* rgb, std::size_t pixels);
// A frame's colours as runs in key order: each distinct colour's key and
// its count.  Sorted on any thread, they are added with few cache misses.
struct ColourRuns {
  std::vector<std::uint32_t> keys;
  std::vector<std::uint32_t> counts;
};

void SortRGBColours(const std::uint8_t* rgb, std::size_t pixels, ColourRuns& runs);
// The same for one byte per pixel into a 768-byte R, G, B palette: its
// entries' colours, in entry order.
void PalettedColourRuns(const std::uint8_t* indices, std::size_t pixels,
                        const std::uint8_t* palette, ColourRuns& runs);
void AddColourRuns(ColourCounts& counts, const ColourRuns& runs);

// One byte per pixel into the 768-byte R, G, B palette.
void CountPalettedColours(ColourCounts& counts, const std::uint8_t* indices, std::size_t pixels,
                          const std::uint8_t* palette);

}  // namespace flc

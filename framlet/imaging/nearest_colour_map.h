// The exact nearest palette entry of any colour, without a search over the
// whole palette per pixel.  Colour space is cut into 16 × 16 × 16 cells; each
// cell keeps the entries that can be nearest to some colour inside it (those
// whose distance to the cell is at most the smallest farthest distance of any
// entry), nearest to the cell first, so a search reads a few of them and
// stops.  Colours known in advance (every colour a --best run scanned) are
// looked up once more in a cache of one slot per colour, filled before any
// frame is remapped, so the frames themselves cost one read per pixel.
//
// Distances are squared Euclidean in R, G, B; ties go to the lower entry.
// Once built, a map is only read: any number of threads may use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "framlet/core/palette.h"
#include "framlet/imaging/colour_counts.h"

namespace flc {

constexpr int kNearestCellBits = 4;
constexpr int kNearestCellCount = 1 << (3 * kNearestCellBits);  // 4096

struct NearestCandidate {
  std::uint32_t bound;  // squared distance from the cell to the entry: no colour inside is nearer
  std::uint8_t entry;
};

struct NearestColourMap {
  std::vector<Rgb> entries;               // 1..256
  std::vector<std::uint32_t> cell_start;  // kNearestCellCount + 1 offsets into candidates
  std::vector<NearestCandidate> candidates;
  // Laid out as the histogram: kCachedEntry | entry for a colour looked up
  // in advance, anything else for one that is searched.  Null until
  // CacheCountedColours.
  std::unique_ptr<ColourCounts> cache;
};

constexpr std::uint32_t kCachedEntry = 0x80000000u;

// `count` entries, 1..256.  With `searched` (kNearestCellCount flags, by
// NearestCellOf), only the cells flagged get candidates, and only colours in
// them may be searched: a map for a known set of colours costs less.
void BuildNearestColourMap(NearestColourMap& map, const Rgb* entries, int count,
                           const std::vector<bool>* searched = nullptr);

int NearestCellOf(int red, int green, int blue);

// The search alone, cache or not.
std::uint8_t SearchNearest(const NearestColourMap& map, int red, int green, int blue);

inline std::uint8_t NearestEntry(const NearestColourMap& map, int red, int green, int blue) {
  if (map.cache) {
    const std::uint32_t key = ColourKey(red, green, blue);
    if (const std::uint32_t* cell = CellCounters(*map.cache, static_cast<int>(key >> 6))) {
      const std::uint32_t slot = cell[key & 63];
      if (slot & kCachedEntry) return static_cast<std::uint8_t>(slot);
    }
  }
  return SearchNearest(map, red, green, blue);
}

// Takes over the histogram's counters as the cache: every colour counted
// gets its nearest entry, on up to `threads` threads.
void CacheCountedColours(NearestColourMap& map, ColourCounts&& counts, int threads);

// width × height indices from R, G, B triples, or from indices of a 768-byte
// palette; `out` may be the source of the paletted one.
void RemapNearestRGB(const NearestColourMap& map, const std::uint8_t* rgb, std::size_t pixels,
                     std::uint8_t* out);
void RemapNearestPaletted(const NearestColourMap& map, const std::uint8_t* indices,
                          std::size_t pixels, const std::uint8_t* palette, std::uint8_t* out);

}  // namespace flc

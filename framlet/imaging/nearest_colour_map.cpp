/*
 * Finds nearest palette entries by cutting colour space into cells and keeping, per cell, a sorted
 * list of the entries that could win there. BuildNearestColourMap makes the lists and has to run
 * first; SearchNearest walks one list and stops early. CacheCountedColours then turns a histogram
 * into ready answers by running that search on each counted colour. The two remap functions go
 * through NearestEntry, which tries the cache before searching.
 */
#include "framlet/imaging/nearest_colour_map.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/parallel_bands.h"

namespace flc {

namespace {

constexpr int kCellSpan = 1 << (8 - kNearestCellBits);  // channel values per cell
constexpr int kCellsPerAxis = 1 << kNearestCellBits;

// Channels must be 0..255. With 4 bits per axis, (200, 100, 50) gives 12, 6 and 3, so cell 12 *
// 256 + 6 * 16 + 3 = 3171.
int cellOf(int red, int green, int blue) {
  constexpr int kShift = 8 - kNearestCellBits;
  return ((red >> kShift) << (2 * kNearestCellBits)) | ((green >> kShift) << kNearestCellBits) |
         (blue >> kShift);
}

std::uint32_t squared(int value) { return static_cast<std::uint32_t>(value * value); }

std::uint32_t distance(const Rgb& entry, int red, int green, int blue) {
  return squared(entry.red - red) + squared(entry.green - green) + squared(entry.blue - blue);
}

// How far a channel value is from the span low..low + kCellSpan - 1: to its
// nearest point and to its farthest.
int nearestGap(int value, int low) {
  // For the span 32..47, value 20 is 12 away, value 50 is 3 away and value 40, being inside, is 0
  // away.
  const int high = low + kCellSpan - 1;
  return value < low ? low - value : value > high ? value - high : 0;
}
// The farther end wins, so the result is never negative: for the span 32..47, value 40 gives
// max(8, 7) = 8 and value 20 gives max(-12, 27) = 27.
int farthestGap(int value, int low) { return std::max(value - low, low + kCellSpan - 1 - value); }

}  // namespace

int NearestCellOf(int red, int green, int blue) { return cellOf(red, green, blue); }

void BuildNearestColourMap(NearestColourMap& map, const Rgb* entries, int count,
                           const std::vector<bool>* searched) {
  map.entries.assign(entries, entries + count);
  // A cell's list runs from its own offset to the next cell's, hence the one extra element.
  map.cell_start.assign(kNearestCellCount + 1, 0);
  map.candidates.clear();
  const auto n = static_cast<std::size_t>(count);
  // Per axis, cell and entry: the squared gap to the cell's nearest and
  // farthest values, so a cell's bounds are three additions per entry.
  std::vector<std::uint32_t> near[3], far[3];
  for (int axis = 0; axis < 3; ++axis) {
    near[axis].resize(kCellsPerAxis * n);
    far[axis].resize(kCellsPerAxis * n);
    for (int c = 0; c < kCellsPerAxis; ++c)
      for (std::size_t k = 0; k < n; ++k) {
        const Rgb& e = entries[k];
        const int value = axis == 0 ? e.red : axis == 1 ? e.green : e.blue;
        near[axis][static_cast<std::size_t>(c) * n + k] = squared(nearestGap(value, c * kCellSpan));
        far[axis][static_cast<std::size_t>(c) * n + k] = squared(farthestGap(value, c * kCellSpan));
      }
  }
  // Red and green sums are shared by the whole row of blue cells, leaving one addition per entry
  // and bound in the inner loop.
  std::vector<std::uint32_t> nearRG(n), farRG(n), nearAll(n);
  std::vector<NearestCandidate> cell;
  for (int r = 0; r < kCellsPerAxis; ++r) {
    for (int g = 0; g < kCellsPerAxis; ++g) {
      const std::uint32_t* nearR = &near[0][static_cast<std::size_t>(r) * n];
      const std::uint32_t* nearG = &near[1][static_cast<std::size_t>(g) * n];
      const std::uint32_t* farR = &far[0][static_cast<std::size_t>(r) * n];
      const std::uint32_t* farG = &far[1][static_cast<std::size_t>(g) * n];
      for (std::size_t k = 0; k < n; ++k) {
        nearRG[k] = nearR[k] + nearG[k];
        farRG[k] = farR[k] + farG[k];
      }
      for (int b = 0; b < kCellsPerAxis; ++b) {
        // The loops visit cells in the order cellOf numbers them. Each step writes only its end
        // offset, which is right only because the cell before has just written this one's start.
        const auto here =
            static_cast<std::size_t>((r << (2 * kNearestCellBits)) | (g << kNearestCellBits) | b);
        if (searched && !(*searched)[here]) {
          // A skipped cell still needs its end offset, or the next cell would start at 0. Its list
          // is empty, and a search there would return entry 0.
          map.cell_start[here + 1] = static_cast<std::uint32_t>(map.candidates.size());
          continue;
        }
        const std::uint32_t* nearB = &near[2][static_cast<std::size_t>(b) * n];
        const std::uint32_t* farB = &far[2][static_cast<std::size_t>(b) * n];
        // Every colour of the cell is at most `reach` from some entry, so an
        // entry farther than that from the whole cell is never the nearest.
        std::uint32_t reach = std::numeric_limits<std::uint32_t>::max();
        for (std::size_t k = 0; k < n; ++k) {
          reach = std::min(reach, farRG[k] + farB[k]);
          nearAll[k] = nearRG[k] + nearB[k];
        }
        cell.clear();
        // For cell 0 and a black entry, reach is at most 3 * 15 * 15 = 675. An entry (40, 0, 0)
        // has bound 25 * 25 = 625 and stays; (42, 0, 0) has 729 and goes. Equality stays too,
        // since such an entry may tie and win by its lower number.
        for (std::size_t k = 0; k < n; ++k) {
          if (nearAll[k] <= reach) cell.push_back({nearAll[k], static_cast<std::uint8_t>(k)});
        }
        // SearchNearest's early stop depends on ascending bounds; the entry number only makes the
        // order of equal bounds definite.
        std::sort(cell.begin(), cell.end(),
                  [](const NearestCandidate& a, const NearestCandidate& c) {
                    return a.bound != c.bound ? a.bound < c.bound : a.entry < c.entry;
                  });
        map.candidates.insert(map.candidates.end(), cell.begin(), cell.end());
        map.cell_start[here + 1] = static_cast<std::uint32_t>(map.candidates.size());
      }
    }
  }
}

std::uint8_t SearchNearest(const NearestColourMap& map, int red, int green, int blue) {
  const auto cell = static_cast<std::size_t>(cellOf(red, green, blue));
  const NearestCandidate* c = map.candidates.data() + map.cell_start[cell];
  const NearestCandidate* const end = map.candidates.data() + map.cell_start[cell + 1];
  std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
  std::uint8_t chosen = 0;
  // Candidates come nearest-bound first: once a bound passes the best
  // distance, no later candidate can be nearer.
  for (; c != end && c->bound <= best; ++c) {
    const std::uint32_t d = distance(map.entries[c->entry], red, green, blue);
    // Lists are ordered by bound, not by entry, so a later candidate at the same distance can have
    // the lower number. The loop therefore goes on while a bound equals best.
    if (d < best || (d == best && c->entry < chosen)) {
      best = d;
      chosen = c->entry;
    }
  }
  return chosen;
}

// The map must already be built, with the cells of all counted colours searched; a colour in a
// skipped cell would be cached as entry 0.
void CacheCountedColours(NearestColourMap& map, ColourCounts&& counts, int threads) {
  map.cache = std::make_unique<ColourCounts>(std::move(counts));
  ColourCounts& cache = *map.cache;
  // Cells in runs of this many, every part taking every parts-th run: the
  // occupied cells cluster, so plain halves would leave a thread idle.
  constexpr int kRun = 1024;
  const int parts = std::max(threads, 1);
  const auto fill = [&map, &cache, parts](int part) {
    // With 4 parts, part 1 takes cells 1024..2047, then 5120..6143. The inner loop has no check of
    // its own against kCountCellCount, which must be a whole number of runs.
    for (int first = part * kRun; first < kCountCellCount; first += parts * kRun) {
      for (int cell = first; cell < first + kRun; ++cell) {
        std::uint32_t* slots = CellCounters(cache, cell);
        if (!slots) continue;
        for (std::uint32_t sub = 0; sub < kColoursPerCountCell; ++sub) {
          // A colour never counted keeps its 0, which lacks the kCachedEntry bit, so NearestEntry
          // searches for it.
          if (slots[sub] == 0) continue;
          const Rgb colour = KeyColour((static_cast<std::uint32_t>(cell) << 6) | sub);
          // The count is replaced in place: entry 7 becomes 0x80000007. SearchNearest is called
          // directly because map.cache is already set and still holds raw counts, and one with the
          // top bit set would pass for an answer.
          slots[sub] = kCachedEntry | SearchNearest(map, colour.red, colour.green, colour.blue);
        }
      }
    }
  };
  // The range handed out is part numbers, not cells. No two parts share a cell, so the slots are
  // written without a lock.
  platform::runInBands(static_cast<std::size_t>(parts), parts,
                       [&fill](std::size_t first, std::size_t end) {
                         for (std::size_t part = first; part < end; ++part)
                           fill(static_cast<int>(part));
                       });
}

void RemapNearestRGB(const NearestColourMap& map, const std::uint8_t* rgb, std::size_t pixels,
                     std::uint8_t* out) {
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3)
    out[i] = NearestEntry(map, rgb[0], rgb[1], rgb[2]);
}

// Each palette colour is looked up once, leaving one table read per pixel. Working in place is
// possible because an index is read before its own output is written.
void RemapNearestPaletted(const NearestColourMap& map, const std::uint8_t* indices,
                          std::size_t pixels, const std::uint8_t* palette, std::uint8_t* out) {
  std::array<std::uint8_t, kPaletteEntries> nearest{};
  for (std::size_t k = 0; k < nearest.size(); ++k)
    nearest[k] = NearestEntry(map, palette[3 * k], palette[3 * k + 1], palette[3 * k + 2]);
  for (std::size_t i = 0; i < pixels; ++i) out[i] = nearest[indices[i]];
}

}  // namespace flc

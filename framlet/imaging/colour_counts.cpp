/*
 * Counts exactly how often each 24-bit colour occurs, straight from pixels or by way of runs. A
 * key's upper 18 bits pick a cell, whose block of 64 counters is made on first use, and its lower
 * 6 bits pick the counter. SortRGBColours and PalettedColourRuns touch no histogram, so only
 * AddColourRuns, which folds their runs in, needs sole use of the ColourCounts.
 */
#include "framlet/imaging/colour_counts.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace flc {

namespace {

constexpr std::uint32_t kMostCount = std::numeric_limits<std::uint32_t>::max();

// The key split per channel, so a pixel's key is three reads and two ors.
struct KeyParts {
  std::array<std::uint32_t, 256> red, green, blue;
};

// The channels fill separate bits of the key, so or-ing three entries equals ColourKey of the
// whole colour: red 5 alone gives (1 << 18) | (1 << 4) = 262160.
constexpr KeyParts kKeyParts = [] {
  KeyParts parts{};
  for (int v = 0; v < 256; ++v) {
    parts.red[static_cast<std::size_t>(v)] = ColourKey(v, 0, 0);
    parts.green[static_cast<std::size_t>(v)] = ColourKey(0, v, 0);
    parts.blue[static_cast<std::size_t>(v)] = ColourKey(0, 0, v);
  }
  return parts;
}();

inline void countKey(ColourCounts& counts, std::uint32_t key, std::uint32_t times) {
  std::uint32_t& block = counts.block_of[key >> 6];
  if (block == 0) {
    // New counters start at zero. Growth may move the array, so pointers from CellCounters don't
    // outlive it; `block` refers into block_of and stays valid.
    counts.counters.resize(counts.counters.size() + kColoursPerCountCell);
    // Taken after growing, this is the block's index plus one: the first block gets 1, leaving 0
    // to mean none.
    block = static_cast<std::uint32_t>(counts.counters.size() / kColoursPerCountCell);
  }
  std::uint32_t& count =
      counts.counters[std::size_t{block - 1} * kColoursPerCountCell + (key & 63)];
  // Compared by subtraction, as count + times could wrap before the test.
  count = count > kMostCount - times ? kMostCount : count + times;
}

}  // namespace

void CountRGBColours(ColourCounts& counts, const std::uint8_t* rgb, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
    countKey(counts, kKeyParts.red[rgb[0]] | kKeyParts.green[rgb[1]] | kKeyParts.blue[rgb[2]], 1);
  }
}

void SortRGBColours(const std::uint8_t* rgb, std::size_t pixels, ColourRuns& runs) {
  runs.keys.clear();
  runs.counts.clear();
  if (pixels == 0) return;
  // Two passes of 12 bits each over the 24-bit keys, low half first; both
  // digit counts come from one read of the keys.  Each thread keeps its
  // buffers from frame to frame.
  constexpr int kDigitBits = 12;
  constexpr std::size_t kDigits = std::size_t{1} << kDigitBits;
  thread_local std::vector<std::uint32_t> keys, sorted;
  thread_local std::vector<std::uint32_t> low, high;
  keys.resize(pixels);
  sorted.resize(pixels);
  low.assign(kDigits, 0);
  high.assign(kDigits, 0);
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3) {
    const std::uint32_t key =
        kKeyParts.red[rgb[0]] | kKeyParts.green[rgb[1]] | kKeyParts.blue[rgb[2]];
    keys[i] = key;
    ++low[key & (kDigits - 1)];
    ++high[key >> kDigitBits];
  }
  // Turns digit counts into each digit's first position: 3, 0, 2 becomes 0, 3, 3.
  const auto starts = [](std::vector<std::uint32_t>& counts) {
    std::uint32_t at = 0;
    for (std::uint32_t& c : counts) at += std::exchange(c, at);
  };
  starts(low);
  starts(high);
  for (const std::uint32_t key : keys) sorted[low[key & (kDigits - 1)]++] = key;
  // Reading `sorted` front to back keeps keys with equal high halves in the low-half order of the
  // first pass; the result is fully sorted.
  for (const std::uint32_t key : sorted) keys[high[key >> kDigitBits]++] = key;
  for (std::size_t i = 0; i < pixels;) {
    const std::size_t first = i;
    while (i < pixels && keys[i] == keys[first]) ++i;
    runs.keys.push_back(keys[first]);
    runs.counts.push_back(static_cast<std::uint32_t>(std::min<std::size_t>(i - first, kMostCount)));
  }
}

// Runs follow entry order, not key order, and entries sharing a colour give separate runs;
// AddColourRuns still sums them correctly. Unused entries give none.
void PalettedColourRuns(const std::uint8_t* indices, std::size_t pixels,
                        const std::uint8_t* palette, ColourRuns& runs) {
  runs.keys.clear();
  runs.counts.clear();
  std::array<std::uint64_t, kPaletteEntries> uses{};
  for (std::size_t i = 0; i < pixels; ++i) ++uses[indices[i]];
  for (std::size_t entry = 0; entry < uses.size(); ++entry) {
    const std::uint8_t* colour = palette + 3 * entry;
    for (std::uint64_t left = uses[entry]; left > 0;) {
      const auto times = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kMostCount));
      runs.keys.push_back(ColourKey(colour[0], colour[1], colour[2]));
      runs.counts.push_back(times);
      left -= times;
    }
  }
}

void AddColourRuns(ColourCounts& counts, const ColourRuns& runs) {
  const std::size_t n = runs.keys.size();
  for (std::size_t i = 0; i < n;) {
    // The runs of one cell follow each other: its block is found once.
    const std::uint32_t cell = runs.keys[i] >> 6;
    // The cell's first run goes through countKey, which makes the block if needed, so the pointer
    // fetched next is not null. The inner loop adds no blocks, so it stays valid.
    countKey(counts, runs.keys[i], runs.counts[i]);
    std::uint32_t* block = CellCounters(counts, static_cast<int>(cell));
    for (++i; i < n && (runs.keys[i] >> 6) == cell; ++i) {
      std::uint32_t& count = block[runs.keys[i] & 63];
      const std::uint32_t times = runs.counts[i];
      count = count > kMostCount - times ? kMostCount : count + times;
    }
  }
}

void CountPalettedColours(ColourCounts& counts, const std::uint8_t* indices, std::size_t pixels,
                          const std::uint8_t* palette) {
  // A frame's entries are counted first, then each entry once with its count.
  std::array<std::uint64_t, kPaletteEntries> uses{};
  for (std::size_t i = 0; i < pixels; ++i) ++uses[indices[i]];
  for (std::size_t entry = 0; entry < uses.size(); ++entry) {
    const std::uint8_t* colour = palette + 3 * entry;
    // Uses are tallied in 64 bits but countKey takes 32, so a larger tally goes in by portions.
    for (std::uint64_t left = uses[entry]; left > 0;) {
      const auto times = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kMostCount));
      countKey(counts, ColourKey(colour[0], colour[1], colour[2]), times);
      left -= times;
    }
  }
}

}  // namespace flc

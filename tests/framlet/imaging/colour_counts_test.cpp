// The exact colour histogram: keys and colours correspond one to one; a
// frame counted directly, sorted on another thread or through its palette
// gives the same counts.
#include "framlet/imaging/colour_counts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// The key's low 6 bits pick one of a cell's 64 counters and the bits above them pick the cell; a
// null cell reads as a count of zero.
std::uint32_t countOf(const flc::ColourCounts& counts, int r, int g, int b) {
  const std::uint32_t key = flc::ColourKey(r, g, b);
  const std::uint32_t* cell = flc::CellCounters(counts, static_cast<int>(key >> 6));
  return cell ? cell[key & 63] : 0;
}

TEST(ColourCounts, EveryColourHasItsOwnKey) {
  // One flag per 24-bit key. There are 256 * 256 * 256 = 2^24 colours, so if none repeats a key,
  // every key is taken.
  std::vector<bool> seen(std::size_t{1} << 24);
  for (int r = 0; r < 256; ++r)
    for (int g = 0; g < 256; ++g)
      for (int b = 0; b < 256; ++b) {
        const std::uint32_t key = flc::ColourKey(r, g, b);
        ASSERT_FALSE(seen[key]);
        seen[key] = true;
        ASSERT_EQ(flc::KeyColour(key),
                  (flc::Rgb{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                            static_cast<std::uint8_t>(b)}));
      }
}

TEST(ColourCounts, DirectSortedAndPalettedCountsAgree) {
  std::mt19937 random(11);
  std::vector<std::uint8_t> palette(flc::kPaletteBytes);
  // Channels stay below 64, so the 64-step loops at the end visit every colour that can occur.
  for (auto& v : palette) v = static_cast<std::uint8_t>(random() % 64);  // entries repeat colours
  std::vector<std::uint8_t> indices(5000), rgb;
  for (auto& i : indices) {
    i = static_cast<std::uint8_t>(random());
    // Expands the same picture to RGB: index 5 copies palette bytes 15 to 17.
    rgb.insert(rgb.end(), palette.begin() + 3 * i, palette.begin() + 3 * i + 3);
  }
  flc::ColourCounts direct, sortedCounts, paletted;
  flc::CountRGBColours(direct, rgb.data(), indices.size());
  flc::ColourRuns runs;
  flc::SortRGBColours(rgb.data(), indices.size(), runs);
  flc::AddColourRuns(sortedCounts, runs);
  flc::CountPalettedColours(paletted, indices.data(), indices.size(), palette.data());
  flc::ColourCounts palettedRuns;
  // Refills the runs used above, so sortedCounts must already have taken them; leftovers from the
  // first fill would show up as doubled counts.
  flc::PalettedColourRuns(indices.data(), indices.size(), palette.data(), runs);
  flc::AddColourRuns(palettedRuns, runs);
  std::uint64_t total = 0;
  for (int r = 0; r < 64; ++r)
    for (int g = 0; g < 64; ++g)
      for (int b = 0; b < 64; ++b) {
        ASSERT_EQ(countOf(direct, r, g, b), countOf(paletted, r, g, b));
        ASSERT_EQ(countOf(direct, r, g, b), countOf(sortedCounts, r, g, b));
        ASSERT_EQ(countOf(direct, r, g, b), countOf(palettedRuns, r, g, b));
        total += countOf(direct, r, g, b);
      }
  // Agreement alone would also hold if all four histograms were empty; the total proves each of
  // the 5000 pixels was counted once.
  EXPECT_EQ(total, indices.size());
}

}  // namespace

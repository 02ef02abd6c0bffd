// The nearest-entry map against a search over the whole palette, for
// palettes spread out, clustered and with repeated entries; the cache of
// counted colours; the remapping of paletted frames.
#include "framlet/imaging/nearest_colour_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "framlet/imaging/colour_counts.h"

namespace {

using flc::Rgb;

// Serves as the reference answer for the tests below. It measures squared distance in plain
// integers, at most 3 * 255 * 255 = 195075, so nothing is rounded and no root is needed.
int bruteNearest(const std::vector<Rgb>& palette, int r, int g, int b) {
  int best = std::numeric_limits<int>::max(), chosen = 0;
  for (std::size_t k = 0; k < palette.size(); ++k) {
    const int dr = palette[k].red - r, dg = palette[k].green - g, db = palette[k].blue - b;
    const int d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the first of equally near entries, which is the tie rule the map
    // must share: if entries 3 and 43 hold the same colour, 3 is returned.
    if (d < best) best = d, chosen = static_cast<int>(k);
  }
  return chosen;
}

// The fixed seed makes a failing palette come back on the next run. Both bounds are inclusive, and
// the channel is drawn as int because the standard distribution does not accept byte types.
std::vector<Rgb> randomPalette(int count, int low, int high, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> channel(low, high);
  std::vector<Rgb> palette;
  for (int k = 0; k < count; ++k)
    palette.push_back({static_cast<std::uint8_t>(channel(random)),
                       static_cast<std::uint8_t>(channel(random)),
                       static_cast<std::uint8_t>(channel(random))});
  return palette;
}

TEST(NearestColourMap, FindsTheExactNearestEntryLowestOnTies) {
  std::vector<Rgb> repeated = randomPalette(40, 0, 255, 3);
  repeated.insert(repeated.end(), repeated.begin(), repeated.end());  // every entry twice
  const std::vector<std::vector<Rgb>> palettes = {
      randomPalette(256, 0, 255, 1),
      randomPalette(64, 100, 140, 2),  // clustered: far colours have many candidates
      repeated,
      {{0, 0, 0}, {2, 0, 0}},  // colour 1 is equally near both
      {{9, 9, 9}},
  };
  for (const auto& palette : palettes) {
    flc::NearestColourMap map;
    flc::BuildNearestColourMap(map, palette.data(), static_cast<int>(palette.size()));
    // Steps of 5, 6 and 7 from different starts give 52 * 43 * 37 = 82732 colours per palette,
    // spread off the grey diagonal, where all 16.7 million would be too slow against a full
    // search.
    for (int r = 0; r < 256; r += 5)
      for (int g = 1; g < 256; g += 6)
        for (int b = 2; b < 256; b += 7)
          ASSERT_EQ(flc::SearchNearest(map, r, g, b), bruteNearest(palette, r, g, b))
              << palette.size() << " entries, colour " << r << "," << g << "," << b;
  }
}

TEST(NearestColourMap, CachedColoursAndOthersGetTheSameEntries) {
  const std::vector<Rgb> palette = randomPalette(200, 0, 255, 4);
  flc::NearestColourMap map;
  flc::BuildNearestColourMap(map, palette.data(), static_cast<int>(palette.size()));
  std::vector<std::uint8_t> counted;
  std::mt19937 random(5);
  // 15000 random bytes make 5000 colours, hence the division by 3 where they are counted.
  for (int k = 0; k < 3 * 5000; ++k) counted.push_back(static_cast<std::uint8_t>(random()));
  flc::ColourCounts counts;
  flc::CountRGBColours(counts, counted.data(), counted.size() / 3);
  // The counts are handed over by move, so they must not be read after this call.
  flc::CacheCountedColours(map, std::move(counts), 3);
  for (std::size_t i = 0; i < counted.size(); i += 3) {
    ASSERT_EQ(flc::NearestEntry(map, counted[i], counted[i + 1], counted[i + 2]),
              bruteNearest(palette, counted[i], counted[i + 1], counted[i + 2]));
  }
  // Colours never counted are searched.
  for (int v = 0; v < 256; v += 17)
    EXPECT_EQ(flc::NearestEntry(map, v, 255 - v, v / 2), bruteNearest(palette, v, 255 - v, v / 2));
}

TEST(NearestColourMap, RemapsPalettedFramesInPlace) {
  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}};
  flc::NearestColourMap map;
  flc::BuildNearestColourMap(map, palette.data(), 3);
  std::vector<std::uint8_t> framePalette(flc::kPaletteBytes);
  const std::uint8_t entries[][3] = {{10, 10, 10}, {250, 240, 245}, {180, 20, 30}};
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) framePalette[static_cast<std::size_t>(3 * k + c)] = entries[k][c];
  // Source and destination are the same buffer. By squared distance, frame entry 2 (180, 20, 30)
  // is 400 + 400 + 900 = 1700 from (200, 0, 0) and 33700 from black, so it maps to 2.
  std::vector<std::uint8_t> frame = {2, 1, 0, 0, 2};
  flc::RemapNearestPaletted(map, frame.data(), frame.size(), framePalette.data(), frame.data());
  EXPECT_EQ(frame, (std::vector<std::uint8_t>{2, 1, 0, 0, 2}));
}

}  // namespace

// The --best palette: exact for few colours, however close; the weighted
// mean for one entry; k-means never worse than the boxes it starts from;
// the same palette on any thread count.
#include "framlet/imaging/fine_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "framlet/imaging/colour_counts.h"

namespace {

using flc::Rgb;

std::vector<std::uint8_t> pixelsOf(const std::vector<Rgb>& colours, std::size_t repeat) {
  std::vector<std::uint8_t> rgb;
  for (std::size_t k = 0; k < repeat; ++k)
    for (const Rgb& c : colours) rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  return rgb;
}

flc::ColourCounts countsOf(const std::vector<std::uint8_t>& rgb) {
  flc::ColourCounts counts;
  flc::CountRGBColours(counts, rgb.data(), rgb.size() / 3);
  return counts;
}

std::vector<Rgb> sorted(std::vector<Rgb> colours) {
  std::sort(colours.begin(), colours.end(), [](const Rgb& a, const Rgb& b) {
    return std::tie(a.red, a.green, a.blue) < std::tie(b.red, b.green, b.blue);
  });
  return colours;
}

// A photograph-like spread of colours: smooth ramps with noise.
std::vector<std::uint8_t> rampsWithNoise(int width, int height) {
  std::mt19937 random(7);
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int n = static_cast<int>(random() % 9) - 4;
      rgb.push_back(static_cast<std::uint8_t>(std::clamp(x * 255 / width + n, 0, 255)));
      rgb.push_back(static_cast<std::uint8_t>(std::clamp(y * 255 / height - n, 0, 255)));
      rgb.push_back(static_cast<std::uint8_t>(std::clamp((x + y) % 200 + n, 0, 255)));
    }
  return rgb;
}

// Every pixel to its exact nearest entry, summed.
double squaredError(const std::vector<std::uint8_t>& rgb, const std::vector<Rgb>& palette) {
  double total = 0;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    int best = std::numeric_limits<int>::max();
    for (const Rgb& e : palette) {
      const int r = rgb[i] - e.red, g = rgb[i + 1] - e.green, b = rgb[i + 2] - e.blue;
      best = std::min(best, r * r + g * g + b * b);
    }
    total += best;
  }
  return total;
}

TEST(FinePalette, AtMostKColoursComeBackExactlyHoweverClose) {
  // Colour bars: 13 colours, two pairs of them closer than 8 levels (one
  // 5-bit cell), one pair 4 levels apart and one a single level apart.
  const std::vector<Rgb> bars = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192},   {0, 192, 0},
                                 {192, 0, 192},   {192, 0, 0},   {0, 0, 192},     {19, 19, 19},
                                 {15, 19, 19},    {0, 33, 76},   {255, 255, 255}, {50, 0, 106},
                                 {51, 0, 106}};
  struct Case {
    std::vector<Rgb> colours;
    int k;
  };
  const Case cases[] = {
      {bars, 13},       {bars, 16}, {bars, 256}, {{{100, 100, 100}, {104, 100, 100}}, 2},
      {{{7, 7, 7}}, 1},
  };
  for (const Case& c : cases) {
    const flc::ColourCounts counts = countsOf(pixelsOf(c.colours, 5));
    const std::vector<Rgb> palette = flc::BuildFinePalette(counts, {c.k});
    EXPECT_EQ(sorted(palette), sorted(c.colours)) << c.colours.size() << " colours, K " << c.k;
  }
}

TEST(FinePalette, OneEntryIsTheRoundedWeightedMean) {
  // Three pixels of (10, 20, 30) and one of (15, 21, 40): means 11.25, 20.25, 32.5.
  std::vector<std::uint8_t> rgb = pixelsOf({{10, 20, 30}}, 3);
  rgb.insert(rgb.end(), {15, 21, 40});
  const std::vector<Rgb> palette = flc::BuildFinePalette(countsOf(rgb), {1});
  ASSERT_EQ(palette.size(), 1u);
  EXPECT_EQ(palette[0], (Rgb{11, 20, 33}));
}

TEST(FinePalette, NothingCountedGivesNoEntries) {
  EXPECT_TRUE(flc::BuildFinePalette(flc::ColourCounts{}, {256}).empty());
}

TEST(FinePalette, RefiningLowersTheErrorAndUsesEveryEntry) {
  const std::vector<std::uint8_t> rgb = rampsWithNoise(160, 100);
  const flc::ColourCounts counts = countsOf(rgb);
  for (int k : {16, 64}) {
    const std::vector<Rgb> boxes = flc::BuildFinePalette(counts, {k, 1, 0});
    const std::vector<Rgb> refined = flc::BuildFinePalette(counts, {k, 1, 8});
    ASSERT_EQ(refined.size(), static_cast<std::size_t>(k));
    EXPECT_LT(squaredError(rgb, refined), 0.97 * squaredError(rgb, boxes)) << k;
    std::vector<Rgb> distinct = sorted(refined);
    EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << k;
  }
}

TEST(FinePalette, SameOnAnyThreadCountAndPointGrouping) {
  const flc::ColourCounts counts = countsOf(rampsWithNoise(160, 100));
  const std::vector<Rgb> one = flc::BuildFinePalette(counts, {64, 1});
  EXPECT_EQ(flc::BuildFinePalette(counts, {64, 5}), one);
  // Colours grouped by finer cells instead of one by one: still a full,
  // good palette (the grouping only trades a little error for time).
  const std::vector<Rgb> grouped = flc::BuildFinePalette(counts, {64, 1, 8, 1000});
  EXPECT_EQ(grouped.size(), 64u);
}

}  // namespace

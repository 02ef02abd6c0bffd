// Dithering onto a palette: ordered dither mixes two entries for a colour
// between them in the threshold's pattern, the same wherever the pattern
// repeats and in every frame; Floyd-Steinberg keeps the mean colour; no
// dither is the nearest entry.
#include "framlet/imaging/dither.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

using flc::Rgb;

flc::NearestColourMap mapOf(const std::vector<Rgb>& palette) {
  flc::NearestColourMap map;
  flc::BuildNearestColourMap(map, palette.data(), static_cast<int>(palette.size()));
  return map;
}

std::vector<std::uint8_t> flat(int width, int height, Rgb colour) {
  std::vector<std::uint8_t> rgb;
  for (int k = 0; k < width * height; ++k)
    rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
  return rgb;
}

std::vector<std::uint8_t> dithered(const flc::NearestColourMap& map, flc::DitherKind kind,
                                   const std::vector<std::uint8_t>& rgb, int width, int height) {
  const flc::DitherPlan plan = flc::MakeDitherPlan(map, kind);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width * height));
  flc::DitherRGBImage(map, plan, rgb.data(), width, height, out.data());
  return out;
}

// Greys 16 levels apart: a ramp between two of them is where bands show.
std::vector<Rgb> greySteps() {
  std::vector<Rgb> palette;
  for (int v = 0; v <= 240; v += 16) {
    const auto g = static_cast<std::uint8_t>(v);
    palette.push_back({g, g, g});
  }
  return palette;
}

TEST(Dither, OrderedMixesNeighboursInAStablePattern) {
  const flc::NearestColourMap map = mapOf(greySteps());
  const int w = 32, h = 16;
  // Grey 104 is halfway between entries 96 (6) and 112 (7).
  const std::vector<std::uint8_t> out =
      dithered(map, flc::DitherKind::kOrdered, flat(w, h, {104, 104, 104}), w, h);
  int upper = 0;
  for (std::uint8_t index : out) {
    ASSERT_TRUE(index == 6 || index == 7) << int(index);
    upper += index == 7;
  }
  EXPECT_NEAR(upper, w * h / 2, w * h / 16);
  // The pattern is the threshold's: it repeats every 8 pixels either way.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(out[static_cast<std::size_t>(y * w + x)],
                out[static_cast<std::size_t>((y % 8) * w + x % 8)]);
  // A colour on an entry stays that entry, and the same frame gives the same indices.
  const std::vector<std::uint8_t> onEntry =
      dithered(map, flc::DitherKind::kOrdered, flat(w, h, {96, 96, 96}), w, h);
  EXPECT_EQ(std::count(onEntry.begin(), onEntry.end(), 6), w * h);
  EXPECT_EQ(dithered(map, flc::DitherKind::kOrdered, flat(w, h, {104, 104, 104}), w, h), out);
}

TEST(Dither, FloydSteinbergKeepsTheMeanColour) {
  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 255, 255}};
  const flc::NearestColourMap map = mapOf(palette);
  const int w = 64, h = 64;
  for (int grey : {32, 100, 200}) {
    const auto g = static_cast<std::uint8_t>(grey);
    const std::vector<std::uint8_t> out =
        dithered(map, flc::DitherKind::kFloydSteinberg, flat(w, h, {g, g, g}), w, h);
    const double white = static_cast<double>(std::accumulate(out.begin(), out.end(), 0));
    EXPECT_NEAR(255.0 * white / (w * h), grey, 2.0) << grey;
  }
}

TEST(Dither, NoneIsTheNearestEntry) {
  const flc::NearestColourMap map = mapOf(greySteps());
  std::vector<std::uint8_t> ramp;
  for (int v = 0; v < 256; ++v)
    ramp.insert(ramp.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v),
                             static_cast<std::uint8_t>(v)});
  const std::vector<std::uint8_t> out = dithered(map, flc::DitherKind::kNone, ramp, 256, 1);
  for (int v = 0; v < 256; ++v)
    EXPECT_EQ(out[static_cast<std::size_t>(v)], flc::SearchNearest(map, v, v, v)) << v;
}

}  // namespace

#include "framlet/imaging/inverse_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "framlet/core/tracked.h"
#include "tests/support/test_support.h"

namespace {

using flc::ColourState;

struct InverseMap : ::testing::Test {
  ColourState state;
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(768, 255);  // all white
  ~InverseMap() override { flc::TrackedFree(state.inverse_map); }

  void setEntry(int i, int r, int g, int b) {
    rgb[3 * i] = static_cast<std::uint8_t>(r);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(g);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(b);
  }
  int lookup(int r, int g, int b) const { return flc::InvRGBLookup(r, g, b, state.inverse_map, 5); }
};

// The nearest entry to a cell's centre by direct search, lower index on ties.
int nearestToCentre(const flc::WorkPalette& p, int cr, int cg, int cb) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    const long dr = p.red[i] - (8 * cr + 4), dg = p.green[i] - (8 * cg + 4),
               db = p.blue[i] - (8 * cb + 4);
    const long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

TEST_F(InverseMap, AllEntriesAlikeMapEverythingToZero) {
  for (int i = 0; i < 256; ++i) setEntry(i, 90, 30, 200);
  ASSERT_EQ(flc::InvRGBMapFromBytes(state, rgb.data()), flc::InvRGBMapResult::kOk);
  for (int cell = 0; cell < flc::kInverseMapCells; ++cell) ASSERT_EQ(state.inverse_map[cell], 0);
}

TEST_F(InverseMap, EqualEntriesChooseTheLowerIndex) {
  setEntry(3, 0, 0, 0);
  setEntry(9, 0, 0, 0);
  ASSERT_EQ(flc::InvRGBMapFromBytes(state, rgb.data()), flc::InvRGBMapResult::kOk);
  EXPECT_EQ(lookup(0, 0, 0), 3);
  EXPECT_EQ(lookup(40, 10, 60), 3);
  EXPECT_EQ(lookup(255, 255, 255), 0);  // white: entries 0, 1, 2, 4, ... all alike
  EXPECT_EQ(lookup(200, 240, 250), 0);
}

// Colours 0..7 share a cell: the entry nearest to (4, 4, 4) wins, not the
// one equal to the colour looked up.
TEST_F(InverseMap, CellCentreDecidesNotTheExactColour) {
  setEntry(1, 0, 0, 0);
  setEntry(2, 6, 6, 6);
  ASSERT_EQ(flc::InvRGBMapFromBytes(state, rgb.data()), flc::InvRGBMapResult::kOk);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(lookup(v, v, v), 2) << v;
  EXPECT_EQ(lookup(0, 0, 0), 2);
  EXPECT_EQ(lookup(7, 0, 3), 2);
}

TEST_F(InverseMap, IncrementalWalkMatchesDirectSearch) {
  std::uint32_t seed = 12345;
  for (auto& byte : rgb) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(seed >> 24);
  }
  for (int i = 40; i < 60; ++i)
    setEntry(i, rgb[3 * (i - 40)], rgb[3 * (i - 40) + 1], rgb[3 * (i - 40) + 2]);
  ASSERT_EQ(flc::InvRGBMapFromBytes(state, rgb.data()), flc::InvRGBMapResult::kOk);
  for (int r = 0; r < 32; ++r)
    for (int g = 0; g < 32; ++g)
      for (int b = 0; b < 32; ++b)
        ASSERT_EQ(state.inverse_map[(r << 10) + (g << 5) + b],
                  nearestToCentre(state.palette, r, g, b))
            << r << "," << g << "," << b;
}

// Bands of red planes on threads of their own: every cell still gets the
// nearest entry, the lower index on ties, whatever the number of bands (one
// a plane, more threads than planes, bands of unequal size).  Palettes with
// many equal entries and entries on both ends of every channel.
TEST(InverseMapThreads, EveryBandingGivesTheNearestEntryOfEveryCell) {
  std::vector<flc::WorkPalette> palettes(3);
  std::uint32_t seed = 99;
  for (int i = 0; i < 256; ++i) {
    seed = seed * 1103515245u + 12345u;
    palettes[0].red[i] = static_cast<std::uint8_t>(seed >> 24);
    palettes[0].green[i] = static_cast<std::uint8_t>(seed >> 16);
    palettes[0].blue[i] = static_cast<std::uint8_t>(seed >> 8);
    // Eight colours repeated: ties all over the map.
    palettes[1].red[i] = static_cast<std::uint8_t>((i % 2) * 255);
    palettes[1].green[i] = static_cast<std::uint8_t>((i / 2 % 2) * 255);
    palettes[1].blue[i] = static_cast<std::uint8_t>((i / 4 % 2) * 128);
    // A grey ramp: entries exactly between two cell centres.
    palettes[2].red[i] = palettes[2].green[i] = palettes[2].blue[i] = static_cast<std::uint8_t>(i);
  }
  std::vector<std::uint32_t> distances(flc::kInverseMapCells);
  std::vector<std::uint8_t> map(flc::kInverseMapCells);
  for (std::size_t p = 0; p < palettes.size(); ++p) {
    std::vector<std::uint8_t> nearest(flc::kInverseMapCells);
    for (int r = 0; r < 32; ++r)
      for (int g = 0; g < 32; ++g)
        for (int b = 0; b < 32; ++b)
          nearest[static_cast<std::size_t>((r << 10) + (g << 5) + b)] =
              static_cast<std::uint8_t>(nearestToCentre(palettes[p], r, g, b));
    for (const int threads : {3, 8, 40}) {
      SCOPED_TRACE(testing::Message() << "palette " << p << ", " << threads << " threads");
      std::fill(map.begin(), map.end(), 77);
      flc::BuildInvRGBMap(256, palettes[p], 5, distances.data(), map.data(), threads);
      EXPECT_TRUE(map == nearest);
    }
  }
}

TEST_F(InverseMap, PaletteFileLoadsIntoTheWorkPalette) {
  testing_support::TempDir dir;
  std::vector<std::uint8_t> bytes(100);
  for (int i = 0; i < 100; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  testing_support::writeBytes(dir.file("short.pal"), bytes);

  ASSERT_EQ(flc::InvRGBMap(state, dir.file("short.pal").c_str()), flc::InvRGBMapResult::kOk);
  std::uint8_t palette[768];
  flc::GetWorkPalette(state, palette);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(palette[i], i < 100 ? i : 255) << "byte " << i;
  EXPECT_EQ(flc::TrackedFileHead(), nullptr);  // the file is closed again
  EXPECT_EQ(flc::TrackedBlockTail() + 1, static_cast<void*>(state.inverse_map))
      << "the distance buffer is released";
}

TEST_F(InverseMap, MissingFileIsResultOne) {
  testing_support::TempDir dir;
  EXPECT_EQ(flc::InvRGBMap(state, dir.file("none.pal").c_str()), flc::InvRGBMapResult::kCannotOpen);
  EXPECT_EQ(state.inverse_map, nullptr);
}

TEST(InvRGBLookup, RedSlowestBlueFastest) {
  std::vector<std::uint8_t> map(1 << 15);
  map[(31 << 10) + (2 << 5) + 1] = 7;
  EXPECT_EQ(flc::InvRGBLookup(255, 16, 8, map.data(), 5), 7);
  std::vector<std::uint8_t> small(1 << 12);
  small[(15 << 8) + (1 << 4) + 2] = 9;
  EXPECT_EQ(flc::InvRGBLookup(240, 16, 32, small.data(), 4), 9);
}

}  // namespace

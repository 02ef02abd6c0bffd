#include "framlet/imaging/quantizer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "framlet/core/tracked.h"

namespace {

using flc::CellIndex;
using flc::ColourState;

struct Rgb {
  int r, g, b;
};

// A fresh colour state whose tracked cell table goes back at the end.
struct QuantizerRig {
  ColourState state;
  QuantizerRig() = default;
  QuantizerRig(const QuantizerRig&) = delete;
  QuantizerRig& operator=(const QuantizerRig&) = delete;
  ~QuantizerRig() { flc::TrackedFree(state.cell_table); }

  void scan(const std::vector<Rgb>& colours) {
    std::vector<std::uint8_t> pixels;
    for (const Rgb& c : colours) {
      pixels.push_back(static_cast<std::uint8_t>(c.r));
      pixels.push_back(static_cast<std::uint8_t>(c.g));
      pixels.push_back(static_cast<std::uint8_t>(c.b));
    }
    flc::ScanRGBImage(state, pixels.data(), static_cast<int>(colours.size()), 1, 24);
  }
  Rgb entry(int k) const {
    return {state.palette.red[k], state.palette.green[k], state.palette.blue[k]};
  }
  int label(int r, int g, int b) const { return state.cell_table[CellIndex(r, g, b)]; }
  void fillPalette(std::uint8_t value) {
    for (int i = 0; i < flc::kPaletteEntries; ++i)
      state.palette.red[i] = state.palette.green[i] = state.palette.blue[i] = value;
  }
};

struct Quantizer : ::testing::Test, QuantizerRig {};

void expectEntry(const Rgb& got, const Rgb& want, int k) {
  EXPECT_EQ(got.r, want.r) << "entry " << k;
  EXPECT_EQ(got.g, want.g) << "entry " << k;
  EXPECT_EQ(got.b, want.b) << "entry " << k;
}

// Every labelled cell belongs to the box of its label, so each palette entry
// must be the truncated mean of exactly the pixels whose cells carry it.
void expectEntriesAreCellMeans(const QuantizerRig& q, const std::vector<Rgb>& pixels, int boxes) {
  std::map<int, std::array<std::int64_t, 4>> sums;
  for (const Rgb& p : pixels) {
    auto& s = sums[q.label(p.r, p.g, p.b)];
    s[0] += 1, s[1] += p.r, s[2] += p.g, s[3] += p.b;
  }
  EXPECT_EQ(static_cast<int>(sums.size()), boxes);
  for (const auto& [k, s] : sums)
    expectEntry(q.entry(k), {int(s[1] / s[0]), int(s[2] / s[0]), int(s[3] / s[0])}, k);
}

TEST_F(Quantizer, OneColourGivesOneBoxAndLeavesTheRestBlack) {
  scan(std::vector<Rgb>(50, {200, 100, 50}));
  ASSERT_EQ(flc::QuantizeColors(state, 256), flc::QuantizeResult::kOk);
  expectEntry(entry(0), {200, 100, 50}, 0);
  for (int k = 1; k < 256; ++k) expectEntry(entry(k), {0, 0, 0}, k);
  for (int r = 1; r <= 32; ++r)
    for (int g = 1; g <= 32; ++g)
      for (int b = 1; b <= 32; ++b) ASSERT_EQ(state.cell_table[r * 1089 + g * 33 + b], 0);
}

TEST_F(Quantizer, OneEntryIsTheTruncatedMeanOfAllPixels) {
  scan({{10, 20, 30}, {11, 21, 31}, {255, 0, 7}});
  ASSERT_EQ(flc::QuantizeColors(state, 1), flc::QuantizeResult::kOk);
  expectEntry(entry(0), {92, 13, 22}, 0);  // 276/3, 41/3, 68/3
  EXPECT_EQ(label(0, 0, 0), 0);
  EXPECT_EQ(label(255, 255, 255), 0);
  EXPECT_EQ(entry(1).r, 0);
}

TEST_F(Quantizer, FewerOccupiedCellsThanColoursLeavesLaterEntriesUntouched) {
  fillPalette(0x77);
  const std::vector<Rgb> pixels = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},
                                   {0, 0, 200}, {1, 2, 3},       {250, 250, 250}};
  scan(pixels);
  ASSERT_EQ(flc::QuantizeColors(state, 256), flc::QuantizeResult::kOk);
  expectEntriesAreCellMeans(*this, pixels, 4);
  for (int k = 4; k < 256; ++k) expectEntry(entry(k), {0x77, 0x77, 0x77}, k);
}

TEST_F(Quantizer, ColoursOfOneCellShareAnEntry) {
  const std::vector<Rgb> pixels = {{0, 0, 0}, {7, 7, 7}, {3, 5, 1}, {128, 64, 32}, {135, 71, 39}};
  scan(pixels);
  ASSERT_EQ(flc::QuantizeColors(state, 256), flc::QuantizeResult::kOk);
  EXPECT_EQ(label(0, 0, 0), label(7, 7, 7));
  EXPECT_EQ(label(128, 64, 32), label(135, 71, 39));
  EXPECT_NE(label(0, 0, 0), label(128, 64, 32));
  expectEntriesAreCellMeans(*this, pixels, 2);
}

// Two colours on one axis score the same at every cut between them: the
// lowest cut position wins, and red wins a tie between axes.
TEST_F(Quantizer, TiesGoToTheLowestCutAndTheEarlierAxis) {
  struct Case {
    Rgb a, b;
    Rgb probeFirst, probeSecond;  // colours that must land in box 0 and box 1
  };
  const Case cases[] = {
      {{0, 0, 0}, {255, 0, 0}, {0, 255, 255}, {8, 0, 0}},    // red, cut after cell 1
      {{0, 0, 0}, {255, 255, 0}, {7, 255, 0}, {8, 0, 0}},    // red beats green
      {{0, 0, 0}, {0, 255, 0}, {255, 7, 255}, {0, 8, 0}},    // green only
      {{0, 0, 0}, {0, 255, 255}, {255, 7, 255}, {0, 8, 0}},  // green beats blue
      {{0, 0, 0}, {0, 0, 255}, {255, 255, 7}, {0, 0, 8}},    // blue only
  };
  for (const Case& c : cases) {
    QuantizerRig q;
    q.scan({c.a, c.b});
    ASSERT_EQ(flc::QuantizeColors(q.state, 256), flc::QuantizeResult::kOk);
    expectEntry(q.entry(0), c.a, 0);
    expectEntry(q.entry(1), c.b, 1);
    EXPECT_EQ(q.label(c.probeFirst.r, c.probeFirst.g, c.probeFirst.b), 0);
    EXPECT_EQ(q.label(c.probeSecond.r, c.probeSecond.g, c.probeSecond.b), 1);
  }
}

// Every cut across an empty run of cells scores the same, and here that score
// (a third plus a multiple of an even number past 2^24) rounds down in float:
// the boundary must still be the lowest position of the gap, so the first
// colour past the low cluster belongs to the upper box.
TEST_F(Quantizer, TiesThatRoundDownInFloatStillGoToTheLowestCut) {
  struct Case {
    const char* name;
    Rgb low, lowOther;  // two of `low` and one of `lowOther`
    Rgb high;           // `highCount` of it
    int highCount;
    Rgb pastLow;  // first cell of the gap
  };
  const Case cases[] = {
      // 1/3 + 300 * 255^2 = 19507500.33
      {"red from cell 1", {0, 0, 0}, {1, 0, 0}, {255, 0, 0}, 300, {8, 0, 0}},
      // 1/3 + 300 * 240^2 = 17280000.33
      {"green from cell 1", {0, 0, 0}, {0, 1, 0}, {0, 240, 0}, 300, {0, 8, 0}},
      // 1/3 + 500 * 200^2 = 20000000.33
      {"blue from cell 1", {0, 0, 0}, {0, 0, 1}, {0, 0, 200}, 500, {0, 0, 8}},
      // 121^2 / 3 + 300 * 240^2 = 17284880.33, the gap starting at cell 7
      {"red from cell 6", {40, 0, 0}, {41, 0, 0}, {240, 0, 0}, 300, {48, 0, 0}},
  };
  for (const Case& c : cases) {
    QuantizerRig q;
    std::vector<Rgb> pixels{c.low, c.low, c.lowOther};
    pixels.insert(pixels.end(), static_cast<std::size_t>(c.highCount), c.high);
    q.scan(pixels);
    ASSERT_EQ(flc::QuantizeColors(q.state, 256), flc::QuantizeResult::kOk) << c.name;
    EXPECT_EQ(q.label(c.low.r, c.low.g, c.low.b), 0) << c.name;
    EXPECT_EQ(q.label(c.pastLow.r, c.pastLow.g, c.pastLow.b), 1) << c.name;
    expectEntry(q.entry(1), c.high, 1);
  }
}

// Reds 0, 120 and 255 (cells 1, 16, 32).  Cutting after cell 1 scores
// 375^2 / 2 = 70312.5, after cell 16 scores 120^2 / 2 + 255^2 = 72225, so the
// first cut keeps 0 and 120 together; that box (variance 7200) is split next.
TEST_F(Quantizer, CutScoresDecideWhereBoxesSplit) {
  scan({{0, 0, 0}, {120, 0, 0}, {255, 0, 0}});
  ASSERT_EQ(flc::QuantizeColors(state, 256), flc::QuantizeResult::kOk);
  expectEntry(entry(0), {0, 0, 0}, 0);
  expectEntry(entry(1), {255, 0, 0}, 1);
  expectEntry(entry(2), {120, 0, 0}, 2);
  const int wantByCell[] = {0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                            1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (int cell = 0; cell < 32; ++cell) EXPECT_EQ(label(8 * cell, 99, 3), wantByCell[cell]) << cell;
}

// A box whose pixels spread inside one cell has variance but cannot be cut:
// the failed split creates no box, so no empty box is counted.
TEST_F(Quantizer, FailedSplitReusesTheSlot) {
  fillPalette(0x55);
  scan({{0, 0, 0}, {7, 7, 7}, {255, 255, 255}});
  ASSERT_EQ(flc::QuantizeColors(state, 256), flc::QuantizeResult::kOk);
  expectEntry(entry(0), {3, 3, 3}, 0);
  expectEntry(entry(1), {255, 255, 255}, 1);
  expectEntry(entry(2), {0x55, 0x55, 0x55}, 2);
}

TEST_F(Quantizer, SplitsManyColoursIntoConsistentBoxes) {
  std::vector<Rgb> pixels;
  std::uint32_t seed = 7;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    pixels.push_back({int(seed >> 24), int((seed >> 16) & 0xFF), int((seed >> 8) & 0xFF)});
  }
  scan(pixels);
  ASSERT_EQ(flc::QuantizeColors(state, 64), flc::QuantizeResult::kOk);
  expectEntriesAreCellMeans(*this, pixels, 64);
}

TEST_F(Quantizer, NothingScannedIsAFailure) {
  EXPECT_EQ(flc::QuantizeColors(state, 256), flc::QuantizeResult::kFailed);
}

// Counts and sums far beyond 32 bits still give the right mean.
TEST_F(Quantizer, MomentSumsDoNotOverflow) {
  const int cell = CellIndex(255, 128, 1);
  const std::int64_t count = 3'000'000'000;
  state.moments.weight[cell] = count;
  state.moments.red[cell] = count * 255;
  state.moments.green[cell] = count * 128;
  state.moments.blue[cell] = count * 1;
  state.moments.squares[cell] = static_cast<float>(count) * (255 * 255 + 128 * 128 + 1);
  ASSERT_EQ(flc::QuantizeColors(state, 256), flc::QuantizeResult::kOk);
  expectEntry(entry(0), {255, 128, 1}, 0);
}

TEST_F(Quantizer, ScanDepthRules) {
  const std::uint8_t fourBytes[] = {10, 20, 30, 99, 40, 50, 60, 99};
  struct Case {
    int depth;
    std::int64_t pixelsCounted;
  };
  for (const Case c : {Case{32, 2}, Case{24, 2}, Case{31, 2}, Case{16, 0}, Case{8, 0}}) {
    ColourState s;
    flc::ScanRGBImage(s, fourBytes, 2, 1, c.depth);
    std::int64_t total = 0, red = 0;
    for (int i = 0; i < flc::kCellCount; ++i) total += s.moments.weight[i], red += s.moments.red[i];
    EXPECT_EQ(total, c.pixelsCounted) << "depth " << c.depth;
    if (c.depth >= 32) {
      EXPECT_EQ(s.moments.weight[CellIndex(40, 50, 60)], 1);
      EXPECT_EQ(red, 50);
    } else if (c.depth >= 24) {
      EXPECT_EQ(s.moments.weight[CellIndex(99, 40, 50)], 1);  // second pixel starts at byte 3
      EXPECT_EQ(red, 10 + 99);
    }
  }
}

TEST_F(Quantizer, PalettedScanUsesEachPixelsEntry) {
  std::uint8_t palette[768] = {};
  palette[3 * 5] = 200, palette[3 * 5 + 1] = 8, palette[3 * 5 + 2] = 16;
  const std::uint8_t pixels[] = {5, 5, 0};
  flc::ScanPalettedImage(state, pixels, 3, 1, palette);
  const int cell = CellIndex(200, 8, 16);
  EXPECT_EQ(state.moments.weight[cell], 2);
  EXPECT_EQ(state.moments.red[cell], 400);
  EXPECT_EQ(state.moments.squares[cell], 2.0f * (200 * 200 + 64 + 256));
  EXPECT_EQ(state.moments.weight[CellIndex(0, 0, 0)], 1);
}

TEST_F(Quantizer, WorkPaletteComesOutAsTriples) {
  state.palette.red[1] = 1, state.palette.green[1] = 2, state.palette.blue[1] = 3;
  state.palette.blue[255] = 9;
  std::uint8_t out[768];
  flc::GetWorkPalette(state, out);
  EXPECT_EQ(out[3], 1);
  EXPECT_EQ(out[4], 2);
  EXPECT_EQ(out[5], 3);
  EXPECT_EQ(out[767], 9);
  EXPECT_EQ(out[0], 0);
}

// The generator is the classic one seeded with 1: its draws are well known.
TEST(RandomGenerator, ClassicSequenceFromSeedOne) {
  flc::RandomGenerator random;
  const int expected[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086, 2749};
  for (int want : expected) EXPECT_EQ(flc::NextRandom(random), want);
}

// The percentages of the first draws are 51 17 30 53 94 17 70 22 49 12 8.
TEST(FrameSampling, FirstFrameAlwaysAndOneDrawPerVisit) {
  struct Case {
    int percent;
    std::vector<bool> scanned;  // eleven forward visits, then the ring step
  };
  const Case cases[] = {
      {10, {true, false, false, false, false, false, false, false, false, false, true, false}},
      {100, {true, true, true, true, true, true, true, true, true, true, true, false}},
      {30, {true, true, true, false, false, true, false, true, false, true, true, false}},
  };
  for (const Case& c : cases) {
    flc::RandomGenerator random;
    int scanned = 0;
    for (std::size_t visit = 0; visit < c.scanned.size(); ++visit) {
      const bool ring = visit + 1 == c.scanned.size();
      const bool scan = flc::ShouldScanFrame(random, c.percent, scanned, ring, false);
      EXPECT_EQ(scan, c.scanned[visit]) << c.percent << "% visit " << visit;
      scanned += scan;
    }
  }
}

TEST(FrameSampling, BackwardVisitsDrawButAreNeverScanned) {
  flc::RandomGenerator random, reference;
  EXPECT_FALSE(flc::ShouldScanFrame(random, 100, 0, false, true));
  flc::NextRandom(reference);
  EXPECT_EQ(random.state, reference.state);
}

}  // namespace

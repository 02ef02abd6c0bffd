#include "framlet/imaging/tv_reduction.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using flc::TVReduction;
using flc::TvSettings;
using Rgb = std::array<std::uint8_t, 3>;

TvSettings defaultsFor(std::uint8_t type, std::uint8_t method = 0) {
  TvSettings s;
  s.type = type;
  if (method != 0) {
    s.method = method;
    s.method_given = true;
  }
  return flc::WithTvDefaults(s);
}

void build(TVReduction& tv, const TvSettings& s) {
  ASSERT_EQ(flc::BuildTVTables(tv, s.type, s.method, s.hot_black, s.chroma_lim, s.compos_lim,
                               s.pedestal, s.gamma),
            flc::TvBuildResult::kBuilt);
}

struct FixCase {
  const char* name;
  std::uint8_t type;
  std::uint8_t method;
  Rgb in;
  Rgb out;
  int hot;
};

class FixTVColorTest : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixTVColorTest, GivesTheSafeColour) {
  const FixCase& c = GetParam();
  TVReduction tv;
  build(tv, defaultsFor(c.type, c.method));
  Rgb entry = c.in;
  EXPECT_EQ(flc::FixTVColor(tv, entry.data()), c.hot);
  EXPECT_EQ(entry, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, FixTVColorTest,
    ::testing::Values(
        FixCase{"NtscSatRed", flc::TV_NTSC, flc::REDUCE_SAT, {255, 0, 0}, {201, 0, 0}, 1},
        FixCase{"NtscSatYellow", flc::TV_NTSC, flc::REDUCE_SAT, {255, 255, 0}, {224, 224, 43}, 1},
        FixCase{"NtscBlueStays", flc::TV_NTSC, flc::REDUCE_SAT, {0, 0, 255}, {0, 0, 255}, 0},
        FixCase{
            "NtscWhiteStays", flc::TV_NTSC, flc::REDUCE_SAT, {255, 255, 255}, {255, 255, 255}, 0},
        FixCase{
            "NtscGreyStays", flc::TV_NTSC, flc::REDUCE_SAT, {128, 128, 128}, {128, 128, 128}, 0},
        FixCase{"NtscLumRed", flc::TV_NTSC, flc::REDUCE_LUM, {255, 0, 0}, {181, 0, 0}, 1},
        FixCase{"NtscLumYellow", flc::TV_NTSC, flc::REDUCE_LUM, {255, 255, 0}, {170, 170, 0}, 1},
        FixCase{"PalSatRed", flc::TV_PAL, flc::REDUCE_SAT, {255, 0, 0}, {164, 0, 0}, 1},
        FixCase{"PalLumRed", flc::TV_PAL, flc::REDUCE_LUM, {255, 0, 0}, {132, 0, 0}, 1},
        // The method defaults to saturation when the script does not say.
        FixCase{"NtscDefaultMethod", flc::TV_NTSC, 0, {255, 0, 0}, {201, 0, 0}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildTVTables, LimitsInFixedPoint) {
  TVReduction ntsc, pal;
  build(ntsc, defaultsFor(flc::TV_NTSC));
  build(pal, defaultsFor(flc::TV_PAL));
  // c = chroma_lim / (100 - pedestal), p = (compos_lim - pedestal) / (100 - pedestal),
  // each times 8192 plus a half, truncated; the chroma limit is kept squared.
  // NTSC (pedestal 7.5): c = 50 / 92.5, Hc = 4428, Hc2 = 4428^2; p = 102.5 / 92.5.
  EXPECT_EQ(ntsc.hc2, 4428 * 4428);
  EXPECT_EQ(ntsc.hp, 9078);  // 9077.6 + 0.5, truncated
  // PAL (pedestal 0): c = 0.5, Hc = 4096; p = 1.1, 9011.2 + 0.5 truncated.
  EXPECT_EQ(pal.hc2, 4096 * 4096);
  EXPECT_EQ(pal.hp, 9011);
}

TEST(BuildTVTables, NegativeProductsTruncateTowardZero) {
  TVReduction tv;
  build(tv, defaultsFor(flc::TV_NTSC));
  // 8192 x -0.2741 + 0.5 = -2244.9: truncation gives -2244, rounding -2245.
  EXPECT_EQ(tv.table[1][1][255], -2244);
  EXPECT_EQ(tv.table[0][0][255], 2449);  // 2448.6 + 0.5
  EXPECT_EQ(tv.table[1][0][0], 0);
}

TEST(BuildTVTables, RefusesSettingsThatBreakTheFormulas) {
  TVReduction tv;
  EXPECT_EQ(flc::BuildTVTables(tv, flc::TV_NTSC, 1, false, 50, 110, 100.0, 2.2),
            flc::TvBuildResult::kBadParameters);
  EXPECT_EQ(flc::BuildTVTables(tv, flc::TV_NTSC, 1, false, 50, 110, 150.0, 2.2),
            flc::TvBuildResult::kBadParameters);
  EXPECT_EQ(flc::BuildTVTables(tv, flc::TV_NTSC, 1, false, 50, 110, 7.5, 0.0),
            flc::TvBuildResult::kBadParameters);
  EXPECT_EQ(flc::BuildTVTables(tv, flc::TV_PAL, 1, false, 50, 110, 0.0, -1.0),
            flc::TvBuildResult::kBadParameters);
  EXPECT_EQ(flc::BuildTVTables(tv, flc::TV_PAL, 1, false, 50, 110, 99.9, 0.1),
            flc::TvBuildResult::kBuilt);
}

// Limits that make a factor negative (composite limit under the pedestal) or
// above 1 still give channels inside 0..255 and never a NaN-made colour.
TEST(FixTVColor, OutOfRangeFactorsAreClamped) {
  for (const std::uint8_t method : {flc::REDUCE_SAT, flc::REDUCE_LUM}) {
    TVReduction tight;
    ASSERT_EQ(flc::BuildTVTables(tight, flc::TV_NTSC, method, false, -20.0, -50.0, 7.5, 2.2),
              flc::TvBuildResult::kBuilt);
    Rgb red{255, 0, 0};
    EXPECT_EQ(flc::FixTVColor(tight, red.data()), 1);
    if (method == flc::REDUCE_LUM) {
      EXPECT_EQ(red, (Rgb{0, 0, 0}));  // factor 0: no light left
    } else {
      // factor 0: the grey of the same luminance.
      EXPECT_EQ(red[0], red[1]);
      EXPECT_EQ(red[1], red[2]);
    }
  }
  // A composite limit far above the signal but a tiny chroma limit: the
  // chosen factor is the chroma one, inside 0..1, and white is still white.
  TVReduction loose;
  ASSERT_EQ(flc::BuildTVTables(loose, flc::TV_PAL, flc::REDUCE_SAT, false, 1.0, 1e12, 0.0, 2.8),
            flc::TvBuildResult::kBuilt);
  Rgb white{255, 255, 255};
  EXPECT_EQ(flc::FixTVColor(loose, white.data()), 0);
  Rgb green{0, 255, 0};
  EXPECT_EQ(flc::FixTVColor(loose, green.data()), 1);
  EXPECT_GT(green[0], 0);
}

TEST(FixTVColor, HotBlackBlackensOnlyHotEntries) {
  TvSettings s = defaultsFor(flc::TV_NTSC);
  s.hot_black = true;
  TVReduction tv;
  build(tv, s);
  const std::vector<Rgb> in = {
      {255, 0, 0}, {0, 0, 255}, {255, 255, 0}, {128, 128, 128}, {255, 0, 0}};
  const std::vector<Rgb> want = {{0, 0, 0}, {0, 0, 255}, {0, 0, 0}, {128, 128, 128}, {0, 0, 0}};
  for (std::size_t k = 0; k < in.size(); ++k) {
    Rgb e = in[k];
    flc::FixTVColor(tv, e.data());
    EXPECT_EQ(e, want[k]) << k;
  }
}

// The one-entry memory: a repeated hot colour gets the replacement computed
// for its first appearance, even when the tables have changed since.
TEST(FixTVColor, RepeatedHotColourReusesTheRememberedReplacement) {
  TVReduction tv;
  build(tv, defaultsFor(flc::TV_NTSC));
  Rgb first{255, 0, 0};
  flc::FixTVColor(tv, first.data());
  tv.chroma_limit = 0.01;  // a fresh computation would now differ
  Rgb again{255, 0, 0};
  EXPECT_EQ(flc::FixTVColor(tv, again.data()), 1);
  EXPECT_EQ(again, first);
  Rgb other{255, 255, 0};
  flc::FixTVColor(tv, other.data());
  EXPECT_NE(other, (Rgb{224, 224, 43}));
}

TEST(WithTvDefaults, KeepsWhatTheScriptGave) {
  TvSettings s;
  s.type = flc::TV_PAL;
  s.gamma = 1.8;
  s.gamma_given = true;
  s.hot_black = true;
  s.hot_black_given = true;
  s = flc::WithTvDefaults(s);
  EXPECT_EQ(s.method, flc::REDUCE_SAT);
  EXPECT_TRUE(s.hot_black);
  EXPECT_DOUBLE_EQ(s.gamma, 1.8);
  EXPECT_DOUBLE_EQ(s.pedestal, 0.0);
  EXPECT_DOUBLE_EQ(s.chroma_lim, 50.0);
  EXPECT_DOUBLE_EQ(s.compos_lim, 110.0);
}

TEST(TVReport, NtscDefaults) {
  const std::string indent(25, ' ');
  EXPECT_EQ(flc::TVReport(defaultsFor(flc::TV_NTSC)),
            "Reducing colors for tv...type=NTSC, method=reduce sat, hot=safe\n" + indent +
                "chroma_lim=50.00, compos_lim=110.00\n" + indent + "pedestal=7.50, gamma=2.20\n");
}

TEST(TVReport, PalLuminanceBlack) {
  TvSettings s = defaultsFor(flc::TV_PAL, flc::REDUCE_LUM);
  s.hot_black = true;
  const std::string indent(25, ' ');
  EXPECT_EQ(flc::TVReport(s), "Reducing colors for tv...type=PAL, method=reduce lum, hot=black\n" +
                                  indent + "chroma_lim=50.00, compos_lim=110.00\n" + indent +
                                  "pedestal=0.00, gamma=2.80\n");
}

// The whole palette at once, with the defaults of the type: a hot entry is
// corrected, a safe one kept; parameters that break the formulas change
// nothing.
TEST(ReducePaletteForTv, CorrectsHotEntriesOrRefusesBadParameters) {
  flc::Palette palette;
  palette.entries[1] = {255, 0, 0};  // red, hot under NTSC
  palette.entries[2] = {128, 128, 128};
  TVReduction tv;
  ASSERT_EQ(flc::ReducePaletteForTv(tv, defaultsFor(flc::TV_NTSC), palette),
            flc::TvBuildResult::kBuilt);
  EXPECT_EQ(palette.entries[1], (flc::Rgb{201, 0, 0}));
  EXPECT_EQ(palette.entries[2], (flc::Rgb{128, 128, 128}));

  TvSettings broken = defaultsFor(flc::TV_NTSC);
  broken.gamma = 0.0;
  const flc::Palette before = palette;
  EXPECT_EQ(flc::ReducePaletteForTv(tv, broken, palette), flc::TvBuildResult::kBadParameters);
  EXPECT_EQ(palette, before);
}

}  // namespace

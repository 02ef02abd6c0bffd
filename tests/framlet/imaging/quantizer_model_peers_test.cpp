// The quantizer against tools/quantizer_model.py, a slow model written from
// the rules alone: palettes and cell tables must agree exactly, including
// where 32-bit float rounding of the sums of squares decides a cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "framlet/core/tracked.h"
#include "framlet/imaging/quantizer.h"
#include "tests/support/test_support.h"

namespace {

struct Case {
  const char* name;
  int colours;
  int pixels;
  int kind;  // 0 uniform noise, 1 few clustered colours, 2 a bent gradient,
             // 3 two reds with an empty run of cells between them
};

std::vector<std::uint8_t> makePixels(const Case& c) {
  std::vector<std::uint8_t> rgb;
  std::uint32_t seed = 2024u + static_cast<std::uint32_t>(c.kind);
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
  };
  for (int i = 0; i < c.pixels; ++i) {
    int r, g, b;
    if (c.kind == 3) {
      // Every cut of the gap scores 121^2 / 3 + n * 240^2, which rounds down
      // in float: only rounding before the comparison keeps the lowest cut.
      r = i < 2 ? 40 : i == 2 ? 41 : 240, g = 0, b = 0;
    } else if (c.kind == 0) {
      r = next(256), g = next(256), b = next(256);
    } else if (c.kind == 1) {
      r = 7 * next(37), g = 100 + next(40), b = (next(3) * 255) / 2;
    } else {
      const int t = next(256);
      r = t, g = (3 * t) % 256, b = std::min(255, t / 2 + next(8));
    }
    rgb.push_back(static_cast<std::uint8_t>(r));
    rgb.push_back(static_cast<std::uint8_t>(g));
    rgb.push_back(static_cast<std::uint8_t>(b));
  }
  return rgb;
}

TEST(QuantizerModel, PalettesAndCellsAgreeExactly) {
  const Case cases[] = {
      {"uniform noise", 256, 3000, 0},
      {"clustered, sums of squares past 2^24", 256, 200000, 1},
      {"uniform noise, fewer colours", 64, 20000, 0},
      {"gradient", 17, 5000, 2},
      {"one entry", 1, 500, 0},
      {"equal cut scores rounding down", 256, 303, 3},
  };
  testing_support::TempDir dir;
  for (const Case& c : cases) {
    const auto rgb = makePixels(c);
    testing_support::writeBytes(dir.file("pixels"), rgb);
    const auto run =
        testing_support::runProgram("/usr/bin/python3",
                                    {std::string(SUITE_SOURCE_DIR) + "/tools/quantizer_model.py",
                                     dir.file("pixels"), std::to_string(c.colours)},
                                    dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    flc::ColourState state;
    flc::ScanRGBImage(state, rgb.data(), c.pixels, 1, 24);
    const bool quantized = flc::QuantizeColors(state, c.colours) == flc::QuantizeResult::kOk;
    std::uint8_t palette[768];
    flc::GetWorkPalette(state, palette);

    std::istringstream model(run.out);
    int modelResult = -1;
    model >> modelResult;
    EXPECT_EQ(quantized, modelResult == 0) << c.name;  // the model prints 0 for success
    for (int i = 0; i < 768; ++i) {
      int byte = -1;
      model >> byte;
      ASSERT_EQ(palette[i], byte) << c.name << ": palette byte " << i;
    }
    for (int r = 1; r <= 32; ++r)
      for (int g = 1; g <= 32; ++g)
        for (int b = 1; b <= 32; ++b) {
          int label = -2;
          model >> label;
          if (label < 0) continue;
          ASSERT_EQ(state.cell_table[r * 1089 + g * 33 + b], label)
              << c.name << ": cell " << r << "," << g << "," << b;
        }
    flc::TrackedFree(state.cell_table);
  }
}

}  // namespace

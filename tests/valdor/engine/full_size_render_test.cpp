// Frames of any size: the undistorted grid gives the photographs back at
// either end and their blend between, a translated grid moves the picture by
// the scaled translation, any grid at all paints every pixel with a defined
// colour, and the High Quality pass is the stated tent mixture.
#include "valdor/engine/full_size_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/valdor/engine/frame_fixtures.h"
#include "valdor/engine/full_size_smooth.h"

namespace {

using engine_fixtures::defaultGrids;
using engine_fixtures::noiseImage;
using morph::FrameWeights;
using morph::GridPair;
using morph::RgbImage;

RgbImage uniformImage(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  RgbImage image{width, height, {}};
  for (int i = 0; i < width * height; ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
  return image;
}

std::uint8_t roundedBlend(int a, int b, double dissolve) {
  return static_cast<std::uint8_t>(std::floor(dissolve * a + (1.0 - dissolve) * b + 0.5));
}

RgbImage render(const GridPair& grids, const RgbImage& first, const RgbImage& second,
                FrameWeights weights, bool highQuality = false) {
  RgbImage frame;
  morph::renderFullSizeFrame(grids, first, second, weights, highQuality, frame);
  return frame;
}

struct SizeCase {
  int width, height;
};

class UndistortedGrid : public ::testing::TestWithParam<SizeCase> {};

// With both grids the lattice, every frame pixel samples both photographs at
// its own centre whatever the warp: a frame is their blend, pixel by pixel.
TEST_P(UndistortedGrid, GivesThePhotographsAndTheirBlend) {
  const auto [width, height] = GetParam();
  const RgbImage first = noiseImage(width, height, 1);
  const RgbImage second = noiseImage(width, height, 2);
  for (const FrameWeights weights : {FrameWeights{1.0, 1.0}, FrameWeights{0.0, 0.0},
                                     FrameWeights{0.3, 0.5}, FrameWeights{0.9, 0.25}}) {
    const RgbImage frame = render(defaultGrids(), first, second, weights);
    ASSERT_EQ(frame.width, width);
    ASSERT_EQ(frame.height, height);
    ASSERT_EQ(frame.rgb.size(), first.rgb.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < frame.rgb.size(); ++i)
      wrong += frame.rgb[i] != roundedBlend(first.rgb[i], second.rgb[i], weights.dissolve);
    EXPECT_EQ(wrong, 0u) << width << " x " << height << " warp " << weights.warp << " dissolve "
                         << weights.dissolve;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, UndistortedGrid,
                         ::testing::Values(SizeCase{640, 400}, SizeCase{97, 61},
                                           SizeCase{1000, 300}, SizeCase{16, 16}, SizeCase{2, 2},
                                           SizeCase{1, 1}));

// Every left-grid point moved by (10, 6) grid units, except where the clamp
// into the photograph holds the last column and row: at 639 × 399 a unit is
// two pixels, so the frame of the lattice (warp 0) shows the first
// photograph 20 pixels to the right and 12 down over every cell the
// translation moved whole.
TEST(TranslatedGrid, ShiftsThePictureByTheScaledTranslation) {
  constexpr int kWidth = 639, kHeight = 399, kShiftX = 20, kShiftY = 12;
  GridPair grids = defaultGrids();
  for (morph::GridPoint& point : grids.left.points) {
    point.x = static_cast<std::int16_t>(point.x + kShiftX / 2);
    point.y = static_cast<std::int16_t>(point.y + kShiftY / 2);
  }
  const RgbImage first = noiseImage(kWidth, kHeight, 3);
  const RgbImage second = noiseImage(kWidth, kHeight, 4);
  const RgbImage fromFirst = render(grids, first, second, {0.0, 1.0});
  const RgbImage fromSecond = render(grids, first, second, {0.0, 0.0});
  // The cells of grid columns 0..8 and rows 0..8 moved whole.
  const int lastX = 288 * 2 - 1, lastY = 180 * 2 - 1;
  std::size_t wrongFirst = 0, wrongSecond = 0;
  for (int y = 0; y <= lastY; ++y) {
    for (int x = 0; x <= lastX; ++x) {
      for (int c = 0; c < 3; ++c) {
        wrongFirst += fromFirst.rgb[morph::rgbOffset(fromFirst, x, y) + c] !=
                      first.rgb[morph::rgbOffset(first, x + kShiftX, y + kShiftY) + c];
        wrongSecond += fromSecond.rgb[morph::rgbOffset(fromSecond, x, y) + c] !=
                       second.rgb[morph::rgbOffset(second, x, y) + c];
      }
    }
  }
  EXPECT_EQ(wrongFirst, 0u);
  EXPECT_EQ(wrongSecond, 0u);
}

// A half-unit shift of the frame grid against both photographs' lattices:
// at warp 0.5 between the lattice and the lattice moved one unit right the
// frame grid stands half a unit (one pixel at 639 wide) right of the lattice
// on the left, so frame column x shows the first photograph at x − 1 and the
// second at x + 1 over the moved cells.
TEST(TranslatedGrid, HalfwayGridSamplesBothSidesOfTheFramePoint) {
  constexpr int kWidth = 639, kHeight = 399;
  GridPair grids = defaultGrids();
  for (morph::GridPoint& point : grids.right.points)
    point.x = static_cast<std::int16_t>(point.x + 1);
  const RgbImage first = noiseImage(kWidth, kHeight, 5);
  const RgbImage second = noiseImage(kWidth, kHeight, 6);
  const RgbImage fromFirst = render(grids, first, second, {0.5, 1.0});
  const RgbImage fromSecond = render(grids, first, second, {0.5, 0.0});
  std::size_t wrong = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 2; x < 288 * 2; ++x) {
      for (int c = 0; c < 3; ++c) {
        wrong += fromFirst.rgb[morph::rgbOffset(fromFirst, x, y) + c] !=
                 first.rgb[morph::rgbOffset(first, x - 1, y) + c];
        wrong += fromSecond.rgb[morph::rgbOffset(fromSecond, x, y) + c] !=
                 second.rgb[morph::rgbOffset(second, x + 1, y) + c];
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
}

enum class Hostile { kExtremes, kRandom, kFolded, kCollapsed, kFlippedRows, kBorderInside };

GridPair hostileGrids(Hostile kind) {
  GridPair grids = defaultGrids();
  std::mt19937 random(static_cast<unsigned>(kind) + 11);
  for (morph::ControlGrid* grid : {&grids.left, &grids.right}) {
    const int offset = grid == &grids.right ? morph::RIGHT_GRID_OFFSET : 0;
    for (int i = 0; i < morph::kGridSide; ++i) {
      for (int j = 0; j < morph::kGridSide; ++j) {
        morph::GridPoint& point = grid->points[morph::gridIndex(i, j)];
        switch (kind) {
          case Hostile::kExtremes:
            point.x = (i + j) % 2 ? std::numeric_limits<std::int16_t>::max()
                                  : std::numeric_limits<std::int16_t>::min();
            point.y = (i * j) % 3 ? std::numeric_limits<std::int16_t>::min()
                                  : std::numeric_limits<std::int16_t>::max();
            break;
          case Hostile::kRandom:
            point.x = static_cast<std::int16_t>(random());
            point.y = static_cast<std::int16_t>(random());
            break;
          case Hostile::kFolded:  // columns and rows in reverse order
            point.x = static_cast<std::int16_t>(offset + 319 - i * 32);
            point.y = static_cast<std::int16_t>(j % 2 ? 199 - j * 20 : j * 20);
            break;
          case Hostile::kCollapsed:  // every point on one spot: no cell has an area
            point = {static_cast<std::int16_t>(offset + 100), 50};
            break;
          case Hostile::kFlippedRows:  // upside down and crossed over
            point.y = static_cast<std::int16_t>(199 - point.y);
            point.x = static_cast<std::int16_t>(
                offset + (j % 2 ? 319 - (point.x - offset) : point.x - offset));
            break;
          case Hostile::kBorderInside:  // the grid shrunk to the middle third
            point.x = static_cast<std::int16_t>(offset + 107 + (point.x - offset) / 3);
            point.y = static_cast<std::int16_t>(67 + point.y / 3);
            break;
        }
      }
    }
  }
  return grids;
}

class HostileGrid : public ::testing::TestWithParam<Hostile> {};

// Whatever the grid, a sample is a mean of photograph pixels: with uniform
// photographs every pixel, covered by a cell or not, is the blend itself.  On
// noise the sanitizers watch every read stay inside the photographs.
TEST_P(HostileGrid, PaintsEveryPixelFromInsideThePhotographs) {
  const GridPair grids = hostileGrids(GetParam());
  for (const SizeCase size : {SizeCase{37, 23}, SizeCase{200, 120}}) {
    const RgbImage first = uniformImage(size.width, size.height, 200, 10, 90);
    const RgbImage second = uniformImage(size.width, size.height, 10, 250, 31);
    for (const FrameWeights weights :
         {FrameWeights{1.0, 1.0}, FrameWeights{0.4, 0.7}, FrameWeights{0.0, 0.0}}) {
      const RgbImage frame = render(grids, first, second, weights, true);
      ASSERT_EQ(frame.rgb.size(), first.rgb.size());
      const std::uint8_t expected[3] = {roundedBlend(200, 10, weights.dissolve),
                                        roundedBlend(10, 250, weights.dissolve),
                                        roundedBlend(90, 31, weights.dissolve)};
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < frame.rgb.size(); ++i) wrong += frame.rgb[i] != expected[i % 3];
      EXPECT_EQ(wrong, 0u) << size.width << " x " << size.height;
    }
    const RgbImage frame = render(grids, noiseImage(size.width, size.height, 7),
                                  noiseImage(size.width, size.height, 8), {0.5, 0.5});
    EXPECT_EQ(frame.rgb.size(), first.rgb.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, HostileGrid,
                         ::testing::Values(Hostile::kExtremes, Hostile::kRandom, Hostile::kFolded,
                                           Hostile::kCollapsed, Hostile::kFlippedRows,
                                           Hostile::kBorderInside));

// The frame of the processor's vector instructions is that of the portable
// code, byte for byte, on distorted and hostile grids and on sizes whose rows
// end inside a vector.
TEST(FullSizeKernels, VectorAndPortablePathsAgreeToTheByte) {
  GridPair distorted = defaultGrids();
  std::mt19937 random(21);
  std::uniform_int_distribution<int> jitter(-15, 15);
  for (morph::ControlGrid* grid : {&distorted.left, &distorted.right}) {
    for (int i = 1; i + 1 < morph::kGridSide; ++i) {
      for (int j = 1; j + 1 < morph::kGridSide; ++j) {
        morph::GridPoint& point = grid->points[morph::gridIndex(i, j)];
        point.x = static_cast<std::int16_t>(point.x + jitter(random));
        point.y = static_cast<std::int16_t>(point.y + jitter(random));
      }
    }
  }
  for (const GridPair& grids :
       {distorted, hostileGrids(Hostile::kFolded), hostileGrids(Hostile::kRandom),
        hostileGrids(Hostile::kBorderInside)}) {
    for (const SizeCase size : {SizeCase{1283, 721}, SizeCase{37, 23}, SizeCase{2, 9}}) {
      const RgbImage first = noiseImage(size.width, size.height, 31);
      const RgbImage second = noiseImage(size.width, size.height, 32);
      morph::FullSizeFrameSetup setup;
      morph::prepareFullSizeFrame(grids, size.width, size.height, {0.45, 0.6}, setup);
      RgbImage fast{size.width, size.height, std::vector<std::uint8_t>(first.rgb.size())};
      RgbImage portable = fast;
      morph::renderFullSizeRows(setup, first, second, 0, size.height, fast);
      morph::renderFullSizeRowsPortable(setup, first, second, 0, size.height, portable);
      EXPECT_TRUE(fast.rgb == portable.rgb) << size.width << " x " << size.height;
    }
  }
}

// The grid shrunk to the middle: the rows and columns outside it take the
// nearest cell with (u, v) clamped, so the frame's border shows the
// photograph's border pixels stretched outwards rather than anything else.
TEST(UncoveredPixels, TakeTheNearestCellClamped) {
  const GridPair grids = hostileGrids(Hostile::kBorderInside);
  const RgbImage first = noiseImage(320, 200, 9);
  const RgbImage frame = render(grids, first, first, {1.0, 1.0});
  // Frame grid = the shrunk grid; its cells sample the shrunk region, so a
  // pixel left of it samples the region's left edge, column 107, on its row
  // when the row lies inside the region.
  for (int y = 80; y < 120; ++y) {
    for (int x = 0; x < 100; ++x) {
      EXPECT_EQ(frame.rgb[morph::rgbOffset(frame, x, y)],
                first.rgb[morph::rgbOffset(first, 107, y)])
          << x << ", " << y;
    }
  }
}

TEST(FullSizeFrame, RefusesPicturesOfDifferentSizes) {
  RgbImage frame;
  EXPECT_THROW(morph::renderFullSizeFrame(defaultGrids(), noiseImage(20, 10, 1),
                                          noiseImage(10, 20, 2), {1.0, 1.0}, false, frame),
               std::invalid_argument);
  // Rows into a frame smaller than the setup's are refused, not written past.
  morph::FullSizeFrameSetup setup;
  morph::prepareFullSizeFrame(defaultGrids(), 20, 10, {1.0, 1.0}, setup);
  RgbImage small{20, 9, std::vector<std::uint8_t>(20 * 9 * 3)};
  EXPECT_THROW(
      morph::renderFullSizeRows(setup, noiseImage(20, 10, 1), noiseImage(20, 10, 2), 0, 10, small),
      std::invalid_argument);
}

// The stated rule, summed directly: a fifth of the pixel plus four fifths of
// the tents' weighted mean, pixels beyond the frame repeating its edge.
RgbImage directSmoothing(const RgbImage& image) {
  const int rx = morph::smoothingRadius(image.width, 319);
  const int ry = morph::smoothingRadius(image.height, 199);
  RgbImage out = image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        double sum = 0.0;
        for (int dy = 1 - ry; dy < ry; ++dy) {
          for (int dx = 1 - rx; dx < rx; ++dx) {
            const int sx = std::clamp(x + dx, 0, image.width - 1);
            const int sy = std::clamp(y + dy, 0, image.height - 1);
            sum += (rx - std::abs(dx)) * (ry - std::abs(dy)) *
                   image.rgb[morph::rgbOffset(image, sx, sy) + c];
          }
        }
        const double value =
            0.2 * image.rgb[morph::rgbOffset(image, x, y) + c] + 0.8 * sum / (rx * rx * ry * ry);
        out.rgb[morph::rgbOffset(out, x, y) + c] = static_cast<std::uint8_t>(value + 0.5);
      }
    }
  }
  return out;
}

TEST(FullSizeSmoothing, IsTheTentMixtureOfTheStatedRadius) {
  EXPECT_EQ(morph::smoothingRadius(320, 319), 2);
  EXPECT_EQ(morph::smoothingRadius(200, 199), 2);
  EXPECT_EQ(morph::smoothingRadius(1920, 319), 12);
  EXPECT_EQ(morph::smoothingRadius(1080, 199), 11);
  EXPECT_EQ(morph::smoothingRadius(16, 199), 1);
  for (const SizeCase size : {SizeCase{320, 200}, SizeCase{641, 97}, SizeCase{30, 20},
                              SizeCase{1, 1}, SizeCase{3, 700}}) {
    RgbImage image = noiseImage(size.width, size.height, 12);
    const RgbImage expected = directSmoothing(image);
    morph::smoothFullSizeFrame(image);
    int worst = 0;
    for (std::size_t i = 0; i < image.rgb.size(); ++i)
      worst = std::max(worst, std::abs(image.rgb[i] - expected.rgb[i]));
    // Float against double: a value a hair from a half may round either way.
    EXPECT_LE(worst, 1) << size.width << " x " << size.height;
  }
}

TEST(FullSizeSmoothing, KeepsAUniformFrameAndSpreadsAnImpulseAsAt320By200) {
  RgbImage flat = uniformImage(500, 300, 17, 140, 255);
  const RgbImage before = flat;
  morph::smoothFullSizeFrame(flat);
  EXPECT_TRUE(flat.rgb == before.rgb);
  // At 320 × 200 the weights are 1-2-1 / 2-8-2 / 1-2-1 over 20.
  RgbImage impulse = uniformImage(320, 200, 0, 0, 0);
  impulse.rgb[morph::rgbOffset(impulse, 10, 10)] = 200;
  morph::smoothFullSizeFrame(impulse);
  const int expected[3][3] = {{10, 20, 10}, {20, 80, 20}, {10, 20, 10}};
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx)
      EXPECT_EQ(impulse.rgb[morph::rgbOffset(impulse, 10 + dx, 10 + dy)], expected[dy + 1][dx + 1]);
  }
  EXPECT_EQ(impulse.rgb[morph::rgbOffset(impulse, 12, 10)], 0);
}

}  // namespace

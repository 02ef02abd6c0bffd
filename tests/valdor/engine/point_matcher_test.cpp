// Automatic matching on pairs whose true correspondence is known: the second
// photograph is the first seen through a smooth warp, so every left point's
// partner is where the warp takes it.
#include "valdor/engine/point_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kTgaHeader = 18;

// A generator of our own: the same pictures on every machine and library.
struct Lcg {
  std::uint32_t state;
  double next() {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1u << 24);
  }
};

morph::RgbImage pictureOf(const std::function<double(double, double)>& grey) {
  morph::RgbImage image{kWidth, kHeight, std::vector<std::uint8_t>(3u * kWidth * kHeight)};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double g = std::clamp(grey(x, y), 0.0, 255.0);
      const auto v = static_cast<std::uint8_t>(std::lround(g));
      const std::size_t at = morph::rgbOffset(image, x, y);
      image.rgb[at] = v;
      image.rgb[at + 1] = static_cast<std::uint8_t>(255 - v);
      image.rgb[at + 2] = static_cast<std::uint8_t>(v / 2 + 60);
    }
  return image;
}

// Soft blobs of every size from 5 to 16 pixels, light and dark.
morph::RgbImage blobs(std::uint32_t seed) {
  struct Blob {
    double x, y, r, a;
  };
  Lcg random{seed};
  std::vector<Blob> all;
  for (int k = 0; k < 260; ++k)
    all.push_back({random.next() * kWidth, random.next() * kHeight, 5 + 11 * random.next(),
                   (random.next() - 0.5) * 160});
  return pictureOf([all](double x, double y) {
    double g = 128;
    for (const Blob& b : all) {
      const double d2 = (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y);
      if (d2 < 9 * b.r * b.r) g += b.a * std::exp(-d2 / (2 * b.r * b.r));
    }
    return g;
  });
}

// Crossing waves of periods that never line up within the picture.
morph::RgbImage plaid() {
  return pictureOf([](double x, double y) {
    return 128 + 45 * std::sin(2 * kPi * (x / 23.0 + y / 61.0)) +
           45 * std::sin(2 * kPi * (y / 17.0 - x / 71.0)) + 25 * std::sin(2 * kPi * x / 47.0);
  });
}

// The demo's first photograph: a real picture's textures and flat parts.
morph::RgbImage samplePhotograph() {
  const auto file = testing_support::readBytes(std::string(SUITE_SOURCE_DIR) + "/data/photo1.tga");
  morph::RgbImage image{kWidth, kHeight, std::vector<std::uint8_t>(3u * kWidth * kHeight)};
  if (file.size() < kTgaHeader + image.rgb.size()) return image;
  for (std::size_t i = 0; i < std::size_t{kWidth} * kHeight; ++i)
    for (int c = 0; c < 3; ++c) image.rgb[3 * i + c] = file[kTgaHeader + 3 * i + 2 - c];
  return image;
}

// The warp, given backwards: the second photograph's pixel v shows the first
// one's v - e(v).  e's component across each border is 0 there, so border
// points truly slide along their border.
struct Warp {
  double amplitude;
  double ex(double x, double y) const {
    return amplitude * std::sin(kPi * x / (kWidth - 1)) * std::sin(2 * kPi * y / (kHeight - 1));
  }
  double ey(double x, double y) const {
    return 0.7 * amplitude * std::sin(2 * kPi * x / (kWidth - 1)) *
           std::sin(kPi * y / (kHeight - 1));
  }
  // Where the first photograph's (x, y) shows in the second.
  void partner(double x, double y, double& vx, double& vy) const {
    vx = x;
    vy = y;
    for (int k = 0; k < 100; ++k) {
      const double nx = x + ex(vx, vy), ny = y + ey(vx, vy);
      vx = nx;
      vy = ny;
    }
  }
};

morph::RgbImage warped(const morph::RgbImage& first, const Warp& warp) {
  morph::RgbImage second = first;
  const auto at = [&](int x, int y, int c) {
    x = std::clamp(x, 0, kWidth - 1);
    y = std::clamp(y, 0, kHeight - 1);
    return double(first.rgb[morph::rgbOffset(first, x, y) + c]);
  };
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const double sx = x - warp.ex(x, y), sy = y - warp.ey(x, y);
      const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
      const double fx = sx - ix, fy = sy - iy;
      for (int c = 0; c < 3; ++c) {
        const double top = at(ix, iy, c) + fx * (at(ix + 1, iy, c) - at(ix, iy, c));
        const double bottom = at(ix, iy + 1, c) + fx * (at(ix + 1, iy + 1, c) - at(ix, iy + 1, c));
        second.rgb[morph::rgbOffset(second, x, y) + c] =
            static_cast<std::uint8_t>(std::lround(top + fy * (bottom - top)));
      }
    }
  return second;
}

morph::GridPair lattices() {
  morph::GridPair g{};
  morph::makeDefaultGrid(g.left, 0, 0);
  morph::makeDefaultGrid(g.right, morph::RIGHT_GRID_OFFSET, 0);
  return g;
}

double crossAt(const morph::GridPoint& o, const morph::GridPoint& a, const morph::GridPoint& b) {
  return double(a.x - o.x) * (b.y - o.y) - double(a.y - o.y) * (b.x - o.x);
}

// Every cell turns the lattice's way at each corner, border and corner points
// moved only as the editor would move them, every point on its photograph.
void expectAnUnfoldedGrid(const morph::ControlGrid& before, const morph::ControlGrid& after) {
  for (int i = 0; i < morph::kGridSide; ++i)
    for (int j = 0; j < morph::kGridSide; ++j) {
      const auto& b = before.points[morph::gridIndex(i, j)];
      const auto& a = after.points[morph::gridIndex(i, j)];
      if (i == 0 || i == morph::kGridSide - 1) {
        EXPECT_EQ(a.x, b.x) << i << "," << j;
      }
      if (j == 0 || j == morph::kGridSide - 1) {
        EXPECT_EQ(a.y, b.y) << i << "," << j;
      }
      EXPECT_TRUE(a.x >= 320 && a.x <= 639 && a.y >= 0 && a.y <= 199) << i << "," << j;
    }
  for (int i = 0; i < morph::kGridCells; ++i)
    for (int j = 0; j < morph::kGridCells; ++j) {
      const auto& a = after.points[morph::gridIndex(i, j)];
      const auto& b = after.points[morph::gridIndex(i + 1, j)];
      const auto& c = after.points[morph::gridIndex(i + 1, j + 1)];
      const auto& d = after.points[morph::gridIndex(i, j + 1)];
      EXPECT_TRUE(crossAt(a, b, d) > 0 && crossAt(b, c, a) > 0 && crossAt(c, d, b) > 0 &&
                  crossAt(d, a, c) > 0)
          << "cell " << i << "," << j << " folds";
    }
}

struct Errors {
  double rms = 0;
  double worst = 0;
};

// How far the matched interior points lie from their true partners; `only`
// picks the points counted.
Errors interiorErrors(
    const morph::GridPair& grids, const morph::ControlGrid& matched, const Warp& warp,
    const std::function<bool(int, int)>& only = [](int, int) { return true; }) {
  double sum = 0;
  int count = 0;
  Errors e;
  for (int i = 1; i < morph::kGridSide - 1; ++i)
    for (int j = 1; j < morph::kGridSide - 1; ++j) {
      const auto& l = grids.left.points[morph::gridIndex(i, j)];
      if (!only(l.x, l.y)) continue;
      double vx = 0, vy = 0;
      warp.partner(l.x, l.y, vx, vy);
      const auto& r = matched.points[morph::gridIndex(i, j)];
      const double d2 =
          (r.x - morph::RIGHT_GRID_OFFSET - vx) * (r.x - morph::RIGHT_GRID_OFFSET - vx) +
          (r.y - vy) * (r.y - vy);
      sum += d2;
      e.worst = std::max(e.worst, std::sqrt(d2));
      ++count;
    }
  e.rms = count ? std::sqrt(sum / count) : 0;
  return e;
}

TEST(PointMatcher, MatchedInteriorPointsLieWithinOneAndAHalfPixelsOfTheTruth) {
  struct Texture {
    const char* name;
    morph::RgbImage picture;
    double largestAmplitude;  // up to which the 1.5 px must hold
  };
  // The demo's photograph is a drawing: a sky that is one smooth ramp (which
  // no correlation can place) and flat skin; only the outlines and the eyes
  // hold texture.  Its points are mostly placed by their neighbours, which
  // holds to 1.5 px for the smaller warps; beyond, matching must still help.
  const Texture textures[] = {
      {"blobs", blobs(7), 9}, {"plaid", plaid(), 9}, {"sample photograph", samplePhotograph(), 5}};
  const morph::GridPair grids = lattices();
  for (const Texture& t : textures) {
    for (const double amplitude : {2.0, 5.0, 9.0}) {
      SCOPED_TRACE(std::string(t.name) + ", amplitude " + std::to_string(amplitude));
      const Warp warp{amplitude};
      const morph::ControlGrid matched =
          morph::matchRightGrid(grids, t.picture, warped(t.picture, warp));
      const Errors before = interiorErrors(grids, grids.right, warp);
      const Errors after = interiorErrors(grids, matched, warp);
      std::cout << "[ matcher  ] " << t.name << ", amplitude " << amplitude << " px: RMS "
                << before.rms << " -> " << after.rms << " px, worst " << after.worst << " px\n";
      if (amplitude <= t.largestAmplitude) {
        EXPECT_LE(after.rms, 1.5);
      } else {
        EXPECT_LT(after.rms, before.rms / 2);
      }
      expectAnUnfoldedGrid(grids.right, matched);
    }
  }
}

// A right grid the user already placed well is refined, not pulled away: the
// search starts from each point as it stands.
TEST(PointMatcher, AGridAlreadyInPlaceStaysInPlace) {
  const Warp warp{9};
  for (const morph::RgbImage& first : {blobs(13), samplePhotograph()}) {
    morph::GridPair grids = lattices();
    for (int i = 1; i < morph::kGridSide - 1; ++i)
      for (int j = 1; j < morph::kGridSide - 1; ++j) {
        const auto& l = grids.left.points[morph::gridIndex(i, j)];
        double vx = 0, vy = 0;
        warp.partner(l.x, l.y, vx, vy);
        grids.right.points[morph::gridIndex(i, j)] = {
            static_cast<std::int16_t>(std::lround(vx) + morph::RIGHT_GRID_OFFSET),
            static_cast<std::int16_t>(std::lround(vy))};
      }
    const morph::ControlGrid matched = morph::matchRightGrid(grids, first, warped(first, warp));
    const Errors before = interiorErrors(grids, grids.right, warp);
    const Errors after = interiorErrors(grids, matched, warp);
    std::cout << "[ matcher  ] placed by hand: RMS " << before.rms << " -> " << after.rms
              << " px\n";
    EXPECT_LE(after.rms, 1.0);
    expectAnUnfoldedGrid(grids.right, matched);
  }
}

// A flat disc in the middle of the texture: the points on it have nothing to
// match, and follow their textured neighbours instead of wandering off.
TEST(PointMatcher, PointsOnAFlatRegionFollowTheirNeighbours) {
  const morph::RgbImage textured = blobs(11);
  const auto onDisc = [](double x, double y) {
    return (x - 160) * (x - 160) + (y - 100) * (y - 100) < 55.0 * 55.0;
  };
  morph::RgbImage first = textured;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      if (onDisc(x, y))
        for (int c = 0; c < 3; ++c) first.rgb[morph::rgbOffset(first, x, y) + c] = 90;
  const morph::GridPair grids = lattices();
  for (const double amplitude : {3.0, 6.0}) {
    SCOPED_TRACE(amplitude);
    const Warp warp{amplitude};
    const morph::ControlGrid matched = morph::matchRightGrid(grids, first, warped(first, warp));
    const Errors disc = interiorErrors(grids, matched, warp, onDisc);
    const Errors all = interiorErrors(grids, matched, warp);
    std::cout << "[ matcher  ] flat disc, amplitude " << amplitude << " px: RMS on the disc "
              << disc.rms << " px (worst " << disc.worst << "), all " << all.rms << " px\n";
    EXPECT_LE(disc.worst, 2.5);
    EXPECT_LE(all.rms, 1.5);
    expectAnUnfoldedGrid(grids.right, matched);
  }
}

TEST(PointMatcher, NothingToMatchOrNothingMovedLeavesTheGridAsItWas) {
  const morph::GridPair grids = lattices();
  const morph::RgbImage flat = pictureOf([](double, double) { return 100.0; });
  const morph::RgbImage brighter = pictureOf([](double, double) { return 180.0; });
  const morph::RgbImage photo = samplePhotograph();
  for (const auto& [first, second] :
       {std::pair{&flat, &brighter}, std::pair{&flat, &flat}, std::pair{&photo, &photo}}) {
    const morph::ControlGrid matched = morph::matchRightGrid(grids, *first, *second);
    for (int k = 0; k < morph::kGridPoints; ++k) {
      EXPECT_EQ(matched.points[k].x, grids.right.points[k].x) << k;
      EXPECT_EQ(matched.points[k].y, grids.right.points[k].y) << k;
    }
  }
}

// Two photographs with nothing in common: whatever the matches say, no cell
// folds, and a grid the user left folded is not made worse where it was sound.
TEST(PointMatcher, NoCellFoldsWhateverTheMatchesSay) {
  morph::GridPair grids = lattices();
  const morph::ControlGrid matched = morph::matchRightGrid(grids, blobs(3), plaid());
  expectAnUnfoldedGrid(grids.right, matched);
  // The right grid squeezed to the left half: matching must stretch it out
  // through cells that all stay sound.
  for (auto& p : grids.right.points)
    if (p.x > 320 && p.x < 639) p.x = static_cast<std::int16_t>(320 + (p.x - 320) / 2);
  const Warp warp{4};
  const morph::RgbImage first = blobs(5);
  expectAnUnfoldedGrid(grids.right, morph::matchRightGrid(grids, first, warped(first, warp)));
  // A mirror image: every point's partner lies across the picture, on the far
  // side of its neighbours' partners, so following the matches would fold it.
  morph::RgbImage mirrored = first;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        mirrored.rgb[morph::rgbOffset(mirrored, x, y) + c] =
            first.rgb[morph::rgbOffset(first, kWidth - 1 - x, y) + c];
  const morph::GridPair regular = lattices();
  expectAnUnfoldedGrid(regular.right, morph::matchRightGrid(regular, first, mirrored));
  // A left grid the user folded over itself: columns 5 and 6 change places,
  // so their partners lie on each other's side; the right grid may bring its
  // columns together, never across.
  morph::GridPair squeezed = lattices();
  for (int j = 0; j < morph::kGridSide; ++j) {
    squeezed.left.points[morph::gridIndex(5, j)].x = 195;
    squeezed.left.points[morph::gridIndex(6, j)].x = 175;
    squeezed.right.points[morph::gridIndex(5, j)].x = 320 + 180;
    squeezed.right.points[morph::gridIndex(6, j)].x = 320 + 190;
  }
  expectAnUnfoldedGrid(squeezed.right, morph::matchRightGrid(squeezed, first, first));
}

}  // namespace

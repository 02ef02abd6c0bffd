// Automatic matching of the 121 right-grid points (the editor's Ctrl+M):
// goal under 100 ms.  The pair is a textured picture and the same picture
// through a smooth warp of 5 pixels, and a pair with nothing in common (every
// match weak, the fold guard at work); both start from the regular lattices.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "valdor/engine/point_matcher.h"

namespace {

// warped() uses 319 and 199, the last column and row of this size, as plain numbers; change them
// together.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr double kPi = 3.14159265358979323846;

// Sums three waves into one brightness. The phase moves the first and the third; the second
// doesn't depend on it.
morph::RgbImage texture(double phase) {
  morph::RgbImage image{kWidth, kHeight, std::vector<std::uint8_t>(3u * kWidth * kHeight)};
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The amplitudes add up to 115, so g stays between 13 and 243; the clamp below matters only
      // if they are raised.
      const double g = 128 + 50 * std::sin(2 * kPi * (x / 23.0 + y / 61.0) + phase) +
                       40 * std::sin(2 * kPi * (y / 17.0 - x / 71.0)) +
                       25 * std::sin(2 * kPi * (x * y) / 3000.0 + phase);
      const auto v = static_cast<std::uint8_t>(std::lround(std::fmin(255, std::fmax(0, g))));
      const std::size_t at = morph::rgbOffset(image, x, y);
      image.rgb[at] = v;
      // The three channels follow from one value: v = 200 gives 200, 55, 100.
      image.rgb[at + 1] = static_cast<std::uint8_t>(255 - v);
      image.rgb[at + 2] = static_cast<std::uint8_t>(v / 2);
    }
  return image;
}

// Works backwards: for every pixel of the result it looks up where in `first` to read, so no pixel
// is left unfilled.
morph::RgbImage warped(const morph::RgbImage& first, double amplitude) {
  morph::RgbImage second = first;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The sines vanish at the picture's edges, so the border stays in place and the shift grows
      // smoothly inside. With amplitude 5, pixel (160, 50) reads from (155, 50).
      const double sx = x - amplitude * std::sin(kPi * x / 319) * std::sin(2 * kPi * y / 199);
      const double sy = y - amplitude * std::sin(2 * kPi * x / 319) * std::sin(kPi * y / 199);
      // Takes the nearest source pixel, without blending, and keeps it inside the picture.
      const int ix = std::min(kWidth - 1, std::max(0, static_cast<int>(std::lround(sx))));
      const int iy = std::min(kHeight - 1, std::max(0, static_cast<int>(std::lround(sy))));
      for (int c = 0; c < 3; ++c)
        second.rgb[morph::rgbOffset(second, x, y) + c] =
            first.rgb[morph::rgbOffset(first, ix, iy) + c];
    }
  return second;
}

// The right lattice has the same shape, but its x values start at RIGHT_GRID_OFFSET.
morph::GridPair lattices() {
  morph::GridPair g{};
  morph::makeDefaultGrid(g.left, 0, 0);
  morph::makeDefaultGrid(g.right, morph::RIGHT_GRID_OFFSET, 0);
  return g;
}

void BM_MatchRightGridWarped(benchmark::State& state) {
  const morph::GridPair grids = lattices();
  const morph::RgbImage first = texture(0);
  const morph::RgbImage second = warped(first, 5);
  // The lattices are const and the result is dropped, so every iteration matches from the same
  // start.
  for (auto _ : state) benchmark::DoNotOptimize(morph::matchRightGrid(grids, first, second));
}

void BM_MatchRightGridUnrelated(benchmark::State& state) {
  const morph::GridPair grids = lattices();
  const morph::RgbImage first = texture(0);
  const morph::RgbImage second = texture(2.5);
  for (auto _ : state) benchmark::DoNotOptimize(morph::matchRightGrid(grids, first, second));
}

}  // namespace

BENCHMARK(BM_MatchRightGridWarped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatchRightGridUnrelated)->Unit(benchmark::kMillisecond);

#include "framlet/imaging/dither.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace flc {

namespace {

// The classic 8 × 8 threshold matrix, 0..63: each doubling puts 4v, 4v + 2,
// 4v + 3 and 4v + 1 in the four quarters.
constexpr std::array<std::uint8_t, kBayerSide* kBayerSide> kBayer = [] {
  std::array<std::uint8_t, kBayerSide * kBayerSide> m{};
  for (int size = 1; size < kBayerSide; size *= 2) {
    for (int y = size - 1; y >= 0; --y)
      for (int x = size - 1; x >= 0; --x) {
        const int at = y * kBayerSide + x;
        const int v = 4 * m[static_cast<std::size_t>(at)];
        const auto put = [&m](int px, int py, int value) {
          const int place = py * kBayerSide + px;
          m[static_cast<std::size_t>(place)] = static_cast<std::uint8_t>(value);
        };
        put(x + size, y + size, v + 1);
        put(x, y + size, v + 3);
        put(x + size, y, v + 2);
        put(x, y, v);
      }
  }
  return m;
}();

// Floyd-Steinberg spreads at most this many typical steps of error per
// channel.  Unbounded, the error a palette cannot absorb (a colour outside
// every entry's reach) smears across the picture: measured at 64 colours on
// a photograph morph, 4.3 dB below no dither, against 1.3 dB at one step.
constexpr double kSpreadReach = 1.0;

// The median distance from an entry to its nearest other entry.
double typicalSpacing(const NearestColourMap& map) {
  const std::vector<Rgb>& entries = map.entries;
  std::vector<double> nearest;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    int best = std::numeric_limits<int>::max();
    for (std::size_t j = 0; j < entries.size(); ++j) {
      if (entries[i] == entries[j]) continue;
      const int r = entries[i].red - entries[j].red, g = entries[i].green - entries[j].green,
                b = entries[i].blue - entries[j].blue;
      best = std::min(best, r * r + g * g + b * b);
    }
    if (best != std::numeric_limits<int>::max()) nearest.push_back(std::sqrt(best));
  }
  // One colour alone: any error is one no entry can take up.
  if (nearest.empty()) return 0.0;
  const auto middle = nearest.begin() + static_cast<std::ptrdiff_t>(nearest.size() / 2);
  std::nth_element(nearest.begin(), middle, nearest.end());
  return *middle;
}

std::uint8_t clampChannel(int value) {
  return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Each pixel mixes its nearest entry A with the entry B nearest to its
// mirror image through A (the colour as far past A on the other side), which
// lies the other way from the pixel's error.  Of the segment from A to B the
// pixel's colour lies a share t along; B is taken where the threshold is
// below t, so over a tile the mix averages to the colour.
void ditherOrdered(const NearestColourMap& map, const std::uint8_t* rgb, int width, int height,
                   std::uint8_t* out) {
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = kBayer.data() + (y % kBayerSide) * kBayerSide;
    for (int x = 0; x < width; ++x, rgb += 3, ++out) {
      const std::uint8_t a = NearestEntry(map, rgb[0], rgb[1], rgb[2]);
      const Rgb& nearest = map.entries[a];
      const int error[3] = {rgb[0] - nearest.red, rgb[1] - nearest.green, rgb[2] - nearest.blue};
      if ((error[0] | error[1] | error[2]) == 0) {
        *out = a;
        continue;
      }
      const std::uint8_t b =
          NearestEntry(map, clampChannel(rgb[0] + error[0]), clampChannel(rgb[1] + error[1]),
                       clampChannel(rgb[2] + error[2]));
      const Rgb& other = map.entries[b];
      const int step[3] = {other.red - nearest.red, other.green - nearest.green,
                           other.blue - nearest.blue};
      const int length = step[0] * step[0] + step[1] * step[1] + step[2] * step[2];
      const int along = error[0] * step[0] + error[1] * step[1] + error[2] * step[2];
      // B when (threshold + 1/2) / 64 < along / length, in integers.
      const int threshold = 2 * row[x % kBayerSide] + 1;
      *out = b != a && along > 0 &&
                     static_cast<std::int64_t>(threshold) * length <
                         static_cast<std::int64_t>(2 * kBayerSide * kBayerSide) * along
                 ? b
                 : a;
    }
  }
}

// Errors are kept in sixteenths, the weights' unit: 7 ahead, 3, 5 and 1 on
// the next row behind, below and ahead.
void ditherFloydSteinberg(const NearestColourMap& map, const DitherPlan& plan,
                          const std::uint8_t* rgb, int width, int height, std::uint8_t* out) {
  const int most = plan.most_error;
  const auto columns = static_cast<std::size_t>(width) + 2;  // a column each side
  std::vector<int> here(3 * columns), below(3 * columns);
  for (int y = 0; y < height; ++y) {
    std::fill(below.begin(), below.end(), 0);
    const bool leftward = y % 2 == 1;
    const int step = leftward ? -1 : 1;
    for (int i = 0; i < width; ++i) {
      const int x = leftward ? width - 1 - i : i;
      const std::size_t pixel = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                static_cast<std::size_t>(x);
      const std::size_t at = 3 * (static_cast<std::size_t>(x) + 1);
      int wanted[3];
      for (int c = 0; c < 3; ++c) {
        // Rounded to the nearest whole level, halves up.
        wanted[c] = clampChannel(rgb[3 * pixel + static_cast<std::size_t>(c)] +
                                 ((here[at + static_cast<std::size_t>(c)] + 8) >> 4));
      }
      const std::uint8_t entry = NearestEntry(map, wanted[0], wanted[1], wanted[2]);
      out[pixel] = entry;
      const Rgb& got = map.entries[entry];
      const int errors[3] = {std::clamp(wanted[0] - got.red, -most, most),
                             std::clamp(wanted[1] - got.green, -most, most),
                             std::clamp(wanted[2] - got.blue, -most, most)};
      const std::size_t ahead = at + static_cast<std::size_t>(3 * step);
      const std::size_t behind = at - static_cast<std::size_t>(3 * step);
      for (std::size_t c = 0; c < 3; ++c) {
        here[ahead + c] += 7 * errors[c];
        below[behind + c] += 3 * errors[c];
        below[at + c] += 5 * errors[c];
        below[ahead + c] += errors[c];
      }
    }
    std::swap(here, below);
  }
}

}  // namespace

DitherPlan MakeDitherPlan(const NearestColourMap& map, DitherKind kind) {
  DitherPlan plan;
  plan.kind = kind;
  // Entries a typical spacing apart differ by about that over √3 per channel.
  const double step = typicalSpacing(map) / std::sqrt(3.0);
  plan.most_error = std::max(1, static_cast<int>(std::lround(kSpreadReach * step)));
  return plan;
}

void DitherRGBImage(const NearestColourMap& map, const DitherPlan& plan, const std::uint8_t* rgb,
                    int width, int height, std::uint8_t* out) {
  if (width <= 0 || height <= 0) return;
  switch (plan.kind) {
    case DitherKind::kNone:
      RemapNearestRGB(map, rgb, static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                      out);
      break;
    case DitherKind::kOrdered:
      ditherOrdered(map, rgb, width, height, out);
      break;
    case DitherKind::kFloydSteinberg:
      ditherFloydSteinberg(map, plan, rgb, width, height, out);
      break;
  }
}

}  // namespace flc

/*
 * Resamples a window of a picture to a new size, one axis at a time. axisTaps works out beforehand
 * which source pixels each output column and row takes and with what weights; resampleWindow then
 * applies the column weights to source rows and blends those rows by the row weights, in floats
 * until the final rounding. resampleWhole and coverCrop only choose the window, and return a plain
 * copy when the size already matches.
 */
#include "valdor/engine/image_resample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace morph {

namespace {

// One output pixel's share of each source pixel along an axis.
struct Taps {
  // weights[k] belongs to source pixel first + k, and the weights add up to 1 within rounding.
  int first = 0;
  std::vector<float> weights;
};

// Output pixel i covers [start + i × step, start + (i + 1) × step) of the
// source.  Shrinking (step > 1), each source pixel weighs what of it lies in
// that span; growing, the two source pixels around the span's centre share it
// bilinearly, with the picture's edge pixels held beyond its border.
std::vector<Taps> axisTaps(double start, double length, int outputs, int sourceSize) {
  std::vector<Taps> taps(static_cast<std::size_t>(outputs));
  const double step = length / outputs;
  for (int i = 0; i < outputs; ++i) {
    Taps& tap = taps[static_cast<std::size_t>(i)];
    if (step > 1.0) {
      // Shrinking 5 pixels to 2 gives step 2.5: output 0 spans 0 to 2.5 and covers 1, 1 and 0.5 of
      // pixels 0 to 2, so its weights become 0.4, 0.4 and 0.2.
      const double from = start + i * step;
      const double to = from + step;
      const int first = std::clamp(static_cast<int>(std::floor(from)), 0, sourceSize - 1);
      // The span's end is exclusive: to = 4.0 makes pixel 3 the last, to = 2.5 pixel 2. Clamping
      // from first upwards leaves at least one pixel.
      const int last = std::clamp(static_cast<int>(std::ceil(to)) - 1, first, sourceSize - 1);
      tap.first = first;
      double total = 0;
      for (int s = first; s <= last; ++s) {
        const double covered = std::min<double>(to, s + 1) - std::max<double>(from, s);
        tap.weights.push_back(static_cast<float>(std::max(covered, 0.0)));
        total += std::max(covered, 0.0);
      }
      // Dividing by the covered total rather than by step keeps the brightness where the border
      // cuts the span short.
      for (float& w : tap.weights) w = static_cast<float>(w / total);
    } else {
      // In units where source pixel s has its centre at s. Growing 2 pixels to 4, output 1 lands
      // at 1.5 × 0.5 - 0.5 = 0.25 and takes 0.75 of pixel 0 and 0.25 of pixel 1; output 0 lands at
      // -0.25, where both neighbours clamp to pixel 0.
      const double centre = start + (i + 0.5) * step - 0.5;
      const double floorCentre = std::floor(centre);
      const double fraction = centre - floorCentre;
      const int left = static_cast<int>(floorCentre);
      const int a = std::clamp(left, 0, sourceSize - 1);
      const int b = std::clamp(left + 1, 0, sourceSize - 1);
      tap.first = std::min(a, b);
      if (a == b || fraction == 0.0) {
        tap.first = a;
        tap.weights = {1.0f};
      } else {
        tap.weights = {static_cast<float>(1.0 - fraction), static_cast<float>(fraction)};
      }
    }
  }
  return taps;
}

// Halves up; the weights are never negative, so neither is the value.
std::uint8_t toByte(float value) {
  // The cap is there because rounded weights may add up to slightly more than 1.
  return static_cast<std::uint8_t>(std::min(std::lround(value), 255L));
}

}  // namespace

RgbImage resampleWindow(const RgbImage& source, SourceWindow window, int width, int height) {
  RgbImage out;
  out.width = width;
  out.height = height;
  out.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  if (source.width <= 0 || source.height <= 0) return out;
  const std::vector<Taps> columns = axisTaps(window.x, window.width, width, source.width);
  const std::vector<Taps> rows = axisTaps(window.y, window.height, height, source.height);
  const std::size_t rowFloats = static_cast<std::size_t>(width) * 3;
  // The source rows resampled across, kept while the output rows still need
  // them: the rows an output row takes only move down.
  std::vector<std::vector<float>> across;
  // across[i] holds source row firstKept + i, without gaps; dropping a row must therefore move
  // firstKept along with it.
  int firstKept = 0;
  // The reference returned holds only until the next call, since push_back may move the rows.
  const auto acrossRow = [&](int sourceRow) -> const std::vector<float>& {
    while (firstKept + static_cast<int>(across.size()) <= sourceRow) {
      const int y = firstKept + static_cast<int>(across.size());
      std::vector<float> line(rowFloats);
      const std::uint8_t* in = source.rgb.data() + rgbOffset(source, 0, y);
      for (int x = 0; x < width; ++x) {
        const Taps& tap = columns[static_cast<std::size_t>(x)];
        float sum[3] = {0, 0, 0};
        for (std::size_t k = 0; k < tap.weights.size(); ++k) {
          const std::uint8_t* pixel = in + 3 * (static_cast<std::size_t>(tap.first) + k);
          for (int c = 0; c < 3; ++c) sum[c] += tap.weights[k] * pixel[c];
        }
        for (int c = 0; c < 3; ++c) line[3 * static_cast<std::size_t>(x) + c] = sum[c];
      }
      across.push_back(std::move(line));
    }
    return across[static_cast<std::size_t>(sourceRow - firstKept)];
  };
  for (int y = 0; y < height; ++y) {
    const Taps& tap = rows[static_cast<std::size_t>(y)];
    while (firstKept < tap.first && !across.empty()) {
      across.erase(across.begin());
      ++firstKept;
    }
    // With nothing kept, jump to the first row needed, so that source rows above the window are
    // not resampled for nothing.
    if (across.empty()) firstKept = std::max(firstKept, tap.first);
    std::vector<float> sum(rowFloats, 0.0f);
    for (std::size_t k = 0; k < tap.weights.size(); ++k) {
      const std::vector<float>& line = acrossRow(tap.first + static_cast<int>(k));
      const float weight = tap.weights[k];
      for (std::size_t i = 0; i < rowFloats; ++i) sum[i] += weight * line[i];
    }
    std::uint8_t* outRow = out.rgb.data() + rgbOffset(out, 0, y);
    for (std::size_t i = 0; i < rowFloats; ++i) outRow[i] = toByte(sum[i]);
  }
  return out;
}

RgbImage resampleWhole(const RgbImage& source, int width, int height) {
  if (source.width == width && source.height == height) return source;
  return resampleWindow(
      source, {0, 0, static_cast<double>(source.width), static_cast<double>(source.height)}, width,
      height);
}

SourceWindow coverWindow(int sourceWidth, int sourceHeight, int width, int height) {
  const double scale = std::max(static_cast<double>(width) / sourceWidth,
                                static_cast<double>(height) / sourceHeight);
  // A 400 × 300 source for 320 × 200 has scale max(0.8, 0.667) = 0.8: the window is 400 × 250 and
  // starts at y = 25. The min keeps rounding in the division from making the window larger than
  // the source.
  const double windowWidth = std::min<double>(sourceWidth, width / scale);
  const double windowHeight = std::min<double>(sourceHeight, height / scale);
  return {(sourceWidth - windowWidth) / 2, (sourceHeight - windowHeight) / 2, windowWidth,
          windowHeight};
}

RgbImage coverCrop(const RgbImage& source, int width, int height) {
  if (source.width == width && source.height == height) return source;
  return resampleWindow(source, coverWindow(source.width, source.height, width, height), width,
                        height);
}

}  // namespace morph

#include "valdor/engine/full_size_smooth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace morph {

namespace {

constexpr int kChannels = 3;
constexpr int kGridLastX = 319;
constexpr int kGridLastY = 199;
constexpr float kOwnShare = 4.0f / 20.0f;  // the 8 of 2-8-2 less the tent's own 4
constexpr float kTentShare = 16.0f / 20.0f;

// The tent of half-width r across one row of pixels (each channel apart),
// as two running box sums of r: the first over x − r + 1 .. x, the second
// over the first's x .. x + r − 1, so each offset k counts r − |k| times.
// Pixels beyond the row repeat its end pixels.
void tentAcross(const std::uint32_t* row, int width, int r, std::uint32_t* boxes,
                std::uint32_t* out) {
  const auto at = [&](int x, int c) {
    return row[static_cast<std::size_t>(std::clamp(x, 0, width - 1)) * kChannels + c];
  };
  const int boxCount = width + r - 1;
  for (int c = 0; c < kChannels; ++c) {
    std::uint32_t sum = static_cast<std::uint32_t>(r) * at(0, c);
    boxes[c] = sum;
    for (int x = 1; x < boxCount; ++x) {
      sum = sum + at(x, c) - at(x - r, c);
      boxes[static_cast<std::size_t>(x) * kChannels + c] = sum;
    }
    std::uint32_t tent = 0;
    for (int k = 0; k < r; ++k) tent += boxes[static_cast<std::size_t>(k) * kChannels + c];
    out[c] = tent;
    for (int x = 1; x < width; ++x) {
      tent = tent + boxes[static_cast<std::size_t>(x + r - 1) * kChannels + c] -
             boxes[static_cast<std::size_t>(x - 1) * kChannels + c];
      out[static_cast<std::size_t>(x) * kChannels + c] = tent;
    }
  }
}

}  // namespace

int smoothingRadius(int size, int lastGridUnit) {
  const long radius = std::lround(2.0 * (size - 1) / lastGridUnit);
  return static_cast<int>(std::max(1L, radius));
}

void smoothFullSizeFrame(RgbImage& frame) {
  const int width = frame.width;
  const int height = frame.height;
  if (width < 1 || height < 1) return;
  const int rx = smoothingRadius(width, kGridLastX);
  const int ry = smoothingRadius(height, kGridLastY);
  const std::size_t n = static_cast<std::size_t>(width) * kChannels;
  const auto rowOf = [&](int y) {
    return frame.rgb.data() + static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * n;
  };
  // Down the frame the tent is also two box sums: `boxes` keeps the last ry
  // sums of ry rows (box y' over rows y' − ry + 1 .. y'), `down` the tent of
  // row y, the sum of boxes y .. y + ry − 1.  A row is written as soon as its
  // tent is known; the one original row still needed after that is kept.
  std::vector<std::uint16_t> boxes(static_cast<std::size_t>(ry) * n);
  std::vector<std::uint32_t> down(n), across(n),
      acrossBoxes(static_cast<std::size_t>(width + rx) * kChannels);
  std::vector<std::uint8_t> previousRow(n);
  const auto box = [&](int y) { return boxes.data() + static_cast<std::size_t>(y % ry) * n; };
  {
    const std::uint8_t* top = rowOf(0);
    std::uint16_t* first = box(0);
    for (std::size_t i = 0; i < n; ++i) first[i] = static_cast<std::uint16_t>(ry * top[i]);
    for (int y = 1; y < ry; ++y) {
      const std::uint8_t* add = rowOf(y);
      const std::uint16_t* before = box(y - 1);
      std::uint16_t* sum = box(y);
      for (std::size_t i = 0; i < n; ++i)
        sum[i] = static_cast<std::uint16_t>(before[i] + add[i] - top[i]);
    }
    std::fill(down.begin(), down.end(), 0u);
    for (int y = 0; y < ry; ++y) {
      const std::uint16_t* sum = box(y);
      for (std::size_t i = 0; i < n; ++i) down[i] += sum[i];
    }
  }
  const float tentScale = kTentShare / static_cast<float>(rx * rx) / static_cast<float>(ry * ry);
  for (int y = 0; y < height; ++y) {
    if (y > 0) {
      // box y + ry − 1 takes the slot of box y − 1, which leaves the tent.
      const int newest = y + ry - 1;
      const std::uint8_t* add = rowOf(newest);
      const std::uint8_t* drop = previousRow.data();  // row y − 1 as it was
      const std::uint16_t* before = box(newest - 1);
      std::uint16_t* slot = box(newest);
      for (std::size_t i = 0; i < n; ++i) {
        const auto sum = static_cast<std::uint16_t>(before[i] + add[i] - drop[i]);
        down[i] = down[i] + sum - slot[i];
        slot[i] = sum;
      }
    }
    tentAcross(down.data(), width, rx, acrossBoxes.data(), across.data());
    std::uint8_t* row = rowOf(y);
    std::memcpy(previousRow.data(), row, n);
    for (std::size_t i = 0; i < n; ++i) {
      const float value = kOwnShare * row[i] + tentScale * static_cast<float>(across[i]) + 0.5f;
      row[i] = static_cast<std::uint8_t>(std::min(value, 255.0f));
    }
  }
}

}  // namespace morph

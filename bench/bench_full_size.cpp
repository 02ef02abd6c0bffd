// Kernels of frames at any size: one 1920 × 1080 frame on one core (the
// distorted and the undistorted grid, Normal and High Quality), the High
// Quality pass alone, and 30 frames of a run side by side.  Mpixel/s is
// items_per_second / 1e6; bench/compare_peers.py --only fullsize sets them
// against cv2.remap on one thread.
#include <benchmark/benchmark.h>

#include <random>
#include <thread>
#include <vector>

#include "valdor/engine/full_size_render.h"
#include "valdor/engine/full_size_sequence.h"
#include "valdor/engine/full_size_smooth.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Smooth photographs: gradients and a ripple, so the samples of neighbouring
// pixels come from neighbouring memory as in a real picture.
morph::RgbImage photo(int width, int height, int phase) {
  morph::RgbImage image{width, height, {}};
  // The casts come before the multiplication, so the byte count is worked out in size_t and not in
  // int.
  image.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  std::size_t i = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The phase shifts the red ramp sideways, and the cast keeps the low 8 bits. With width 1920
      // and phase 90, x = 1837 gives 255 and x = 1838 gives 256, stored as 0, so the second
      // photograph has one hard edge near its right side.
      image.rgb[i++] = static_cast<std::uint8_t>((x + phase) * 255 / width);
      image.rgb[i++] = static_cast<std::uint8_t>(y * 255 / height);
      image.rgb[i++] = static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) + phase);
    }
  }
  return image;
}

morph::GridPair grids(bool distorted) {
  morph::GridPair pair{};
  morph::makeDefaultGrid(pair.left, 0, 0);
  morph::makeDefaultGrid(pair.right, morph::RIGHT_GRID_OFFSET, 0);
  if (!distorted) return pair;
  // The fixed seed repeats the same offsets in each call. One generator serves both grids in turn,
  // so the right grid continues the sequence and is bent differently from the left.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> across(-12, 12), down(-8, 8);
  for (morph::ControlGrid* grid : {&pair.left, &pair.right}) {
    // The loops run from 1 to kGridSide - 2, so the outermost rows and columns of points keep
    // their default places.
    for (int i = 1; i < morph::kGridSide - 1; ++i) {
      for (int j = 1; j < morph::kGridSide - 1; ++j) {
        morph::GridPoint& point = grid->points[morph::gridIndex(i, j)];
        point.x = static_cast<std::int16_t>(point.x + across(random));
        point.y = static_cast<std::int16_t>(point.y + down(random));
      }
    }
  }
  return pair;
}

void oneFrame(benchmark::State& state, bool distorted, bool highQuality) {
  const morph::RgbImage first = photo(kWidth, kHeight, 0);
  const morph::RgbImage second = photo(kWidth, kHeight, 90);
  const morph::GridPair pair = grids(distorted);
  morph::RgbImage frame;
  for (auto _ : state) {
    morph::renderFullSizeFrame(pair, first, second, {0.37, 0.37}, highQuality, frame);
    benchmark::DoNotOptimize(frame.rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK_CAPTURE(oneFrame, distorted, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneFrame, lattice, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(oneFrame, distorted_high_quality, true, true)->Unit(benchmark::kMillisecond);

void smoothing(benchmark::State& state) {
  morph::RgbImage frame = photo(kWidth, kHeight, 0);
  for (auto _ : state) {
    // The frame is not refilled between iterations, so whatever one pass writes into it is the
    // input of the next.
    morph::smoothFullSizeFrame(frame);
    benchmark::DoNotOptimize(frame.rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(smoothing)->Unit(benchmark::kMillisecond);

void thirtyFrames(benchmark::State& state) {
  const morph::RgbImage first = photo(kWidth, kHeight, 0);
  const morph::RgbImage second = photo(kWidth, kHeight, 90);
  const morph::GridPair pair = grids(true);
  std::vector<morph::FrameWeights> weights;
  // Both weights fall evenly from 1.0 at k = 0 to 0.0 at k = 29; k = 1 gives about 0.966. The
  // divisor is 29.0 because 30 frames have 29 steps, and as a double it avoids integer division.
  for (int k = 0; k < 30; ++k) weights.push_back({1.0 - k / 29.0, 1.0 - k / 29.0});
  morph::FullSizeSink sink{};
  // These lambdas capture nothing and ignore the context pointer, so no frame is stored and the
  // timing leaves out any output work.
  sink.stageFrame = [](void*, int, const morph::RgbImage& frame) {
    benchmark::DoNotOptimize(frame.rgb.data());
    return 0;
  };
  sink.commitFrame = [](void*, int) { return 0; };
  const int threads = static_cast<int>(state.range(0));
  for (auto _ : state)
    morph::computeFullSizeSequence(pair, first, second, weights, false, threads, sink);
  state.SetItemsProcessed(state.iterations() * 30 * kWidth * kHeight);
}
// The argument is the thread count. Wall-clock time is needed because the default CPU time covers
// only the benchmark's own thread and would miss work done on others.
BENCHMARK(thirtyFrames)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

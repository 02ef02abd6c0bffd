// Kernels of valdor's calculation: one whole frame (default and distorted
// grids), the High Quality pass and the quadrilateral fill alone; the
// 15 frames of a run on one thread and side by side.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "morph/engine/frame_compute.h"
#include "morph/engine/frame_sequence.h"
#include "platform/memstore.h"

namespace {

struct Planes {
  std::vector<std::uint8_t> bytes[3];
  morph::FramePlanes planes;
  Planes() {
    for (int p = 0; p < 3; ++p) {
      bytes[p].assign(morph::kPhotoPixels, 0);
      planes.plane[p] = bytes[p].data();
    }
  }
};

platform::StoreHandle storedPhoto(unsigned seed) {
  std::vector<std::uint8_t> file(morph::kPhotoFileSize);
  std::mt19937 random(seed);
  for (auto& byte : file) byte = static_cast<std::uint8_t>(random());
  const platform::StoreHandle handle = platform::storeAllocate(morph::kPhotoBlockKb);
  platform::storeMove({static_cast<std::uint32_t>(file.size()), 0,
                       reinterpret_cast<std::uintptr_t>(file.data()), handle, 0});
  return handle;
}

morph::GridPair grids(bool distorted) {
  morph::GridPair pair{};
  morph::makeDefaultGrid(pair.left, 0, 0);
  morph::makeDefaultGrid(pair.right, morph::RIGHT_GRID_OFFSET, 0);
  if (!distorted) return pair;
  std::mt19937 random(5);
  std::uniform_int_distribution<int> jitter(-12, 12);
  for (morph::ControlGrid* grid : {&pair.left, &pair.right}) {
    for (int i = 1; i < morph::kGridSide - 1; ++i) {
      for (int j = 1; j < morph::kGridSide - 1; ++j) {
        morph::GridPoint& point = grid->points[morph::gridIndex(i, j)];
        point.x = static_cast<std::int16_t>(point.x + jitter(random));
        point.y = static_cast<std::int16_t>(point.y + jitter(random) / 2);
      }
    }
  }
  return pair;
}

void computeFrameKernel(benchmark::State& state, bool distorted) {
  const platform::StoreHandle first = storedPhoto(1);
  const platform::StoreHandle second = storedPhoto(2);
  const morph::GridPair pair = grids(distorted);
  Planes planes;
  morph::EdgeTable edges{};
  for (auto _ : state) {
    morph::computeFrame(pair, 0.37, first, second, planes.planes, edges);
    benchmark::DoNotOptimize(planes.bytes[0].data());
    benchmark::ClobberMemory();
  }
  platform::storeFree(first);
  platform::storeFree(second);
}

void BM_ComputeFrameDefault(benchmark::State& state) { computeFrameKernel(state, false); }
void BM_ComputeFrameDistorted(benchmark::State& state) { computeFrameKernel(state, true); }

// 15 frames of the distorted grids, handed to a sink that keeps nothing:
// threads 1 is the sequential calculation, the others compute side by side.
int ignoreFrame(void*, int, const morph::FramePlanes& planes) {
  benchmark::DoNotOptimize(planes.plane[0]);
  return 0;
}
int commitNothing(void*, int) { return 0; }

void BM_FrameSequence(benchmark::State& state) {
  const platform::StoreHandle first = storedPhoto(1);
  const platform::StoreHandle second = storedPhoto(2);
  const morph::GridPair pair = grids(true);
  const morph::PhotoPair photos = morph::photoPairOf(first, second);
  const int threads = state.range(0) > 0 ? static_cast<int>(state.range(0))
                                         : morph::calculationThreads();
  Planes planes;
  morph::EdgeTable edges{};
  for (auto _ : state) {
    morph::computeFrameSequence(pair, photos, 15, state.range(1) != 0, planes.planes, edges,
                                threads, nullptr, {ignoreFrame, commitNothing, nullptr, nullptr});
    benchmark::ClobberMemory();
  }
  platform::storeFree(first);
  platform::storeFree(second);
}
// {threads (0: one per hardware thread), High Quality}
BENCHMARK(BM_FrameSequence)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SmoothFrame(benchmark::State& state) {
  Planes planes;
  std::mt19937 random(3);
  for (auto& plane : planes.bytes) {
    for (auto& v : plane) v = static_cast<std::uint8_t>(random());
  }
  for (auto _ : state) {
    morph::smoothFrame(planes.planes);
    benchmark::ClobberMemory();
  }
}

// The sub-quads of a frame are one to three pixels across: 4,096 such quads,
// slightly skewed, all over the frame.
void BM_FillQuad(benchmark::State& state) {
  std::mt19937 random(4);
  std::uniform_int_distribution<int> x(0, 316), y(0, 197), d(0, 2), skew(-1, 1);
  struct Quad {
    morph::QuadPoint v[4];
  };
  std::vector<Quad> quads(4096);
  for (Quad& q : quads) {
    const int x0 = x(random), y0 = y(random), w = d(random) + 1, h = d(random);
    const auto p = [](int px, int py) {
      return morph::QuadPoint{static_cast<std::int16_t>(px), static_cast<std::int16_t>(py)};
    };
    q = {{p(x0, y0), p(x0 + skew(random) + 1, y0 + h), p(x0 + w + 1, y0 + h + skew(random) + 1),
          p(x0 + w, y0)}};
  }
  Planes planes;
  morph::EdgeTable edges{};
  for (auto _ : state) {
    for (const Quad& q : quads) {
      morph::fillQuad(planes.planes, edges, q.v[0], q.v[1], q.v[2], q.v[3], {1, 2, 3});
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(quads.size()));
}

}  // namespace

BENCHMARK(BM_ComputeFrameDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeFrameDistorted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmoothFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillQuad)->Unit(benchmark::kMicrosecond);

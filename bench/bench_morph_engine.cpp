// Kernels of valdor's calculation: one whole frame (default, distorted and
// sample grids) set against a model of the least a frame must do (for every
// sub-quad two samples, a blend and the paint of its pixels), the High
// Quality pass and the quadrilateral fill alone; the 15 frames of a run on
// one thread and side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/memstore.h"
#include "valdor/engine/frame_compute.h"
#include "valdor/engine/frame_sequence.h"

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

// Every point moved by up to 9 pixels each way, border points along their
// border: the grid bench/compare_peers.py gives valdor (seed 1 left, 2
// right), so the kernel's figure and a whole run's compare the same work.
morph::ControlGrid everyPointMoved(int seed, int xOffset) {
  morph::ControlGrid grid{};
  morph::makeDefaultGrid(grid, 0, 0);
  for (int i = 0; i < morph::kGridSide; ++i) {
    for (int j = 0; j < morph::kGridSide; ++j) {
      morph::GridPoint& point = grid.points[morph::gridIndex(i, j)];
      int dx = (i * 7 + j * 13 + seed * 5) % 19 - 9;
      int dy = (i * 11 + j * 3 + seed * 7) % 19 - 9;
      if (dx == 0) dx = 1;
      if (dy == 0) dy = 1;
      const bool xBorder = i == 0 || i == morph::kGridSide - 1;
      const bool yBorder = j == 0 || j == morph::kGridSide - 1;
      if (!xBorder) point.x = static_cast<std::int16_t>(std::clamp(point.x + dx, 1, 318));
      if (!yBorder) point.y = static_cast<std::int16_t>(std::clamp(point.y + dy, 1, 198));
      point.x = static_cast<std::int16_t>(point.x + xOffset);
    }
  }
  return grid;
}

enum class Grid { kDefault, kDistorted, kSample, kEveryPointMoved };

morph::GridPair gridsOf(Grid grid) {
  if (grid == Grid::kEveryPointMoved)
    return {everyPointMoved(1, 0), everyPointMoved(2, morph::RIGHT_GRID_OFFSET)};
  if (grid != Grid::kSample) return grids(grid == Grid::kDistorted);
  morph::GridPair pair{};
  // The build names sources by their full path: data/ is beside bench/.
  const std::string data = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/'));
  morph::loadGridFile(data + "/../data/sample.gri", pair);
  return pair;
}

constexpr double kBenchWeight = 0.37;

void computeFrameKernel(benchmark::State& state, Grid grid) {
  const platform::StoreHandle first = storedPhoto(1);
  const platform::StoreHandle second = storedPhoto(2);
  const morph::GridPair pair = gridsOf(grid);
  Planes planes;
  morph::EdgeTable edges{};
  for (auto _ : state) {
    morph::computeFrame(pair, kBenchWeight, first, second, planes.planes, edges);
    benchmark::DoNotOptimize(planes.bytes[0].data());
    benchmark::ClobberMemory();
  }
  platform::storeFree(first);
  platform::storeFree(second);
}

void BM_ComputeFrameDefault(benchmark::State& state) { computeFrameKernel(state, Grid::kDefault); }
void BM_ComputeFrameDistorted(benchmark::State& state) {
  computeFrameKernel(state, Grid::kDistorted);
}
void BM_ComputeFrameSample(benchmark::State& state) { computeFrameKernel(state, Grid::kSample); }
void BM_ComputeFrameEveryPointMoved(benchmark::State& state) {
  computeFrameKernel(state, Grid::kEveryPointMoved);
}

// The model: the frame's sub-quads known in advance, each as the offsets of
// its two samples and the spans it paints, so a frame is only the samples,
// the blends and the paint, in the kernel's order.  The spans are found once
// by painting each sub-quad alone into a mask.
struct ModelSpan {
  std::int32_t at;      // first pixel
  std::int32_t length;  // pixels
};
struct ModelQuad {
  std::uint32_t first, second;  // sample offsets in the photographs
  std::uint32_t spanEnd;        // its spans end here in the span list
};
struct QuadModel {
  std::vector<ModelQuad> quads;
  std::vector<ModelSpan> spans;
};

QuadModel modelOf(const morph::GridPair& grids, double t) {
  QuadModel model;
  const morph::ControlGrid left = morph::clampGridToPhoto(grids.left, 0);
  const morph::ControlGrid right = morph::clampGridToPhoto(grids.right, morph::RIGHT_GRID_OFFSET);
  std::vector<std::uint8_t> mask(morph::kPhotoPixels, 0);
  std::vector<std::uint8_t> scratch(morph::kPhotoPixels);
  morph::FramePlanes painting{{scratch.data(), scratch.data(), scratch.data()}, mask.data()};
  morph::EdgeTable edges{};
  morph::CellMesh a, b, f;
  const auto pixel = [](morph::MeshPoint m) {
    return morph::QuadPoint{static_cast<std::int16_t>(m.x >> morph::SUBPIXEL_SHIFT),
                            static_cast<std::int16_t>(m.y >> morph::SUBPIXEL_SHIFT)};
  };
  for (int i = 0; i < morph::kGridCells; ++i) {
    for (int j = 0; j < morph::kGridCells; ++j) {
      morph::setCellCorners(a, left, i, j);
      morph::setCellCorners(b, right, i, j);
      morph::interpolateCorners(f, a, b, t);
      morph::fillMesh(a);
      morph::fillMesh(b);
      morph::fillMesh(f);
      for (int r = 0; r + 1 < morph::kMeshRows; ++r) {
        for (int c = 0; c + 1 < morph::kMeshColumns; ++c) {
          const morph::QuadPoint pa = pixel(a.at[r][c]);
          const morph::QuadPoint pb = pixel(b.at[r][c]);
          const morph::QuadPoint v[4] = {pixel(f.at[r][c]), pixel(f.at[r + 1][c]),
                                         pixel(f.at[r + 1][c + 1]), pixel(f.at[r][c + 1])};
          morph::fillQuad(painting, edges, v[0], v[1], v[2], v[3], {0, 0, 0});
          int top = morph::kPhotoHeight, bottom = -1;
          for (const auto& p : v) {
            top = std::min<int>(top, p.y);
            bottom = std::max<int>(bottom, p.y);
          }
          for (int y = std::max(top, 0); y <= std::min(bottom, morph::kPhotoHeight - 1); ++y) {
            std::uint8_t* row = mask.data() + morph::kPhotoWidth * y;
            for (int x = 0; x < morph::kPhotoWidth; ++x) {
              if (!row[x]) continue;
              int end = x;
              while (end < morph::kPhotoWidth && row[end]) row[end++] = 0;
              model.spans.push_back({morph::kPhotoWidth * y + x, end - x});
              x = end;
            }
          }
          model.quads.push_back({morph::photoPixelOffset(pa.x, pa.y),
                                 morph::photoPixelOffset(pb.x - morph::RIGHT_GRID_OFFSET, pb.y),
                                 static_cast<std::uint32_t>(model.spans.size())});
        }
      }
    }
  }
  return model;
}

// The cheapest paint of a few bytes known here: two overlapping stores of
// the widest word that fits (a call to memset costs more than the bytes).
void paintSpan(std::uint8_t* to, std::uint8_t value, int length) {
  if (length == 1) {
    *to = value;
  } else if (length <= 4) {
    const auto word = static_cast<std::uint16_t>(0x0101u * value);
    std::memcpy(to, &word, 2);
    std::memcpy(to + length - 2, &word, 2);
  } else if (length <= 8) {
    const std::uint32_t word = 0x01010101u * value;
    std::memcpy(to, &word, 4);
    std::memcpy(to + length - 4, &word, 4);
  } else {
    std::memset(to, value, static_cast<std::size_t>(length));
  }
}

void quadModelKernel(benchmark::State& state, Grid grid) {
  const platform::StoreHandle first = storedPhoto(1);
  const platform::StoreHandle second = storedPhoto(2);
  const morph::PhotoPair photos = morph::photoPairOf(first, second);
  const QuadModel model = modelOf(gridsOf(grid), kBenchWeight);
  const int weight = morph::blendWeight(kBenchWeight);
  Planes planes;
  for (auto _ : state) {
    std::uint32_t span = 0;
    for (const ModelQuad& q : model.quads) {
      const std::uint8_t* a = photos.first + q.first;
      const std::uint8_t* b = photos.second + q.second;
      const std::uint8_t colour[3] = {morph::blendChannel(a[0], b[0], weight),
                                      morph::blendChannel(a[1], b[1], weight),
                                      morph::blendChannel(a[2], b[2], weight)};
      for (; span < q.spanEnd; ++span) {
        const ModelSpan& s = model.spans[span];
        for (int p = 0; p < 3; ++p) paintSpan(planes.planes.plane[p] + s.at, colour[p], s.length);
      }
    }
    benchmark::DoNotOptimize(planes.bytes[0].data());
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = static_cast<double>(model.quads.size());
  state.counters["spans"] = static_cast<double>(model.spans.size());
  platform::storeFree(first);
  platform::storeFree(second);
}

void BM_QuadModelDefault(benchmark::State& state) { quadModelKernel(state, Grid::kDefault); }
void BM_QuadModelDistorted(benchmark::State& state) { quadModelKernel(state, Grid::kDistorted); }
void BM_QuadModelSample(benchmark::State& state) { quadModelKernel(state, Grid::kSample); }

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
  const morph::GridPair pair = gridsOf(Grid::kDistorted);
  const morph::PhotoPair photos = morph::photoPairOf(first, second);
  const int threads =
      state.range(0) > 0 ? static_cast<int>(state.range(0)) : morph::calculationThreads();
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
BENCHMARK(BM_ComputeFrameSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeFrameEveryPointMoved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadModelDefault)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadModelDistorted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuadModelSample)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmoothFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillQuad)->Unit(benchmark::kMicrosecond);

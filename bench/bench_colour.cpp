// framlet's colour kernels on morph-sized frames (320 x 200): scanning 100
// frames into the histogram, quantizing to 256 colours, building the inverse
// colour map and remapping a frame through each table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "framlet/app/colour_scans.h"
#include "framlet/core/tracked.h"
#include "framlet/imaging/inverse_map.h"
#include "framlet/imaging/quantizer.h"
#include "framlet/imaging/remap.h"
#include "framlet/imaging/tga_reader.h"

namespace {

// Each benchmark prepares its input before timing one library kernel, from synthetic frames or
// from photographs loaded out of data/. Scans fill a ColourState's moments, quantizing works from
// those moments, and the remapping kernels read a state that has been through scan, quantize and
// inverse map in that order. The synthetic frames and the finished tables are function-local
// statics, built on first use and then shared by later benchmarks. The generators use fixed seeds,
// so runs are comparable.
constexpr int kWidth = 320, kHeight = 200, kFrames = 100, kDistinctFrames = 8;

// Photograph-like frames: smooth gradients that drift from frame to frame
// plus a little noise, so many cells are occupied unevenly.
std::vector<std::vector<std::uint8_t>> MakeFrames() {
  std::vector<std::vector<std::uint8_t>> frames(kDistinctFrames);
  std::uint32_t seed = 1;
  for (int f = 0; f < kDistinctFrames; ++f) {
    auto& frame = frames[f];
    frame.resize(3 * kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        // The top four bits give noise of 0 to 15; the low bits of such a generator repeat after
        // short periods.
        const int noise = static_cast<int>(seed >> 28);
        std::uint8_t* p = &frame[3 * (y * kWidth + x)];
        // The sum can pass 255 and wraps: x = 319, f = 7 and noise 15 give 254 + 63 + 15 = 332,
        // stored as 76.
        p[0] = static_cast<std::uint8_t>((x * 255 / kWidth + f * 9 + noise) & 0xFF);
        p[1] = static_cast<std::uint8_t>((y * 255 / kHeight + noise) & 0xFF);
        p[2] = static_cast<std::uint8_t>(((x + y) * 255 / (kWidth + kHeight) + 3 * f) & 0xFF);
      }
  }
  return frames;
}

const std::vector<std::vector<std::uint8_t>>& Frames() {
  static const auto frames = MakeFrames();
  return frames;
}

void ScanAll(flc::ColourState& state) {
  for (int f = 0; f < kFrames; ++f)
    flc::ScanRGBImage(state, Frames()[f % kDistinctFrames].data(), kWidth, kHeight, 24);
}

void BM_Scan100Frames(benchmark::State& bench) {
  for (auto _ : bench) {
    // A fresh state per iteration keeps counts from piling up across iterations; its construction
    // is part of the measured time.
    flc::ColourState state;
    ScanAll(state);
    benchmark::DoNotOptimize(state.moments.weight.data());
  }
  // Items are pixels, 6,400,000 per iteration.
  bench.SetItemsProcessed(bench.iterations() * kFrames * kWidth * kHeight);
}
BENCHMARK(BM_Scan100Frames)->Unit(benchmark::kMillisecond);

// The repository's two photographs as RGB bytes; the build names sources by
// their full path, so data/ is found beside bench/.
std::vector<std::vector<std::uint8_t>> LoadPhotographs() {
  const auto data = std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
  std::vector<std::vector<std::uint8_t>> photos;
  for (const char* name : {"photo1.tga", "photo2.tga"}) {
    std::ifstream in(data / name, std::ios::binary);
    // A file that cannot be opened yields an empty vector here, so the failure surfaces in the
    // LoadTGA check.
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    std::vector<std::uint8_t> pixels(3 * kWidth * kHeight);
    std::vector<std::uint8_t> palette(flc::kPaletteBytes);
    flc::ImageInfo info;
    // All or nothing: one bad or wrongly sized photograph empties the whole result, so callers
    // need only test empty() and may then index with f % 2.
    if (flc::LoadTGA(file, pixels.data(), info, palette.data(), pixels.size()) !=
            flc::TgaResult::kOk ||
        info.width != kWidth || info.height != kHeight)
      return {};
    photos.push_back(std::move(pixels));
  }
  return photos;
}

// The photographs, or none with the benchmark marked as skipped.
std::vector<std::vector<std::uint8_t>> LoadPhotographsFor(benchmark::State& bench) {
  auto photos = LoadPhotographs();
  if (photos.empty()) bench.SkipWithError("data/photo1.tga or photo2.tga did not load");
  return photos;
}

// Smooth photographs, as valdor's frames are: neighbouring pixels mostly
// share a cell, unlike the noisy frames above.
void BM_ScanPhotographs100(benchmark::State& bench) {
  const auto photos = LoadPhotographsFor(bench);
  if (photos.empty()) return;
  for (auto _ : bench) {
    flc::ColourState state;
    for (int f = 0; f < kFrames; ++f)
      flc::ScanRGBImage(state, photos[f % 2].data(), kWidth, kHeight, 24);
    benchmark::DoNotOptimize(state.moments.weight.data());
  }
  bench.SetItemsProcessed(bench.iterations() * kFrames * kWidth * kHeight);
}
BENCHMARK(BM_ScanPhotographs100)->Unit(benchmark::kMillisecond);

// The photographs as paletted frames, as GIF frames come: a 3-3-2 palette
// whose entries are the centres of their ranges.
void BM_ScanPalettedPhotographs100(benchmark::State& bench) {
  const auto photos = LoadPhotographsFor(bench);
  if (photos.empty()) return;
  std::vector<std::uint8_t> palette(flc::kPaletteBytes);
  for (int k = 0; k < flc::kPaletteEntries; ++k) {
    palette[3 * k] = static_cast<std::uint8_t>((k >> 5) * 32 + 16);
    palette[3 * k + 1] = static_cast<std::uint8_t>((k >> 2 & 7) * 32 + 16);
    palette[3 * k + 2] = static_cast<std::uint8_t>((k & 3) * 64 + 32);
  }
  std::vector<std::vector<std::uint8_t>> indexed;
  for (const auto& photo : photos) {
    std::vector<std::uint8_t> frame(kWidth * kHeight);
    for (std::size_t i = 0; i < frame.size(); ++i)
      frame[i] = static_cast<std::uint8_t>((photo[3 * i] >> 5) << 5 | (photo[3 * i + 1] >> 5) << 2 |
                                           photo[3 * i + 2] >> 6);
    indexed.push_back(std::move(frame));
  }
  for (auto _ : bench) {
    flc::ColourState state;
    for (int f = 0; f < kFrames; ++f)
      flc::ScanPalettedImage(state, indexed[f % 2].data(), kWidth, kHeight, palette.data());
    benchmark::DoNotOptimize(state.moments.weight.data());
  }
  bench.SetItemsProcessed(bench.iterations() * kFrames * kWidth * kHeight);
}
BENCHMARK(BM_ScanPalettedPhotographs100)->Unit(benchmark::kMillisecond);

void BM_Quantize256(benchmark::State& bench) {
  flc::ColourState scanned;
  ScanAll(scanned);
  for (auto _ : bench) {
    bench.PauseTiming();
    flc::ColourState state;
    // Every iteration starts from the same scanned moments, copied while the clock is stopped, so
    // the 100-frame scan runs only once.
    state.moments = scanned.moments;
    bench.ResumeTiming();
    benchmark::DoNotOptimize(flc::QuantizeColors(state, 256));
    bench.PauseTiming();
    // The cell table is released by hand before the state leaves scope, again off the clock.
    flc::TrackedFree(state.cell_table);
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_Quantize256)->Unit(benchmark::kMillisecond);

// Fills a palette with pseudo-random bytes. The seed restarts at each call, so all callers get the
// same palette.
std::vector<std::uint8_t> SpreadPalette() {
  std::vector<std::uint8_t> rgb(flc::kPaletteBytes);
  std::uint32_t seed = 3;
  for (auto& b : rgb) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 23);
  }
  return rgb;
}

void BM_BuildInvRGBMap(benchmark::State& bench) {
  flc::ColourState state;
  const auto rgb = SpreadPalette();
  for (int i = 0; i < flc::kPaletteEntries; ++i) {
    state.palette.red[i] = rgb[3 * i];
    state.palette.green[i] = rgb[3 * i + 1];
    state.palette.blue[i] = rgb[3 * i + 2];
  }
  std::vector<std::uint32_t> distances(flc::kInverseMapCells);
  std::vector<std::uint8_t> map(flc::kInverseMapCells);
  for (auto _ : bench) {
    flc::BuildInvRGBMap(flc::kPaletteEntries, state.palette, flc::kInverseMapBits, distances.data(),
                        map.data(), static_cast<int>(bench.range(0)));
    benchmark::DoNotOptimize(map.data());
  }
}
// On one thread and on the eight a palette file's run takes at most.
BENCHMARK(BM_BuildInvRGBMap)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// A state holding both tables, built once for the remapping kernels.
struct Tables {
  flc::ColourState state;
  Tables() {
    // The order matters: quantizing needs the moments of the scan.
    ScanAll(state);
    flc::QuantizeColors(state, 256);
    // The temporary palette lives until the end of this statement, so its pointer is good only
    // during the call.
    flc::InvRGBMapFromBytes(state, SpreadPalette().data());
  }
};

Tables& SharedTables() {
  // Built at the first call, which the benchmarks make ahead of their timed loops; that also
  // builds Frames().
  static Tables tables;
  return tables;
}

// The kernel is a template argument, so one body times both RGB remappers; they must accept the
// same argument list.
template <auto Op>
void BM_RemapRGB(benchmark::State& bench) {
  const auto& state = SharedTables().state;
  std::vector<std::uint8_t> out(kWidth * kHeight);
  for (auto _ : bench) {
    Op(state, Frames()[0].data(), kWidth, kHeight, 24, out.data(), 1);
    benchmark::DoNotOptimize(out.data());
  }
  bench.SetItemsProcessed(bench.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_RemapRGB<flc::RemapRGBImage>)->Name("BM_RemapRGBImage");
BENCHMARK(BM_RemapRGB<flc::InvRemapRGBImage>)->Name("BM_InvRemapRGBImage");

void BM_RemapPalettedInPlace(benchmark::State& bench) {
  const auto& state = SharedTables().state;
  const auto palette = SpreadPalette();
  std::vector<std::uint8_t> frame(kWidth * kHeight);
  // 31 is odd, so any 256 consecutive pixels hold every index once; i = 9 gives 279, stored as 23.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 31);
  for (auto _ : bench) {
    // Source and destination are the same buffer, so each iteration remaps the previous one's
    // output, not the initial indices.
    flc::RemapPalettedImage(state, frame.data(), kWidth, kHeight, palette.data(), frame.data());
    benchmark::DoNotOptimize(frame.data());
  }
  bench.SetItemsProcessed(bench.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_RemapPalettedInPlace);

}  // namespace

// Grouping a photograph's pixels for 8 scanning threads, as a frame worker
// does before the scans of a sampling pass (-z100 samples every frame).
void BM_GroupForScans(benchmark::State& bench) {
  const auto photos = LoadPhotographsFor(bench);
  if (photos.empty()) return;
  constexpr int kParts = 8;
  for (auto _ : bench) {
    const flc::GroupedPixels grouped =
        flc::GroupForScans(photos[0].data(), static_cast<std::size_t>(kWidth * kHeight), kParts);
    benchmark::DoNotOptimize(grouped.bytes.get());
  }
  bench.SetItemsProcessed(bench.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_GroupForScans)->Unit(benchmark::kMicrosecond);

// What the scanning threads of a sampling pass see: each part of the
// photographs grouped for 8 threads, scanned in turn on one thread.  Within a
// part, neighbours of one cell come in short runs, unlike a whole picture.
void BM_ScanGroupedPhotographs100(benchmark::State& bench) {
  const auto photos = LoadPhotographsFor(bench);
  if (photos.empty()) return;
  constexpr int kParts = 8;
  std::vector<flc::GroupedPixels> grouped;
  for (const auto& photo : photos)
    grouped.push_back(
        flc::GroupForScans(photo.data(), static_cast<std::size_t>(kWidth * kHeight), kParts));
  for (auto _ : bench) {
    flc::ColourState state;
    for (int f = 0; f < kFrames; ++f)
      for (std::size_t p = 0; p < grouped[f % 2].partCount(); ++p) {
        const std::span<const std::uint8_t> part = grouped[f % 2].part(p);
        flc::ScanRGBImage(state, part.data(), static_cast<int>(part.size() / 3), 1, 24);
      }
    benchmark::DoNotOptimize(state.moments.weight.data());
  }
  bench.SetItemsProcessed(bench.iterations() * kFrames * kWidth * kHeight);
}
BENCHMARK(BM_ScanGroupedPhotographs100)->Unit(benchmark::kMillisecond);

// framlet's build: composing a background into 320 × 200 frames, and whole
// builds of 320 × 200 true-colour frames (sampling pass, quantizing, the
// writing pass, the FLC) run in process on files in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framlet/app/input_list.h"
#include "framlet/app/pipeline.h"
#include "framlet/app/run_settings.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

void BM_CompositeBackground(benchmark::State& state) {
  // One palette index a pixel, 64,000 bytes each.
  std::vector<std::uint8_t> frame(kWidth * kHeight), background(kWidth * kHeight);
  flc::Palette palette;
  // A grey ramp: index i is the colour (i, i, i), so an index is also its brightness.
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    palette.entries[static_cast<std::size_t>(i)] = {level, level, level};
  }
  for (std::size_t i = 0; i < frame.size(); ++i) {
    // Both factors are odd, so each buffer runs through all 256 indices every 256 pixels, in a
    // different order: at i = 37 the background holds 259 - 256 = 3 and the frame 481 - 256 = 225.
    background[i] = static_cast<std::uint8_t>(i * 7);
    frame[i] = static_cast<std::uint8_t>(i * 13);
  }
  const flc::BackgroundThresholds thresholds{40, 40, 40};
  for (auto _ : state) {
    flc::CompositeBackground(frame.data(), kWidth, kHeight, background.data(), kWidth, kHeight,
                             palette, thresholds);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CompositeBackground);

// A 24-bit TGA whose picture moves a little from frame to frame.
void writeFrame(const std::string& path, int width, int height, int k) {
  // Fields not set below stay 0: no image ID, no colour map, origin at 0.
  std::vector<std::uint8_t> out(18, 0);  // the header
  out[2] = 2;                            // uncompressed true colour
  // Sizes are stored low byte first: 1280 (0x500) becomes 0x00, 0x05.
  out[12] = static_cast<std::uint8_t>(width & 0xFF);
  out[13] = static_cast<std::uint8_t>(width >> 8);
  out[14] = static_cast<std::uint8_t>(height & 0xFF);
  out[15] = static_cast<std::uint8_t>(height >> 8);
  out[16] = 24;    // bits a pixel
  out[17] = 0x20;  // top row first
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // TGA stores blue, green, red. Blue slides one pixel left with each k, green stays the same
      // in every frame, and a red value steps up once in 16 frames. The casts let large values
      // wrap.
      out.push_back(static_cast<std::uint8_t>((x + k) * 3));
      out.push_back(static_cast<std::uint8_t>(y + x / 4));
      out.push_back(static_cast<std::uint8_t>((x * y + k) >> 4));
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
}

// Whole builds: frames, width, height, threads (0: one per hardware
// thread), sample percentage.
void BM_BuildTrueColourFrames(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const int width = static_cast<int>(state.range(1));
  const int height = static_cast<int>(state.range(2));
  const auto dir = std::filesystem::temp_directory_path() / "bench_pipeline_frames";
  std::filesystem::create_directories(dir);
  std::vector<std::string> names;
  for (int k = 0; k < frames; ++k) {
    // Full paths in frame order; they go straight into input_files below, without any name
    // expansion.
    names.push_back((dir / ("f" + std::to_string(k) + ".tga")).string());
    writeFrame(names.back(), width, height, k);
  }
  for (auto _ : state) {
    // Settings, inputs and state are made anew for each build, so none starts from what another
    // left in them. Copying the names is therefore part of the measured time, while writing the
    // frames above is not.
    flc::RunSettings settings;
    settings.quiet = true;
    settings.output_name = (dir / "anim.flc").string();
    settings.colors = 256;
    settings.delay = 60;
    settings.sample_palettes = static_cast<int>(state.range(4));
    flc::InputList inputs;
    inputs.input_files = names;
    auto build = std::make_unique<flc::PipelineState>();
    // Has to be set before RunBuild is given the state.
    build->worker_threads = static_cast<int>(state.range(3));
    benchmark::DoNotOptimize(flc::RunBuild(*build, settings, inputs));
  }
  // Items are frames, not pixels: a 1280 × 720 frame has 14.4 times the pixels of a 320 × 200 one,
  // so compare rates only between rows of equal size.
  state.SetItemsProcessed(state.iterations() * frames);
  // Takes the frames and anim.flc together, once the last build is done.
  std::filesystem::remove_all(dir);
}
// Rows come in pairs that differ only in threads, 1 against 0, so each pair shows the gain from
// working side by side.
BENCHMARK(BM_BuildTrueColourFrames)
    ->ArgNames({"frames", "width", "height", "threads", "sampled"})
    ->Args({100, 320, 200, 1, 10})
    ->Args({100, 320, 200, 0, 10})
    ->Args({100, 320, 200, 1, 100})
    ->Args({100, 320, 200, 0, 100})
    ->Args({20, 1280, 720, 1, 10})
    ->Args({20, 1280, 720, 0, 10})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// framlet's build: composing a background into 320 × 200 frames, and whole
// builds of 320 × 200 true-colour frames (sampling pass, quantizing, the
// writing pass, the FLC) run in process on files in a temporary folder.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "flcbuild/front/input_list.h"
#include "flcbuild/front/pipeline.h"
#include "flcbuild/front/run_settings.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

void BM_CompositeBackground(benchmark::State& state) {
  std::vector<std::uint8_t> frame(kWidth * kHeight), background(kWidth * kHeight);
  flc::Palette palette;
  for (int i = 0; i < 256; ++i) {
    const auto level = static_cast<std::uint8_t>(i);
    palette.entries[static_cast<std::size_t>(i)] = {level, level, level};
  }
  for (std::size_t i = 0; i < frame.size(); ++i) {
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
void writeFrame(const std::string& path, int k) {
  std::vector<std::uint8_t> out = {
      0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, kWidth & 0xFF, kWidth >> 8, kHeight, 0, 24, 0x20};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      out.push_back(static_cast<std::uint8_t>((x + k) * 3));
      out.push_back(static_cast<std::uint8_t>(y + x / 4));
      out.push_back(static_cast<std::uint8_t>((x * y + k) >> 4));
    }
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(out.data(), 1, out.size(), file);
  std::fclose(file);
}

void BM_BuildTrueColourFrames(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / "bench_pipeline_frames";
  std::filesystem::create_directories(dir);
  std::vector<std::string> names;
  for (int k = 0; k < frames; ++k) {
    names.push_back((dir / ("f" + std::to_string(k) + ".tga")).string());
    writeFrame(names.back(), k);
  }
  for (auto _ : state) {
    flc::RunSettings settings;
    settings.quiet = true;
    settings.output_flc = (dir / "anim.flc").string();
    settings.colors = 256;
    settings.delay = 60;
    settings.sample_palettes = 10;
    flc::InputList inputs;
    inputs.input_files = names;
    benchmark::DoNotOptimize(flc::RunBuild(settings, inputs));
  }
  state.SetItemsProcessed(state.iterations() * frames);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BuildTrueColourFrames)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace

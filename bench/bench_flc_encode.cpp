// FLC encoding of 100 frames of 320 x 200: the first as BYTE_RUN, the rest
// (ring included) as DELTA_FLC.  Two kinds of change: a morph, where a wave
// of small colour steps crosses most of the picture each frame, and a small
// sprite moving over a still background.  Plus the whole writer to a file,
// and the same frames as GIF images (the changed rectangles, LZW coded).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "framlet/writers/flc_writer.h"
#include "framlet/writers/gif_writer.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kFrames = 100;

using Frame = std::vector<std::uint8_t>;

std::vector<Frame> morphFrames() {
  std::mt19937 random(1);
  std::vector<Frame> frames;
  for (int f = 0; f < kFrames; ++f) {
    Frame frame(kWidth * kHeight);
    const double t = f / double(kFrames - 1);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // Two "photographs" (smooth shading with a little grain), dissolved.
        const double a = 100 + 60 * std::sin(x * 0.03) * std::cos(y * 0.05);
        const double b = 120 + 70 * std::cos(x * 0.02 + y * 0.04);
        const int grain = static_cast<int>(random() % 3);
        frame[y * kWidth + x] = static_cast<std::uint8_t>(a * (1 - t) + b * t + grain);
      }
    }
    frames.push_back(std::move(frame));
  }
  frames.push_back(frames.front());  // ring
  return frames;
}

std::vector<Frame> spriteFrames() {
  Frame background(kWidth * kHeight);
  for (int k = 0; k < kWidth * kHeight; ++k)
    background[k] = static_cast<std::uint8_t>((k / kWidth) / 4 + (k % kWidth) / 40);
  std::vector<Frame> frames;
  for (int f = 0; f < kFrames; ++f) {
    Frame frame = background;
    const int x0 = (f * 3) % (kWidth - 40), y0 = (f * 2) % (kHeight - 40);
    for (int y = y0; y < y0 + 40; ++y) {
      for (int x = x0; x < x0 + 40; ++x)
        frame[y * kWidth + x] = static_cast<std::uint8_t>(200 + (x ^ y) % 8);
    }
    frames.push_back(std::move(frame));
  }
  frames.push_back(frames.front());
  return frames;
}

void encodeAll(benchmark::State& state, const std::vector<Frame>& frames) {
  std::vector<std::uint8_t> buffer(flc::FlcEncoderBufferSize(kWidth, kHeight));
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = flc::EncodeByteRun(frames[0].data(), kWidth, kHeight, buffer.data());
    for (std::size_t f = 1; f < frames.size(); ++f) {
      bytes += flc::EncodeDeltaFlc(frames[f].data(), frames[f - 1].data(), kWidth, kHeight,
                                   buffer.data());
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["encoded_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}

void BM_EncodeMorph(benchmark::State& state) {
  static const std::vector<Frame> frames = morphFrames();
  encodeAll(state, frames);
}
BENCHMARK(BM_EncodeMorph)->Unit(benchmark::kMillisecond);

// The first frame alone, BYTE_RUN coded: a morph picture, grain and all.
void BM_EncodeByteRunMorph(benchmark::State& state) {
  static const std::vector<Frame> frames = morphFrames();
  std::vector<std::uint8_t> buffer(flc::FlcEncoderBufferSize(kWidth, kHeight));
  for (auto _ : state) {
    benchmark::DoNotOptimize(flc::EncodeByteRun(frames[0].data(), kWidth, kHeight, buffer.data()));
  }
}
BENCHMARK(BM_EncodeByteRunMorph)->Unit(benchmark::kMicrosecond);

void BM_EncodeSprite(benchmark::State& state) {
  static const std::vector<Frame> frames = spriteFrames();
  encodeAll(state, frames);
}
BENCHMARK(BM_EncodeSprite)->Unit(benchmark::kMillisecond);

// The GIF writer's work per frame: the changed rectangle, then its LZW data.
void encodeAllGif(benchmark::State& state, const std::vector<Frame>& frames) {
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    flc::EncodeGifImageData(frames[0].data(), kWidth, {0, 0, kWidth, kHeight}, out);
    for (std::size_t f = 1; f + 1 < frames.size(); ++f) {
      const flc::GifRect rect =
          flc::ChangedRectangle(frames[f].data(), frames[f - 1].data(), kWidth, kHeight);
      flc::EncodeGifImageData(frames[f].data(), kWidth, rect, out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["encoded_bytes"] = static_cast<double>(out.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size() - 1));
}

void BM_EncodeGifMorph(benchmark::State& state) {
  static const std::vector<Frame> frames = morphFrames();
  encodeAllGif(state, frames);
}
BENCHMARK(BM_EncodeGifMorph)->Unit(benchmark::kMillisecond);

void BM_EncodeGifSprite(benchmark::State& state) {
  static const std::vector<Frame> frames = spriteFrames();
  encodeAllGif(state, frames);
}
BENCHMARK(BM_EncodeGifSprite)->Unit(benchmark::kMillisecond);

void BM_WriteFlcFileMorph(benchmark::State& state) {
  static const std::vector<Frame> frames = morphFrames();
  flc::Palette palette;
  std::fill_n(palette.bytes(), flc::kPaletteBytes, 128);
  std::vector<std::uint8_t> buffer(flc::FlcEncoderBufferSize(kWidth, kHeight));
  const flc::AnimationHeader header{"/tmp/bench-flc-" + std::to_string(::getpid()) + ".flc", kWidth,
                                    kHeight, 60};
  for (auto _ : state) {
    flc::FlcWriter writer;
    flc::StartFlc(writer, header);
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const flc::FrameSource frame{frames[f].data(), f ? frames[f - 1].data() : nullptr,
                                      kWidth,           kHeight,
                                      &palette,         static_cast<int>(f + 1),
                                      buffer.data(),    buffer.size()};
      flc::WriteFlcFrame(writer, frame);
    }
    flc::FinishFlc(writer, kFrames);
  }
  ::unlink(header.name.c_str());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_WriteFlcFileMorph)->Unit(benchmark::kMillisecond);

}  // namespace

// One HD frame's delta against the frame before: the encoder's share of an
// HD job, where the frames ahead leave the build's own thread.
void BM_EncodeDeltaHd(benchmark::State& state) {
  constexpr int kHdWidth = 1280;
  constexpr int kHdHeight = 720;
  std::mt19937 random(3);
  Frame before(kHdWidth * kHdHeight), after(kHdWidth * kHdHeight);
  for (int k = 0; k < kHdWidth * kHdHeight; ++k) {
    before[k] = static_cast<std::uint8_t>((k % kHdWidth) / 5 + random() % 2);
    after[k] = static_cast<std::uint8_t>(before[k] + (random() % 4 == 0));
  }
  std::vector<std::uint8_t> buffer(flc::FlcEncoderBufferSize(kHdWidth, kHdHeight));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        flc::EncodeDeltaFlc(after.data(), before.data(), kHdWidth, kHdHeight, buffer.data()));
  }
}
BENCHMARK(BM_EncodeDeltaHd)->Unit(benchmark::kMicrosecond);

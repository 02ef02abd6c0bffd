// Photographs into a run: decoding a phone-sized JPEG and PNG (made by
// libjpeg's cjpeg and ImageMagick when the benchmark starts), covering a
// 1920 × 1080 frame from a 4000 × 3000 picture, and the 320 × 200 copy the
// editing screen shows.  Mpixel/s is items_per_second / 1e6 of the source.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "valdor/engine/image_resample.h"
#include "valdor/engine/jpeg_photo.h"
#include "valdor/engine/photo_input.h"
#include "valdor/engine/png_photo.h"

namespace {

// These two sizes feed the generated pixels, the PPM header and the items counted, so they stay in
// step when changed. The picture holds 4000 × 3000 × 3 = 36,000,000 bytes.
constexpr int kPhoneWidth = 4000;
constexpr int kPhoneHeight = 3000;
constexpr std::uint64_t kBudget = std::uint64_t{1} << 30;

morph::RgbImage phonePhoto() {
  morph::RgbImage image{kPhoneWidth, kPhoneHeight, {}};
  image.rgb.resize(static_cast<std::size_t>(kPhoneWidth) * kPhoneHeight * 3);
  std::size_t i = 0;
  for (int y = 0; y < kPhoneHeight; ++y) {
    for (int x = 0; x < kPhoneWidth; ++x) {
      // Red rises from left to right and green from top to bottom. The division keeps both within
      // a byte: at x = 3999, 3999 * 255 / 4000 gives 254.
      image.rgb[i++] = static_cast<std::uint8_t>(x * 255 / kPhoneWidth);
      image.rgb[i++] = static_cast<std::uint8_t>(y * 255 / kPhoneHeight);
      // Blue adds fine detail to the two smooth ramps, in blocks 7 pixels wide and 5 high: x = 14,
      // y = 5 gives 2 ^ 1 = 3. The XOR can pass 255, hence the mask.
      image.rgb[i++] = static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) & 0xFF);
    }
  }
  return image;
}

// The phone photograph encoded by `command` (reading photo.ppm, writing
// `name`) in a folder of its own; empty when the tool is missing.
struct BenchFolder {
  // Empty when mkdtemp failed, and then the destructor removes nothing. Don't copy a filled
  // BenchFolder: the copy's destructor would delete the folder while the other still uses it.
  std::string path;
  ~BenchFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

// The static folder is made on the first call, so later calls reuse the same photo.ppm, and it is
// removed at program exit. An empty result stands for any failure: no folder, a command that ends
// with an error, an output that can't be opened or a short read.
std::vector<std::uint8_t> encoded(const std::string& command, const std::string& name) {
  static const BenchFolder bench{[] {
    char pattern[] = "/tmp/bench-photo-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern has to be a writable array, not a
    // string literal.
    if (!::mkdtemp(pattern)) return std::string();
    const std::string made = pattern;
    const morph::RgbImage photo = phonePhoto();
    std::FILE* ppm = std::fopen((made + "/photo.ppm").c_str(), "wb");
    if (ppm) {
      // A binary PPM is this text header followed by raw RGB triples, top row first, which is just
      // how image.rgb is laid out.
      std::fprintf(ppm, "P6\n%d %d\n255\n", kPhoneWidth, kPhoneHeight);
      std::fwrite(photo.rgb.data(), 1, photo.rgb.size(), ppm);
      std::fclose(ppm);
    }
    return made;
  }()};
  const std::string& folder = bench.path;
  if (folder.empty()) return {};
  const std::string path = folder + "/" + name;
  // The cd lets commands name their files relative to the folder; && makes a failed cd count as a
  // failure too.
  if (std::system(("cd " + folder + " && " + command + " 2>/dev/null").c_str()) != 0) return {};
  std::vector<std::uint8_t> bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fseek(file, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) bytes.clear();
    std::fclose(file);
  }
  return bytes;
}

void BM_DecodePhoneJpeg(benchmark::State& state) {
  const auto bytes = encoded("cjpeg -quality 90 photo.ppm > photo.jpg", "photo.jpg");
  if (bytes.empty()) return state.SkipWithError("cjpeg is missing");
  for (auto _ : state) {
    // A new image at every iteration, so no decode can reuse the buffer of the one before.
    morph::RgbImage image;
    morph::decodeJpeg(bytes, kBudget, image);
    benchmark::DoNotOptimize(image.rgb.data());
  }
  // The iteration count is 64 bits wide and comes first, so the whole product is too; 179
  // iterations already pass the 32-bit limit.
  state.SetItemsProcessed(state.iterations() * kPhoneWidth * kPhoneHeight);
}
BENCHMARK(BM_DecodePhoneJpeg)->Unit(benchmark::kMillisecond);

void BM_DecodePhonePng(benchmark::State& state) {
  const auto bytes = encoded("convert photo.ppm png24:photo.png", "photo.png");
  if (bytes.empty()) return state.SkipWithError("ImageMagick is missing");
  for (auto _ : state) {
    morph::RgbImage image;
    morph::decodePng(bytes, kBudget, image);
    benchmark::DoNotOptimize(image.rgb.data());
  }
  state.SetItemsProcessed(state.iterations() * kPhoneWidth * kPhoneHeight);
}
BENCHMARK(BM_DecodePhonePng)->Unit(benchmark::kMillisecond);

void BM_CoverPhoneTo1080p(benchmark::State& state) {
  const morph::RgbImage photo = phonePhoto();
  for (auto _ : state) benchmark::DoNotOptimize(morph::coverCrop(photo, 1920, 1080).rgb.data());
  state.SetItemsProcessed(state.iterations() * kPhoneWidth * kPhoneHeight);
}
BENCHMARK(BM_CoverPhoneTo1080p)->Unit(benchmark::kMillisecond);

void BM_EditingCopyOf1080p(benchmark::State& state) {
  // Cropped once before the loop, so only the reduction to 320 × 200 is timed.
  const morph::RgbImage frame = morph::coverCrop(phonePhoto(), 1920, 1080);
  for (auto _ : state) benchmark::DoNotOptimize(morph::resampleWhole(frame, 320, 200).rgb.data());
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_EditingCopyOf1080p)->Unit(benchmark::kMillisecond);

}  // namespace

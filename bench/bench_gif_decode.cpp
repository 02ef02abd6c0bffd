// LZW decoding of a large 256-colour GIF, side by side with giflib.  The
// GIF is written at start-up by a plain LZW encoder, so the benchmark needs
// no file.  giflib is a benchmark-only peer: its header decides whether the
// comparison is compiled, and the library is opened at run time, so the
// benchmark builds and runs (ours only) on a machine without it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framlet/imaging/gif_reader.h"
#include "tests/framlet/writers/flc_test_support.h"

#if __has_include(<gif_lib.h>)
#include <gif_lib.h>
#define BENCH_HAVE_GIFLIB 1
#endif

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

using Bytes = std::vector<std::uint8_t>;

// Photograph-like content: smooth gradients with a little noise (long and
// short strings), or mostly noise (short strings, the slow case).
Bytes makePixels(int noiseBits) {
  Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight);
  std::uint32_t seed = 2024;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & ((1u << noiseBits) - 1));
      const int base = (x / 23 + y / 17 + ((x / 200) ^ (y / 150)) * 16) & 0xFF;
      pixels[static_cast<std::size_t>(y) * kWidth + x] =
          static_cast<std::uint8_t>((base + noise) & 0xFF);
    }
  }
  return pixels;
}

// Code size 8, a clear code whenever the table is full, widths as a decoder
// follows them.
Bytes encodeGif(const Bytes& pixels) {
  constexpr int kClear = 256, kEnd = 257, kFirst = 258;
  std::vector<std::int16_t> table(4096 * 256, -1);
  Bytes data;
  std::uint32_t pending = 0;
  int pendingBits = 0;
  int emitted = 0;  // codes since the last clear
  int nextCode = kFirst;
  const auto width = [&] {
    const int decoderNext = kFirst + (emitted > 0 ? emitted - 1 : 0);
    int bits = 0;
    while ((1 << bits) <= decoderNext) ++bits;
    return bits < 12 ? bits : 12;
  };
  const auto put = [&](int code) {
    pending |= static_cast<std::uint32_t>(code) << pendingBits;
    pendingBits += width();
    ++emitted;
    while (pendingBits >= 8) {
      data.push_back(static_cast<std::uint8_t>(pending));
      pending >>= 8;
      pendingBits -= 8;
    }
  };
  const auto clear = [&] {
    put(kClear);
    emitted = 0;
    nextCode = kFirst;
    std::fill(table.begin(), table.end(), -1);
  };
  clear();
  int prefix = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const int c = pixels[i];
    const std::int16_t found = table[static_cast<std::size_t>(prefix) * 256 + c];
    if (found >= 0) {
      prefix = found;
      continue;
    }
    put(prefix);
    table[static_cast<std::size_t>(prefix) * 256 + c] = static_cast<std::int16_t>(nextCode++);
    if (nextCode == 4096) clear();
    prefix = c;
  }
  put(prefix);
  put(kEnd);
  if (pendingBits > 0) data.push_back(static_cast<std::uint8_t>(pending));

  Bytes gif = {'G',          'I',  'F', '8', '9', 'a', kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF,
               kHeight >> 8, 0xF7, 0,   0};
  for (int i = 0; i < 256; ++i)
    gif.insert(gif.end(), {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i * 3)});
  gif.insert(gif.end(),
             {0x2C, 0, 0, 0, 0, kWidth & 0xFF, kWidth >> 8, kHeight & 0xFF, kHeight >> 8, 0, 8});
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    gif.push_back(static_cast<std::uint8_t>(n));
    gif.insert(gif.end(), data.begin() + at, data.begin() + at + n);
  }
  gif.push_back(0);
  gif.push_back(0x3B);
  return gif;
}

// The files made at start-up, removed again when the benchmark ends.
struct BenchFiles {
  ~BenchFiles() {
    for (const auto& path : paths) {
      if (!path.empty()) std::remove(path.c_str());
    }
  }
  std::string paths[8];
};

const std::string& gifPath(int noiseBits) {
  static BenchFiles files;
  std::string& path = files.paths[noiseBits];
  if (path.empty()) {
    path =
        "/tmp/bench-gif-" + std::to_string(::getpid()) + "-" + std::to_string(noiseBits) + ".gif";
    const Bytes gif = encodeGif(makePixels(noiseBits));
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(gif.data(), 1, gif.size(), f);
    std::fclose(f);
  }
  return path;
}

void BM_LoadGIF(benchmark::State& state) {
  const std::string& path = gifPath(static_cast<int>(state.range(0)));
  Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight);
  std::uint8_t palette[768];
  for (auto _ : state) {
    // A visit reads the file once, then decodes from its bytes.
    const Bytes bytes = flc_test::fileBytes(path);
    flc::ImageInfo info;
    if (flc::LoadGIF(bytes, pixels.data(), info, palette, pixels.size()) != flc::GifResult::kOk) {
      state.SkipWithError("LoadGIF failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_LoadGIF)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef BENCH_HAVE_GIFLIB
// giflib opened at run time: no link flag needed for the peer.
struct Giflib {
  decltype(&DGifOpenFileName) open = nullptr;
  decltype(&DGifGetRecordType) recordType = nullptr;
  decltype(&DGifGetImageDesc) imageDesc = nullptr;
  decltype(&DGifGetLine) getLine = nullptr;
  decltype(&DGifGetExtension) getExtension = nullptr;
  decltype(&DGifGetExtensionNext) extensionNext = nullptr;
  decltype(&DGifCloseFile) close = nullptr;
  bool loaded = false;
};

const Giflib& giflib() {
  static Giflib lib = [] {
    Giflib g;
    void* handle = ::dlopen("libgif.so.7", RTLD_NOW);
    if (!handle) handle = ::dlopen("libgif.so", RTLD_NOW);
    if (!handle) return g;
    g.open = reinterpret_cast<decltype(g.open)>(::dlsym(handle, "DGifOpenFileName"));
    g.recordType = reinterpret_cast<decltype(g.recordType)>(::dlsym(handle, "DGifGetRecordType"));
    g.imageDesc = reinterpret_cast<decltype(g.imageDesc)>(::dlsym(handle, "DGifGetImageDesc"));
    g.getLine = reinterpret_cast<decltype(g.getLine)>(::dlsym(handle, "DGifGetLine"));
    g.getExtension =
        reinterpret_cast<decltype(g.getExtension)>(::dlsym(handle, "DGifGetExtension"));
    g.extensionNext =
        reinterpret_cast<decltype(g.extensionNext)>(::dlsym(handle, "DGifGetExtensionNext"));
    g.close = reinterpret_cast<decltype(g.close)>(::dlsym(handle, "DGifCloseFile"));
    g.loaded = g.open && g.recordType && g.imageDesc && g.getLine && g.close;
    return g;
  }();
  return lib;
}

// The same work as LoadGIF: open, find the first image, decode it whole.
void BM_Giflib(benchmark::State& state) {
  const Giflib& lib = giflib();
  if (!lib.loaded) {
    state.SkipWithError("libgif not found at run time");
    return;
  }
  const std::string& path = gifPath(static_cast<int>(state.range(0)));
  Bytes pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    int error = 0;
    GifFileType* gif = lib.open(path.c_str(), &error);
    GifRecordType type;
    bool ok = gif != nullptr;
    while (ok && lib.recordType(gif, &type) == GIF_OK && type != IMAGE_DESC_RECORD_TYPE)
      ok = type != TERMINATE_RECORD_TYPE;
    ok = ok && lib.imageDesc(gif) == GIF_OK &&
         lib.getLine(gif, pixels.data(), kWidth * kHeight) == GIF_OK;
    if (gif) lib.close(gif, &error);
    if (!ok) {
      state.SkipWithError("giflib failed");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_Giflib)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

#include "flcbuild/imaging/remap.h"

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

#include "flcbuild/imaging/inverse_map.h"

namespace flc {

namespace {

// The cell table's index split per channel: the +1 border offsets and the
// multiplications become three table reads (measured faster than the
// arithmetic).  The inverse map's index is shifts only and stays computed.
struct CellOffsets {
  int red[256], green[256], blue[256];
};

CellOffsets makeCellOffsets() {
  CellOffsets o{};
  for (int v = 0; v < 256; ++v) {
    o.red[v] = ((v >> kCellShift) + 1) * kCellPlane;
    o.green[v] = ((v >> kCellShift) + 1) * kCellSide;
    o.blue[v] = (v >> kCellShift) + 1;
  }
  return o;
}

const CellOffsets kCellOffsets = makeCellOffsets();

struct CellTableLookup {
  const std::uint8_t* table;
  std::uint8_t operator()(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    return table[kCellOffsets.red[r] + kCellOffsets.green[g] + kCellOffsets.blue[b]];
  }
};

struct InverseMapLookup {
  const std::uint8_t* map;
  std::uint8_t operator()(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    return InvRGBLookup(r, g, b, map, kInverseMapBits);
  }
};

// Reads pixel i's three bytes before writing out[i]; since i <= stride * i,
// no source byte still to be read is ever overwritten.
template <typename Lookup>
void remapPixels(Lookup lookup, const std::uint8_t* pixels, std::size_t stride, std::size_t count,
                 std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i, pixels += stride) {
    const std::uint8_t red = pixels[0], green = pixels[1], blue = pixels[2];
    out[i] = lookup(red, green, blue);
  }
}

// Below this many pixels a band is not worth a thread's start.
constexpr std::size_t kPixelsPerThread = 128 * 1024;

// Equal bands of whole pixels, the last on the calling thread; every thread
// reads its own pixels and writes its own band of `out` only.
template <typename Lookup>
void remapTrueColour(Lookup lookup, const std::uint8_t* pixels, int width, int height, int depth,
                     std::uint8_t* out, int threads) {
  if (depth < 24) return;
  const std::size_t stride = depth >= 32 ? 4 : 3;
  const std::size_t count = ImagePixelCount(width, height);
  const std::size_t bands = std::clamp<std::size_t>(count / kPixelsPerThread, 1,
                                                    static_cast<std::size_t>(std::max(threads, 1)));
  const std::size_t band = (count + bands - 1) / bands;
  std::vector<std::thread> helpers;
  helpers.reserve(bands - 1);
  std::size_t first = 0;
  for (; first + band < count; first += band) {
    try {
      helpers.emplace_back(remapPixels<Lookup>, lookup, pixels + first * stride, stride, band,
                           out + first);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the calling thread does the rest
    }
  }
  remapPixels(lookup, pixels + first * stride, stride, count - first, out + first);
  for (std::thread& helper : helpers) helper.join();
}

// All 256 palette entries are looked up once; each pixel is then one read.
template <typename Lookup>
void remapIndexed(Lookup lookup, const std::uint8_t* pixels, int width, int height,
                  const std::uint8_t* palette, std::uint8_t* out) {
  std::uint8_t result[kPaletteEntries];
  for (int i = 0; i < kPaletteEntries; ++i)
    result[i] = lookup(palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
  const std::size_t count = ImagePixelCount(width, height);
  for (std::size_t i = 0; i < count; ++i) out[i] = result[pixels[i]];
}

}  // namespace

void RemapRGBImage(const ColourState& state, const std::uint8_t* pixels, int width, int height,
                   int depth, std::uint8_t* out, int threads) {
  remapTrueColour(CellTableLookup{state.cell_table}, pixels, width, height, depth, out, threads);
}

void RemapPalettedImage(const ColourState& state, const std::uint8_t* pixels, int width, int height,
                        const std::uint8_t* palette, std::uint8_t* out) {
  remapIndexed(CellTableLookup{state.cell_table}, pixels, width, height, palette, out);
}

void InvRemapRGBImage(const ColourState& state, const std::uint8_t* pixels, int width, int height,
                      int depth, std::uint8_t* out, int threads) {
  remapTrueColour(InverseMapLookup{state.inverse_map}, pixels, width, height, depth, out, threads);
}

void InvRemapPalettedImage(const ColourState& state, const std::uint8_t* pixels, int width,
                           int height, const std::uint8_t* palette, std::uint8_t* out) {
  remapIndexed(InverseMapLookup{state.inverse_map}, pixels, width, height, palette, out);
}

}  // namespace flc

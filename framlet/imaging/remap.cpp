#include "framlet/imaging/remap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "framlet/imaging/cpu_features.h"
#include "framlet/imaging/inverse_map.h"
#include "platform/parallel_bands.h"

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

#if defined(__x86_64__)
// For each channel and each of the three 16-byte loads of 16 R, G, B
// pixels: where in the load each pixel's byte of that channel is, or 0x80
// (a zero) when it is in another load.
constexpr std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> kChannelShuffles = [] {
  std::array<std::array<std::array<std::uint8_t, 16>, 3>, 3> masks{};
  for (int channel = 0; channel < 3; ++channel)
    for (int load = 0; load < 3; ++load)
      for (int pixel = 0; pixel < 16; ++pixel) {
        const int at = 3 * pixel + channel;
        masks[channel][load][pixel] = at / 16 == load ? static_cast<std::uint8_t>(at % 16) : 0x80;
      }
  return masks;
}();

__attribute__((target("ssse3"))) __m128i channelOf(const __m128i loads[3], int channel) {
  __m128i bytes = _mm_setzero_si128();
  for (int load = 0; load < 3; ++load) {
    const __m128i mask =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(kChannelShuffles[channel][load].data()));
    bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(loads[load], mask));
  }
  // The 5-bit cell coordinate of every byte.
  return _mm_and_si128(_mm_srli_epi16(bytes, kCellShift), _mm_set1_epi8(0x1F));
}

// Cell-table remap of 16 packed R, G, B pixels at a time: the cell indices
// are computed side by side, then looked up one by one.  Returns how many
// pixels it did; the 48 bytes of a block are read before its 16 indices are
// written, so it may work in place as the plain loop does.
__attribute__((target("ssse3"))) std::size_t remapCellsShuffled(const std::uint8_t* table,
                                                                const std::uint8_t* pixels,
                                                                std::size_t count,
                                                                std::uint8_t* out) {
  constexpr int kBorders = kCellPlane + kCellSide + 1;  // the +1 of each coordinate
  const __m128i zero = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 16 <= count; i += 16, pixels += 48) {
    const __m128i loads[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16)),
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 32))};
    const __m128i red = channelOf(loads, 0), green = channelOf(loads, 1),
                  blue = channelOf(loads, 2);
    alignas(16) std::uint16_t cells[16];
    for (int half = 0; half < 2; ++half) {
      const auto widen = [&](__m128i v) {
        return half == 0 ? _mm_unpacklo_epi8(v, zero) : _mm_unpackhi_epi8(v, zero);
      };
      // At most 31 * 1089 + 31 * 33 + 31 + 1123 = 35936: in 16 bits.
      const __m128i index =
          _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(widen(red), _mm_set1_epi16(kCellPlane)),
                                      _mm_mullo_epi16(widen(green), _mm_set1_epi16(kCellSide))),
                        _mm_add_epi16(widen(blue), _mm_set1_epi16(kBorders)));
      _mm_store_si128(reinterpret_cast<__m128i*>(cells + 8 * half), index);
    }
    for (int k = 0; k < 16; ++k) out[i + static_cast<std::size_t>(k)] = table[cells[k]];
  }
  return i;
}
#endif

// Reads pixel i's three bytes before writing out[i]; since i <= stride * i,
// no source byte still to be read is ever overwritten.
template <typename Lookup>
void remapPixels(Lookup lookup, const std::uint8_t* pixels, std::size_t stride, std::size_t count,
                 std::uint8_t* out) {
#if defined(__x86_64__)
  if constexpr (std::is_same_v<Lookup, CellTableLookup>) {
    if (stride == 3 && HasByteShuffle()) {
      const std::size_t done = remapCellsShuffled(lookup.table, pixels, count, out);
      pixels += 3 * done;
      out += done;
      count -= done;
    }
  }
#endif
  for (std::size_t i = 0; i < count; ++i, pixels += stride) {
    const std::uint8_t red = pixels[0], green = pixels[1], blue = pixels[2];
    out[i] = lookup(red, green, blue);
  }
}

// Below this many pixels a band is not worth a thread's start.
constexpr std::size_t kPixelsPerThread = 128 * 1024;

// Equal bands of whole pixels; every thread reads its own pixels and
// writes its own band of `out` only.
template <typename Lookup>
void remapTrueColour(Lookup lookup, const std::uint8_t* pixels, int width, int height, int depth,
                     std::uint8_t* out, int threads) {
  if (depth < 24) return;
  const std::size_t stride = depth >= 32 ? 4 : 3;
  const std::size_t count = ImagePixelCount(width, height);
  const std::size_t bands = std::clamp<std::size_t>(count / kPixelsPerThread, 1,
                                                    static_cast<std::size_t>(std::max(threads, 1)));
  platform::runInBands(count, static_cast<int>(bands), [&](std::size_t first, std::size_t end) {
    remapPixels(lookup, pixels + first * stride, stride, end - first, out + first);
  });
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

#include "flcbuild/imaging/remap.h"

#include <cstddef>

#include "flcbuild/imaging/inverse_map.h"

namespace flc {

namespace {

// A lookup table split per channel: the index of a colour is the sum of
// three per-channel offsets, which keeps the per-pixel work to four reads.
struct ChannelOffsets {
  int red[256], green[256], blue[256];
};

ChannelOffsets CellTableOffsets() {
  ChannelOffsets o{};
  for (int v = 0; v < 256; ++v) {
    o.red[v] = ((v >> kCellShift) + 1) * kCellPlane;
    o.green[v] = ((v >> kCellShift) + 1) * kCellSide;
    o.blue[v] = (v >> kCellShift) + 1;
  }
  return o;
}

ChannelOffsets InverseMapOffsets() {
  constexpr int shift = 8 - kInverseMapBits;
  ChannelOffsets o{};
  for (int v = 0; v < 256; ++v) {
    o.red[v] = (v >> shift) << (2 * kInverseMapBits);
    o.green[v] = (v >> shift) << kInverseMapBits;
    o.blue[v] = v >> shift;
  }
  return o;
}

const ChannelOffsets kCellOffsets = CellTableOffsets();
const ChannelOffsets kMapOffsets = InverseMapOffsets();

std::size_t PixelCount(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

std::uint8_t Lookup(const ChannelOffsets& o, const std::uint8_t* table, std::uint8_t red,
                    std::uint8_t green, std::uint8_t blue) {
  return table[o.red[red] + o.green[green] + o.blue[blue]];
}

// Reads pixel i's three bytes before writing out[i]; since i <= stride * i,
// no source byte still to be read is ever overwritten.
void RemapTrueColour(const ChannelOffsets& o, const std::uint8_t* table,
                     const std::uint8_t* pixels, int width, int height, int depth,
                     std::uint8_t* out) {
  if (depth < 24) return;
  const std::size_t stride = depth >= 32 ? 4 : 3;
  const std::size_t count = PixelCount(width, height);
  for (std::size_t i = 0; i < count; ++i, pixels += stride) {
    const std::uint8_t red = pixels[0], green = pixels[1], blue = pixels[2];
    out[i] = Lookup(o, table, red, green, blue);
  }
}

// All 256 palette entries are looked up once; each pixel is then one read.
void RemapIndexed(const ChannelOffsets& o, const std::uint8_t* table, const std::uint8_t* pixels,
                  int width, int height, const std::uint8_t* palette, std::uint8_t* out) {
  std::uint8_t result[kPaletteEntries];
  for (int i = 0; i < kPaletteEntries; ++i)
    result[i] = Lookup(o, table, palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]);
  const std::size_t count = PixelCount(width, height);
  for (std::size_t i = 0; i < count; ++i) out[i] = result[pixels[i]];
}

}  // namespace

void RemapRGBImage(const ColourState& state, const std::uint8_t* pixels, int width, int height,
                   int depth, std::uint8_t* out) {
  RemapTrueColour(kCellOffsets, state.cell_table, pixels, width, height, depth, out);
}

void RemapPalettedImage(const ColourState& state, const std::uint8_t* pixels, int width,
                        int height, const std::uint8_t* palette, std::uint8_t* out) {
  RemapIndexed(kCellOffsets, state.cell_table, pixels, width, height, palette, out);
}

void InvRemapRGBImage(const ColourState& state, const std::uint8_t* pixels, int width,
                      int height, int depth, std::uint8_t* out) {
  RemapTrueColour(kMapOffsets, state.inverse_map, pixels, width, height, depth, out);
}

void InvRemapPalettedImage(const ColourState& state, const std::uint8_t* pixels, int width,
                           int height, const std::uint8_t* palette, std::uint8_t* out) {
  RemapIndexed(kMapOffsets, state.inverse_map, pixels, width, height, palette, out);
}

}  // namespace flc

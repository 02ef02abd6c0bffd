// framlet's colour histogram and variance-minimising box-splitting
// quantizer: scanned frames accumulate into 5-bit-per-channel moment tables,
// QuantizeColors cuts colour space into at most 256 boxes and labels every
// cell with its box, whose mean colour becomes the working palette entry.
// Also the run's random generator, which picks the frames to scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framlet/core/palette.h"

namespace flc {

// Cell coordinate 0 on each axis is a zero border, so cells run 1..32.
constexpr int kCellSide = 33;
constexpr int kCellPlane = kCellSide * kCellSide;   // 1089
constexpr int kCellCount = kCellSide * kCellPlane;  // 35937
constexpr int kCellShift = 3;                       // 8-bit channel to 5-bit cell

constexpr int CellIndex(int red, int green, int blue) {
  return ((red >> kCellShift) + 1) * kCellPlane + ((green >> kCellShift) + 1) * kCellSide +
         (blue >> kCellShift) + 1;
}

// Width x height in 64 bits; nothing for a non-positive size.
inline std::size_t ImagePixelCount(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Per-cell moments.  Counts and channel sums are 64-bit so hundreds of large
// frames of one colour cannot overflow them; the sum of squares stays a
// 32-bit float, which the palette's exact values depend on.
struct MomentTables {
  std::vector<std::int64_t> weight = std::vector<std::int64_t>(kCellCount);
  std::vector<std::int64_t> red = std::vector<std::int64_t>(kCellCount);
  std::vector<std::int64_t> green = std::vector<std::int64_t>(kCellCount);
  std::vector<std::int64_t> blue = std::vector<std::int64_t>(kCellCount);
  std::vector<float> squares = std::vector<float>(kCellCount);
};

// Entries that quantization does not produce keep what they held (0 at start).
struct WorkPalette {
  std::uint8_t red[kPaletteEntries] = {};
  std::uint8_t green[kPaletteEntries] = {};
  std::uint8_t blue[kPaletteEntries] = {};
};

// The linear congruential generator that picks the frames to scan; seeded 1
// and never reseeded, so a run's choice of frames is reproducible.
struct RandomGenerator {
  std::uint32_t state = 1;
};

// Everything framlet's colour work keeps for the run; main owns one.
struct ColourState {
  MomentTables moments;
  WorkPalette palette;
  std::uint8_t* cell_table = nullptr;   // kCellCount bytes (tracked), after QuantizeColors
  std::uint8_t* inverse_map = nullptr;  // 32768 bytes (tracked), after InvRGBMap
  int colours = 0;                      // palette entries filled by QuantizeColors
  RandomGenerator random;
};

enum class QuantizeResult { kOk, kFailed };

// depth >= 32: 4 bytes per pixel R, G, B, ignored; 24..31: 3 bytes R, G, B;
// below 24 nothing is scanned.
void ScanRGBImage(ColourState& state, const std::uint8_t* pixels, int width, int height, int depth);
// Each byte indexes the 768-byte R, G, B palette.
void ScanPalettedImage(ColourState& state, const std::uint8_t* pixels, int width, int height,
                       const std::uint8_t* palette);

// colors in 1..256.  Turns the moment tables into cumulative sums (so it runs
// once per run), allocates the cell table and fills palette entries
// 0..boxes-1.  QuantizeResult::kFailed when the cell table cannot be allocated or a
// box holds no pixels (nothing was scanned); the caller must then not remap.
QuantizeResult QuantizeColors(ColourState& state, int colors);

// The 256 working entries as R, G, B triples.
void GetWorkPalette(const ColourState& state, std::uint8_t* palette);

// One draw, 0..32767.
int NextRandom(RandomGenerator& random);

// The scanning pass's decision for one visit of its frame loop.  It draws one
// number at every visit, skipped ones too, so the frames chosen depend on the
// whole visit order.  The first frame reached is always scanned; later
// forward frames when their percentage (0..100) is at most sample_percent;
// frames on the way back and the closing ring step never are.
bool ShouldScanFrame(RandomGenerator& random, int sample_percent, int frames_scanned,
                     bool ring_step, bool backward);

}  // namespace flc

#include "framlet/imaging/inverse_map.h"

#include <cstddef>

#include "framlet/core/tracked.h"
#include "framlet/imaging/palette_file.h"
#include "platform/parallel_bands.h"

namespace flc {

InvRGBMapResult InvRGBMap(ColourState& state, const char* path, int threads) {
  Palette palette;
  if (ReadPaletteFile(path, palette) != PaletteFileResult::kOk) return InvRGBMapResult::kCannotOpen;
  return InvRGBMapFromBytes(state, palette.bytes(), threads);
}

InvRGBMapResult InvRGBMapFromBytes(ColourState& state, const std::uint8_t* rgb, int threads) {
  for (int i = 0; i < kPaletteEntries; ++i) {
    state.palette.red[i] = rgb[3 * i];
    state.palette.green[i] = rgb[3 * i + 1];
    state.palette.blue[i] = rgb[3 * i + 2];
  }
  auto* distances =
      static_cast<std::uint32_t*>(TrackedAlloc(kInverseMapCells * sizeof(std::uint32_t), true));
  if (!distances) return InvRGBMapResult::kNoDistanceMemory;
  if (!state.inverse_map) {
    state.inverse_map = static_cast<std::uint8_t*>(TrackedAlloc(kInverseMapCells, true));
    if (!state.inverse_map) {
      TrackedFree(distances);
      return InvRGBMapResult::kNoMapMemory;
    }
  }
  BuildInvRGBMap(kPaletteEntries, state.palette, kInverseMapBits, distances, state.inverse_map,
                 threads);
  TrackedFree(distances);
  return InvRGBMapResult::kOk;
}

namespace {

// Cells of red planes first..end-1, every entry in turn.
void buildPlanes(int colours, const WorkPalette& palette, int bits, int first, int end,
                 std::uint32_t* distances, std::uint8_t* map) {
  // The squared distance to the cell centres, walked with additions only:
  // one step along an axis from cell k adds 2 * x2 * (k + 1) - 2^(s+1) * value,
  // each step growing by 2 * x2.  Unsigned arithmetic, as stored.  A band
  // of planes walks red up to its first plane, so that its sums are the
  // ones a walk of every plane reaches there.
  const int shift = 8 - bits;
  const int cells = 1 << bits;
  const std::size_t plane = static_cast<std::size_t>(cells) * static_cast<std::size_t>(cells);
  const std::uint32_t x2 = 1u << (2 * shift);
  const std::uint32_t growth = 2 * x2;
  const int half = (1 << shift) / 2;
  for (int i = 0; i < colours; ++i) {
    const int red = palette.red[i], green = palette.green[i], blue = palette.blue[i];
    const std::uint32_t start =
        static_cast<std::uint32_t>((red - half) * (red - half) + (green - half) * (green - half) +
                                   (blue - half) * (blue - half));
    const std::uint32_t step_r = 2 * (x2 - (static_cast<std::uint32_t>(red) << shift));
    const std::uint32_t step_g = 2 * (x2 - (static_cast<std::uint32_t>(green) << shift));
    const std::uint32_t step_b = 2 * (x2 - (static_cast<std::uint32_t>(blue) << shift));
    const auto entry = static_cast<std::uint8_t>(i);
    std::uint32_t dist_r = start, inc_r = step_r;
    for (int r = 0; r < first; ++r) {
      dist_r += inc_r;
      inc_r += growth;
    }
    std::uint32_t* cell_distance = distances + static_cast<std::size_t>(first) * plane;
    std::uint8_t* cell_entry = map + static_cast<std::size_t>(first) * plane;
    for (int r = first; r < end; ++r, dist_r += inc_r, inc_r += growth) {
      std::uint32_t dist_g = dist_r, inc_g = step_g;
      for (int g = 0; g < cells; ++g, dist_g += inc_g, inc_g += growth) {
        std::uint32_t dist_b = dist_g, inc_b = step_b;
        for (int b = 0; b < cells; ++b, dist_b += inc_b, inc_b += growth) {
          if (i == 0 || dist_b < *cell_distance) {
            *cell_distance = dist_b;
            *cell_entry = entry;
          }
          ++cell_distance;
          ++cell_entry;
        }
      }
    }
  }
}

}  // namespace

void BuildInvRGBMap(int colours, const WorkPalette& palette, int bits, std::uint32_t* distances,
                    std::uint8_t* map, int threads) {
  // Each cell's search is its own: bands of red planes on threads of their
  // own give every cell the entry one walk of all the planes gives it.
  platform::runInBands(std::size_t{1} << bits, threads, [&](std::size_t first, std::size_t end) {
    buildPlanes(colours, palette, bits, static_cast<int>(first), static_cast<int>(end), distances,
                map);
  });
}

}  // namespace flc

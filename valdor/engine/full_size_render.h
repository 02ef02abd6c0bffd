// Frames of any size: the grids stay in 320 × 200 photograph units and are
// stretched over the frame, point (x, y) standing at
// (x × (W − 1) / 319, y × (H − 1) / 199) of a W × H frame.  Each frame pixel
// is placed in its cell of the frame's grid, its (u, v) in that cell found by
// inverting the bilinear map, and the same (u, v) in the two photographs'
// cells sampled bilinearly and blended.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "valdor/engine/grid_file.h"
#include "valdor/engine/rgb_image.h"

namespace morph {

// The frame's place between the photographs: `warp` moves the grid
// (1: the first photograph's grid), `dissolve` blends the pixels (1: the first
// photograph's colours).  Both are the frame weight t unless a timing curve
// parts them.
struct FrameWeights {
  double warp;
  double dissolve;
};

// `first` and `second` have the frame's size; `frame` is resized to it.
void renderFullSizeFrame(const GridPair& grids, const RgbImage& first, const RgbImage& second,
                         FrameWeights weights, bool highQuality, RgbImage& frame);

// The same in steps, so that several threads can share one frame's rows.
struct GridPointF {
  float x;
  float y;
};

struct FullSizeFrameSetup {
  int width = 0;
  int height = 0;
  int dissolveWeight = 0;  // the first photograph's share in 256ths
  // In frame pixels, column by column as in ControlGrid.
  std::array<GridPointF, kGridPoints> frame{};
  std::array<GridPointF, kGridPoints> first{};
  std::array<GridPointF, kGridPoints> second{};
  // The line whose cells each frame row takes: the row itself when a cell
  // holds one of its pixels, else a line a hair above or below it (the
  // frame's last row, on the grid's lower edge), else the nearest row that
  // has one (a grid whose outer points left the frame's border).
  std::vector<float> cellLine;
  bool anyCell = false;  // false: no cell holds any pixel (a collapsed grid)
};

// The photographs must have the same size (at least 1 × 1).
void prepareFullSizeFrame(const GridPair& grids, int width, int height, FrameWeights weights,
                          FullSizeFrameSetup& setup);

// Rows rowBegin .. rowEnd − 1 of a frame already sized width × height.
void renderFullSizeRows(const FullSizeFrameSetup& setup, const RgbImage& first,
                        const RgbImage& second, int rowBegin, int rowEnd, RgbImage& frame);

// The same without the processor's vector instructions, whatever it has: the
// result is the same to the byte, which the tests hold the fast path to.
void renderFullSizeRowsPortable(const FullSizeFrameSetup& setup, const RgbImage& first,
                                const RgbImage& second, int rowBegin, int rowEnd, RgbImage& frame);

}  // namespace morph

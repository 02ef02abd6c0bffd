// Frames of any size: the grids stay in 320 × 200 photograph units and are
// stretched over the frame, point (x, y) standing at
// (x × (W − 1) / 319, y × (H − 1) / 199) of a W × H frame.  Each frame pixel
// is placed in its cell of the frame's grid, its (u, v) in that cell found by
// inverting the bilinear map, and the same (u, v) in the two photographs'
// cells sampled bilinearly and blended.
#pragma once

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

}  // namespace morph

// Automatic matching: each right-grid point is moved to where the second
// photograph best matches the neighbourhood of its left partner in the first.
#pragma once

#include "valdor/engine/grid_file.h"
#include "valdor/engine/rgb_image.h"

namespace morph {

// `first` and `second` are the photographs in grid units (320 × 200).  The
// result is the new right grid (x values carry RIGHT_GRID_OFFSET): border
// points move along their border, corners stay.
ControlGrid matchRightGrid(const GridPair& grids, const RgbImage& first, const RgbImage& second);

}  // namespace morph

// Automatic matching: each right-grid point is moved to where the second
// photograph best matches the neighbourhood of its left partner in the first.
#pragma once

#include "valdor/engine/grid_file.h"
#include "valdor/engine/rgb_image.h"

namespace morph {

// `first` and `second` are the photographs in grid units (320 × 200).  The
// result is the new right grid (x values carry RIGHT_GRID_OFFSET): border
// points move along their border, corners stay, every point stays on its
// photograph, and no cell that was sound (convex, turning the lattice's way)
// folds.  A point with nothing to match (a flat or evenly shaded patch)
// follows its neighbours; with nothing to match anywhere the grid is returned
// as it was.  Pictures of another size leave it as it was too.
ControlGrid matchRightGrid(const GridPair& grids, const RgbImage& first, const RgbImage& second);

}  // namespace morph

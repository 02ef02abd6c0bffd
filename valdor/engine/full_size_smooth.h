// The High Quality pass for frames of any size.  At 320 × 200 a frame pixel
// becomes its 1-2-1 / 2-8-2 / 1-2-1 sum div 20: a fifth of itself plus four
// fifths of the 1-2-1 tent across and down.  A larger frame takes the same
// mixture with the tents stretched by the frame's scale over the 320 × 200
// grid, so the blur spans the same part of the picture: a tent of half-width
// R = round(2 (W − 1) / 319) across (weights R − |k| for |k| < R) and
// likewise down, R at least 1; at 320 × 200 both are 2, the 1-2-1 itself.
// Unlike the 320 × 200 pass it reads only the unsmoothed frame (no pixel
// feeds its smoothed neighbours), the frame's edge pixels stand in for those
// beyond it, and results are rounded to nearest; so the border is smoothed
// too and the picture does not drift darker or towards the upper left.
#pragma once

#include "valdor/engine/rgb_image.h"

namespace morph {

// round(2 × (size − 1) / lastGridUnit), at least 1.
int smoothingRadius(int size, int lastGridUnit);

void smoothFullSizeFrame(RgbImage& frame);

}  // namespace morph

// Pictures brought to another size.  Each axis on its own: averaging the
// area each new pixel covers where the picture shrinks (so no detail
// aliases into noise), bilinear between pixel centres where it grows.
#pragma once

#include "valdor/engine/rgb_image.h"

namespace morph {

// A part of a picture, in pixels; the edges may fall inside pixels.
struct SourceWindow {
  double x;
  double y;
  double width;
  double height;
};

// `window` of `source` resampled to width × height.
RgbImage resampleWindow(const RgbImage& source, SourceWindow window, int width, int height);

// The whole of `source` at width × height, stretched where the sides' ratio
// differs (the editing screen shows any frame at 320 × 200 this way, in the
// grid's own units).
RgbImage resampleWhole(const RgbImage& source, int width, int height);

// The centred part of `source` with the frame's ratio of sides, scaled to
// cover width × height: nothing is stretched, what overhangs is cut off
// equally on both sides.
SourceWindow coverWindow(int sourceWidth, int sourceHeight, int width, int height);
RgbImage coverCrop(const RgbImage& source, int width, int height);

}  // namespace morph

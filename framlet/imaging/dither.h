// Dithering onto the animation's palette, opt-in (--dither): smooth colour
// ramps, a sky at 64 colours, come out as a fine texture instead of bands.
//
// - ordered: every pixel mixes its nearest entry with the entry on the far
//   side of its colour, in the share that averages to the colour, the choice
//   made by an 8 × 8 Bayer threshold.  It depends on the pixel's colour and
//   place alone, so a pixel that does not change between frames keeps its
//   index, and an unchanged frame stays an empty delta.
// - Floyd–Steinberg: each pixel's error spread over its neighbours still to
//   come, rows taken in alternate directions.  Finer, but a change anywhere
//   moves the pattern after it, so the deltas grow.
#pragma once

#include <cstdint>

#include "framlet/imaging/nearest_colour_map.h"

namespace flc {

enum class DitherKind { kNone, kOrdered, kFloydSteinberg };

constexpr int kBayerSide = 8;

// How a run maps its frames; made once the palette is final.
struct DitherPlan {
  DitherKind kind = DitherKind::kNone;
  // Floyd-Steinberg: the most error spread per channel.
  int most_error = 255;
};

// Floyd-Steinberg's bound on the error follows the palette's spacing.
DitherPlan MakeDitherPlan(const NearestColourMap& map, DitherKind kind);

// width × height R, G, B triples to indices of the map's palette.
void DitherRGBImage(const NearestColourMap& map, const DitherPlan& plan, const std::uint8_t* rgb,
                    int width, int height, std::uint8_t* out);

}  // namespace flc

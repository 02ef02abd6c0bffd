// Scan conversion of one frame quadrilateral in one colour: a 200-entry edge
// table filled by two integer edge walkers, then one block fill per span and
// plane.  Which of two neighbouring quadrilaterals paints a shared border
// pixel last depends on these exact rules, so they are kept to the pixel.
#pragma once

#include <cstdint>

#include "valdor/engine/photo_store.h"

namespace morph {

struct QuadPoint {
  std::int16_t x;
  std::int16_t y;
};

struct PixelColour {
  std::uint8_t blue;
  std::uint8_t green;
  std::uint8_t red;
};

// One left and one right x per frame scanline.  It keeps its content between
// calls, but no call reads what an earlier one left: the walks all start at
// the top vertex, so whatever the shape, the downward walks of each side
// cover every scanline from the top to the bottom the spans use (the upward
// walk of a folded quadrilateral adds nothing).  Any table, even one per
// thread, therefore paints the same pixels.  A run keeps one, zeroed at the
// start, for all its frames.
struct EdgeTable {
  std::int16_t left[kPhotoHeight];
  std::int16_t right[kPhotoHeight];
};

// Paints the quadrilateral v1 → v2 → v3 → v4 (boundary order) into the three
// planes.  Any vertices are accepted: scanlines outside 0..199 are neither
// stored nor filled and span pixels outside 0..319 are dropped.
void fillQuad(FramePlanes& planes, EdgeTable& edges, QuadPoint v1, QuadPoint v2, QuadPoint v3,
              QuadPoint v4, const PixelColour& colour);

// The sub-quads c = 0 .. count − 1 between two rows of frame points, in
// order: sub-quad c has the corners upper[c], lower[c], lower[c + 1],
// upper[c + 1] and the colour colours[c].  Paints exactly what fillQuad would
// for each in turn, for points inside the frame (x 0..319, y 0..199, as every
// point of a clamped frame mesh is); rectangles and quadrilaterals on one
// scanline, most of a frame, skip the edge walks, and other small ones take
// their spans from a list the walks made at compile time.
void fillQuadRow(FramePlanes& planes, EdgeTable& edges, const QuadPoint* upper,
                 const QuadPoint* lower, const PixelColour* colours, int count);

// Store the left (right) entries for the scanlines upper.y .. lower.y.  A
// horizontal edge sets both entries of its scanline; an upward edge (lower
// above upper) visits no scanline.
void walkLeftEdge(EdgeTable& edges, QuadPoint upper, QuadPoint lower);
void walkRightEdge(EdgeTable& edges, QuadPoint upper, QuadPoint lower);

}  // namespace morph

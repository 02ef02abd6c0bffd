#include "valdor/engine/quad_fill.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morph {

namespace {

constexpr int kLastColumn = kPhotoWidth - 1;
constexpr int kLastRow = kPhotoHeight - 1;
constexpr int kShortSpan = 8;

constexpr bool onFrameRow(int y) {
  return static_cast<unsigned>(y) < static_cast<unsigned>(kPhotoHeight);
}

// Walks run over any vertices a hand-made grid can produce; only the frame's
// 200 scanlines have entries.  A walker's x stays between its two ends except
// for the overshoot of a flat walk that the final entry replaces, and the
// conversion to 16 bits is modular, so nothing here can overflow.
constexpr void store(std::int16_t* entries, int y, int x) {
  if (onFrameRow(y)) entries[y] = static_cast<std::int16_t>(x);
}

constexpr void storeHorizontal(EdgeTable& edges, int y, int xu, int xl) {
  if (!onFrameRow(y)) return;
  edges.left[y] = static_cast<std::int16_t>(std::min(xu, xl));
  edges.right[y] = static_cast<std::int16_t>(std::max(xu, xl));
}

struct Edge {
  int xu, yu, xl, yl, dx, dy;
  int step;  // toward the lower end in x
};

constexpr Edge edgeOf(QuadPoint upper, QuadPoint lower) {
  const bool rightward = lower.x > upper.x;
  return {upper.x,
          upper.y,
          lower.x,
          lower.y,
          rightward ? lower.x - upper.x : upper.x - lower.x,
          lower.y - upper.y,
          rightward ? 1 : -1};
}

// Steep edges (|dx| ≤ dy) are walked alike by both walkers: at most one
// pixel of sideways movement per scanline.
constexpr void walkSteep(std::int16_t* entries, const Edge& g) {
  int x = g.xu;
  int e = 0;
  for (int y = g.yu; y <= g.yl; ++y) {
    store(entries, y, x);
    e += g.dx;
    if (e >= g.dy) {
      e -= g.dy;
      x += g.step;
    }
  }
}

// A flat edge (|dx| > dy) covers a run of pixels on each scanline.  Walking
// away from its own side (the left walker going right), a walker stores the
// run's near end and the next run starts where this one stopped; walking
// toward its side, it walks the run first, stores the far end, and finally
// sets the last scanline to the edge's end.  An upward edge of a folded
// quadrilateral visits no scanline; when it does not go rightward, the left
// walker's final entry is still set, as is the right walker's when it does.
constexpr void walkFlat(std::int16_t* entries, const Edge& g, bool storeFarEnd) {
  int x = g.xu;
  int e = 0;
  if (!storeFarEnd) {
    for (int y = g.yu; y <= g.yl; ++y) {
      store(entries, y, x);
      do {
        x += g.step;
        e += g.dy;
      } while (e < g.dx);
      e -= g.dx;
    }
    return;
  }
  for (int y = g.yu; y <= g.yl; ++y) {
    for (;;) {
      e += g.dy;
      if (e >= g.dx) break;
      x += g.step;
    }
    e -= g.dx;
    store(entries, y, x);
    x += g.step;
  }
  store(entries, g.yl, g.xl);
}

template <bool kLeftWalker>
constexpr void walkEdge(EdgeTable& edges, QuadPoint upper, QuadPoint lower) {
  const Edge g = edgeOf(upper, lower);
  std::int16_t* entries = kLeftWalker ? edges.left : edges.right;
  if (g.dy == 0) return storeHorizontal(edges, g.yu, g.xu, g.xl);
  if (g.dx <= g.dy) return walkSteep(entries, g);
  walkFlat(entries, g, kLeftWalker == (g.step < 0));
}

constexpr void walkLeft(EdgeTable& edges, QuadPoint upper, QuadPoint lower) {
  walkEdge<true>(edges, upper, lower);
}

constexpr void walkRight(EdgeTable& edges, QuadPoint upper, QuadPoint lower) {
  walkEdge<false>(edges, upper, lower);
}

// Sub-quads are mostly one to three pixels across: a call per span and plane
// would cost more than the bytes it writes.  Spans of 1 to 8 bytes are written as overlapping
// fixed-size stores, which keeps the loop counts (and their mispredictions) out of the hot path.
inline void fillSpan(std::uint8_t* at, std::uint8_t value, int length) {
  if (length <= 3) {
    at[0] = value;
    at[length >> 1] = value;
    at[length - 1] = value;
  } else if (length <= kShortSpan) {
    const std::uint32_t four = 0x01010101u * value;
    std::memcpy(at, &four, sizeof four);
    std::memcpy(at + length - 4, &four, sizeof four);
  } else {
    std::memset(at, value, static_cast<std::size_t>(length));
  }
}

// Scanlines top..bottom from the edge table, clipped to the frame.
void paintSpans(FramePlanes& planes, const EdgeTable& edges, int top, int bottom,
                const std::uint8_t value[3]) {
  const int firstRow = std::max(top, 0);
  const int lastRow = std::min(bottom, kLastRow);
  // Byte stores may alias anything: held here, the pointers and the colour
  // are not read again after every span.
  std::uint8_t* const out[3] = {planes.plane[0], planes.plane[1], planes.plane[2]};
  std::uint8_t* const painted = planes.painted;
  const std::uint8_t colour[3] = {value[0], value[1], value[2]};
  for (int y = firstRow; y <= lastRow; ++y) {
    const int left = std::max<int>(edges.left[y], 0);
    const int right = std::min<int>(edges.right[y], kLastColumn);
    if (left > right) continue;
    const int at = kPhotoWidth * y + left;
    for (int p = 0; p < 3; ++p) fillSpan(out[p] + at, colour[p], right - left + 1);
    if (painted) fillSpan(painted + at, kPainted, right - left + 1);
  }
}

// A run of `Width` bytes, stored whole; two overlapping runs cover any
// length from Width to 2 × Width.
template <int Width>
struct Run;
template <>
struct Run<1> {
  using Word = std::uint8_t;
};
template <>
struct Run<2> {
  using Word = std::uint16_t;
};
template <>
struct Run<4> {
  using Word = std::uint32_t;
};

template <int Width>
inline void storeRun(std::uint8_t* at, std::uint8_t value) {
  using Word = typename Run<Width>::Word;
  const auto word = static_cast<Word>(static_cast<Word>(~Word{0}) / 0xFF * value);
  std::memcpy(at, &word, sizeof word);
}

// Rows top..bottom of a rectangle `length` pixels wide from `first`, in every
// plane (and the painted mask when kMarked), with one size of store chosen
// once for all of them: a sub-quad's rows have one width.
template <int Width, bool kMarked>
inline void paintRows(std::uint8_t* const out[4], int first, int last, int length,
                      const std::uint8_t colour[3]) {
  const int tail = length - Width;
  for (int at = first; at <= last; at += kPhotoWidth) {
    // Unrolled, the colour and the planes stay in registers.
#pragma GCC unroll 3
    for (int p = 0; p < 3; ++p) {
      storeRun<Width>(out[p] + at, colour[p]);
      if (Width > 1) storeRun<Width>(out[p] + at + tail, colour[p]);
    }
    if (kMarked) {
      storeRun<Width>(out[3] + at, kPainted);
      if (Width > 1) storeRun<Width>(out[3] + at + tail, kPainted);
    }
  }
}

// A rectangle of the frame, rows top..bottom and columns left..right, all
// inside it: no clipping.
template <bool kMarked>
[[gnu::always_inline]] inline void paintInFrame(std::uint8_t* const out[4], int top, int bottom,
                                                int left, int right, const std::uint8_t colour[3]) {
  const int length = right - left + 1;
  const int first = kPhotoWidth * top + left;
  const int last = kPhotoWidth * bottom + left;
  if (length <= 1) return paintRows<1, kMarked>(out, first, last, length, colour);
  if (length <= 4) return paintRows<2, kMarked>(out, first, last, length, colour);
  if (length <= 8) return paintRows<4, kMarked>(out, first, last, length, colour);
  for (int at = first; at <= last; at += kPhotoWidth) {
    for (int p = 0; p < 3; ++p)
      std::memset(out[p] + at, colour[p], static_cast<std::size_t>(length));
    if (kMarked) std::memset(out[3] + at, kPainted, static_cast<std::size_t>(length));
  }
}

// The full rules: orientation, top vertex, the walks of the shape; returns
// the bottom scanline (the top is the returned V4's).
constexpr int walkQuad(EdgeTable& edges, QuadPoint v1, QuadPoint v2, QuadPoint v3, QuadPoint v4,
                       int& topRow) {
  // 64 bits: exact for any 16-bit vertices; the same sign as the 32-bit
  // product wherever that one cannot overflow.
  const long long cross = static_cast<long long>(v2.x - v3.x) * (v4.y - v3.y) -
                          static_cast<long long>(v2.y - v3.y) * (v4.x - v3.x);
  if (cross < 0) std::swap(v1, v3);

  const QuadPoint old[4] = {v1, v2, v3, v4};
  int top = 3;  // ties go to the first of V4, V3, V2, V1
  for (int k = 2; k >= 0; --k) {
    if (old[k].y < old[top].y) top = k;
  }
  // Relabel in cyclic order so that the top vertex becomes V4.
  const QuadPoint p1 = old[(top + 1) % 4];
  const QuadPoint p2 = old[(top + 2) % 4];
  const QuadPoint p3 = old[(top + 3) % 4];
  const QuadPoint p4 = old[top];

  int bottom;
  if (p2.y >= p3.y && p2.y >= p1.y) {
    bottom = p2.y;
    walkLeft(edges, p4, p1);
    walkLeft(edges, p1, p2);
    walkRight(edges, p4, p3);
    walkRight(edges, p3, p2);
  } else if (p2.y >= p3.y) {
    bottom = p1.y;
    walkLeft(edges, p4, p1);
    walkRight(edges, p4, p3);
    walkRight(edges, p3, p2);
    walkRight(edges, p2, p1);
  } else {
    bottom = p3.y;
    walkLeft(edges, p4, p1);
    walkLeft(edges, p1, p2);
    walkLeft(edges, p2, p3);
    walkRight(edges, p4, p3);
  }
  topRow = p4.y;
  return bottom;
}

// Most sub-quads of a distorted mesh have their corners within 4 columns
// and 2 scanlines.  Moved to the origin, such a quadrilateral is one of 4,096
// shapes (x 0..3 and y 0..1 for each corner), and the walks are the same
// wherever it stands in the frame, so its spans are looked up instead of
// walked: found once, at compile time, by the very walks above.
//
// A shape's entry holds two spans, each its scanline (0 or 1), first column
// and length less one; a shape that covers one scanline gives that span
// twice, since painting a span again in the same colour changes nothing.  A
// shape that paints nothing is left to the full rules.
constexpr int kSmallMaxOffsetX = 3;
constexpr int kSmallMaxOffsetY = 1;
constexpr int kSmallShapes = 1 << 12;  // 2 bits of x and 1 of y per corner
constexpr std::uint16_t kSmallUnlisted = 1u << 15;
constexpr int kSmallSpanBits = 5;  // scanline 1 bit, first column 2, length less one 2

constexpr unsigned smallShapeKey(unsigned x1, unsigned x2, unsigned x3, unsigned x4, unsigned y1,
                                 unsigned y2, unsigned y3, unsigned y4) {
  return x1 | x2 << 2 | x3 << 4 | x4 << 6 | y1 << 8 | y2 << 9 | y3 << 10 | y4 << 11;
}

struct SmallShapes {
  std::uint16_t entry[kSmallShapes];
};

constexpr SmallShapes listSmallShapes() {
  SmallShapes shapes{};
  for (unsigned key = 0; key < kSmallShapes; ++key) {
    QuadPoint v[4] = {};
    for (unsigned k = 0; k < 4; ++k) {
      v[k] = {static_cast<std::int16_t>(key >> (2 * k) & 3),
              static_cast<std::int16_t>(key >> (8 + k) & 1)};
    }
    unsigned spans[2] = {};
    int found = 0;
    const bool onePoint = v[0].x == v[1].x && v[0].x == v[2].x && v[0].x == v[3].x &&
                          v[0].y == v[1].y && v[0].y == v[2].y && v[0].y == v[3].y;
    if (onePoint) {
      spans[found++] = static_cast<unsigned>(v[0].y) | static_cast<unsigned>(v[0].x) << 1;
    } else {
      EdgeTable edges{};
      int top = 0;
      const int bottom = walkQuad(edges, v[0], v[1], v[2], v[3], top);
      for (int y = top; y <= bottom; ++y) {
        const int left = edges.left[y];
        const int right = edges.right[y];
        if (left > right) continue;
        spans[found++] = static_cast<unsigned>(y) | static_cast<unsigned>(left) << 1 |
                         static_cast<unsigned>(right - left) << 3;
      }
    }
    if (found == 0) {
      shapes.entry[key] = kSmallUnlisted;
      continue;
    }
    if (found == 1) spans[1] = spans[0];
    shapes.entry[key] = static_cast<std::uint16_t>(spans[0] | spans[1] << kSmallSpanBits);
  }
  return shapes;
}

constexpr SmallShapes kSmallShapeSpans = listSmallShapes();

template <bool kMarked>
[[gnu::always_inline]] inline void paintSpanInFrame(std::uint8_t* const out[4], int at, int length,
                                                    const std::uint8_t colour[3]) {
  if (length <= 1) return paintRows<1, kMarked>(out, at, at, length, colour);
  return paintRows<2, kMarked>(out, at, at, length, colour);
}

// Paints the sub-quad from the shape list when it is one of the listed
// shapes; false leaves it to the full rules.
template <bool kMarked>
[[gnu::always_inline]] inline bool paintSmallShape(std::uint8_t* const out[4], QuadPoint v1,
                                                   QuadPoint v2, QuadPoint v3, QuadPoint v4,
                                                   const std::uint8_t colour[3]) {
  const int left = std::min(std::min(v1.x, v2.x), std::min(v3.x, v4.x));
  const int top = std::min(std::min(v1.y, v2.y), std::min(v3.y, v4.y));
  const auto x1 = static_cast<unsigned>(v1.x - left), x2 = static_cast<unsigned>(v2.x - left),
             x3 = static_cast<unsigned>(v3.x - left), x4 = static_cast<unsigned>(v4.x - left);
  const auto y1 = static_cast<unsigned>(v1.y - top), y2 = static_cast<unsigned>(v2.y - top),
             y3 = static_cast<unsigned>(v3.y - top), y4 = static_cast<unsigned>(v4.y - top);
  if ((x1 | x2 | x3 | x4) > kSmallMaxOffsetX || (y1 | y2 | y3 | y4) > kSmallMaxOffsetY)
    return false;
  const unsigned entry = kSmallShapeSpans.entry[smallShapeKey(x1, x2, x3, x4, y1, y2, y3, y4)];
  if (entry & kSmallUnlisted) return false;
  const int origin = kPhotoWidth * top + left;
  const unsigned first = entry & ((1u << kSmallSpanBits) - 1);
  const unsigned second = entry >> kSmallSpanBits;
  const auto paint = [&](unsigned span) {
    const int at = origin + ((span & 1) ? kPhotoWidth : 0) + static_cast<int>(span >> 1 & 3);
    paintSpanInFrame<kMarked>(out, at, static_cast<int>(span >> 3 & 3) + 1, colour);
  };
  paint(first);
  if (second != first) paint(second);
  return true;
}

void fillGeneralQuad(FramePlanes& planes, EdgeTable& edges, QuadPoint v1, QuadPoint v2,
                     QuadPoint v3, QuadPoint v4, const std::uint8_t value[3]) {
  int top = 0;
  const int bottom = walkQuad(edges, v1, v2, v3, v4, top);
  paintSpans(planes, edges, top, bottom, value);
}

// The same inside the frame: every entry the walks store lies between two
// vertices, so no span needs clipping.
template <bool kMarked>
void fillGeneralQuadInFrame(std::uint8_t* const out[4], EdgeTable& edges, QuadPoint v1,
                            QuadPoint v2, QuadPoint v3, QuadPoint v4, const std::uint8_t value[3]) {
  int top = 0;
  const int bottom = walkQuad(edges, v1, v2, v3, v4, top);
  for (int y = top; y <= bottom; ++y) {
    const int left = edges.left[y];
    const int right = edges.right[y];
    if (left <= right) paintInFrame<kMarked>(out, y, y, left, right, value);
  }
}

}  // namespace

void walkLeftEdge(EdgeTable& edges, QuadPoint upper, QuadPoint lower) {
  walkLeft(edges, upper, lower);
}

void walkRightEdge(EdgeTable& edges, QuadPoint upper, QuadPoint lower) {
  walkRight(edges, upper, lower);
}

void fillQuad(FramePlanes& planes, EdgeTable& edges, QuadPoint v1, QuadPoint v2, QuadPoint v3,
              QuadPoint v4, const PixelColour& colour) {
  const std::uint8_t value[3] = {colour.blue, colour.green, colour.red};
  const bool oneRow = v1.y == v2.y && v1.y == v3.y && v1.y == v4.y;
  if (oneRow && v1.x == v2.x && v1.x == v3.x && v1.x == v4.x) {
    // A single point writes its pixel and leaves the edge table alone.
    if (onFrameRow(v1.y) && v1.x >= 0 && v1.x <= kLastColumn) {
      const int at = kPhotoWidth * v1.y + v1.x;
      for (int p = 0; p < 3; ++p) planes.plane[p][at] = value[p];
      if (planes.painted) planes.painted[at] = kPainted;
    }
    return;
  }

  // Two shortcuts for the commonest sub-quads of a frame mesh, each leaving
  // the pixels and the edge table exactly as the full walk below would.
  if (oneRow) {
    // Every edge is horizontal, no exchange or relabelling happens, and the
    // last walk, V3 → V2, sets the scanline's entries.
    storeHorizontal(edges, v1.y, v3.x, v2.x);
    return paintSpans(planes, edges, v1.y, v1.y, value);
  }
  if (v1.x == v2.x && v3.x == v4.x && v1.y == v4.y && v2.y == v3.y && v1.x <= v4.x && v1.y < v2.y) {
    // An upright rectangle in mesh order (what an undistorted mesh gives):
    // the walks store its left and right x on every scanline.
    for (int y = std::max<int>(v1.y, 0); y <= std::min<int>(v2.y, kLastRow); ++y) {
      edges.left[y] = v1.x;
      edges.right[y] = v4.x;
    }
    return paintSpans(planes, edges, v1.y, v2.y, value);
  }

  fillGeneralQuad(planes, edges, v1, v2, v3, v4, value);
}

namespace {

template <bool kMarked>
void fillQuadRowIn(const FramePlanes& planes, EdgeTable& edges, const QuadPoint* upper,
                   const QuadPoint* lower, const PixelColour* colours, int count) {
  // Byte stores may alias anything: held here, the pointers are not read
  // again after every store.
  std::uint8_t* const out[4] = {planes.plane[0], planes.plane[1], planes.plane[2], planes.painted};
  for (int c = 0; c < count; ++c) {
    const QuadPoint v1 = upper[c], v2 = lower[c], v3 = lower[c + 1], v4 = upper[c + 1];
    const std::uint8_t value[3] = {colours[c].blue, colours[c].green, colours[c].red};
    if (v1.y == v2.y && v1.y == v3.y && v1.y == v4.y) {
      // One scanline (a single point included): the last walk, V3 → V2, sets it.
      paintInFrame<kMarked>(out, v1.y, v1.y, std::min(v2.x, v3.x), std::max(v2.x, v3.x), value);
    } else if (v1.x == v2.x && v3.x == v4.x && v1.y == v4.y && v2.y == v3.y && v1.x <= v4.x &&
               v1.y < v2.y) {
      paintInFrame<kMarked>(out, v1.y, v2.y, v1.x, v4.x, value);
    } else if (v1.y == v4.y && v2.y == v3.y && v2.y == v1.y + 1 && v2.x <= v3.x) {
      // Two scanlines between a horizontal top and bottom, in mesh order: no
      // exchange, V4 on top, the first shape.  The last walk, V3 → V2, sets
      // the lower scanline; on the upper one V1 → V2 stores V1's x unless it
      // runs flat to the left (then the pixel after V2's), and V4 → V3
      // stores V4's x unless it runs flat to the right (then the pixel
      // before V3's).
      const int left = v2.x < v1.x - 1 ? v2.x + 1 : v1.x;
      const int right = v3.x > v4.x + 1 ? v3.x - 1 : v4.x;
      if (left <= right) paintInFrame<kMarked>(out, v1.y, v1.y, left, right, value);
      paintInFrame<kMarked>(out, v2.y, v2.y, v2.x, v3.x, value);
    } else if (!paintSmallShape<kMarked>(out, v1, v2, v3, v4, value)) {
      fillGeneralQuadInFrame<kMarked>(out, edges, v1, v2, v3, v4, value);
    }
  }
}

}  // namespace

void fillQuadRow(FramePlanes& planes, EdgeTable& edges, const QuadPoint* upper,
                 const QuadPoint* lower, const PixelColour* colours, int count) {
  if (planes.painted)
    fillQuadRowIn<true>(planes, edges, upper, lower, colours, count);
  else
    fillQuadRowIn<false>(planes, edges, upper, lower, colours, count);
}

}  // namespace morph

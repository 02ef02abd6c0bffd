#include "valdor/engine/full_size_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "valdor/engine/frame_compute.h"
#include "valdor/engine/full_size_smooth.h"

namespace morph {

namespace {

constexpr double kGridLastX = 319.0;
constexpr double kGridLastY = 199.0;
constexpr int kCellCount = kGridCells * kGridCells;
constexpr std::int8_t kNoCell = -1;
// How far from a pixel row a line may be and still stand for it: far below
// any sampling step, far above the rounding noise of frame coordinates.
constexpr float kLineNudge = 1.0f / 64;

// Bilinear weights in 128ths: coarse enough that the rounding noise of the
// inverse map (far below a 256th of a pixel) leaves a sample on a pixel centre
// exactly there, so an undistorted frame gives the photographs back.
constexpr int kFractionBits = 7;
constexpr int kFractionOne = 1 << kFractionBits;
constexpr int kDissolveBits = 8;  // dissolve weight in 256ths
constexpr int kDissolveOne = 1 << kDissolveBits;
// A sample carries 2 × kFractionBits fraction bits, a blend kDissolveBits more.
constexpr int kResultShift = 2 * kFractionBits + kDissolveBits;
constexpr std::uint32_t kResultHalf = 1u << (kResultShift - 1);

// The corners of cell (i, j), in the order the bilinear map uses them:
// p00 = (i, j), p10 = (i + 1, j), p01 = (i, j + 1), p11 = (i + 1, j + 1).
struct Corners {
  GridPointF p00, p10, p01, p11;
};

Corners cornersOf(const std::array<GridPointF, kGridPoints>& grid, int cell) {
  const int i = cell / kGridCells;
  const int j = cell % kGridCells;
  return {grid[gridIndex(i, j)], grid[gridIndex(i + 1, j)], grid[gridIndex(i, j + 1)],
          grid[gridIndex(i + 1, j + 1)]};
}

// p(u, v) = origin + u·e + v·f + u·v·g.
struct BilinearMap {
  float ox, oy, ex, ey, fx, fy, gx, gy;
};

BilinearMap bilinearOf(const Corners& c) {
  return {c.p00.x,
          c.p00.y,
          c.p10.x - c.p00.x,
          c.p10.y - c.p00.y,
          c.p01.x - c.p00.x,
          c.p01.y - c.p00.y,
          c.p00.x - c.p10.x - c.p01.x + c.p11.x,
          c.p00.y - c.p10.y - c.p01.y + c.p11.y};
}

// Where the line y crosses the edge from a to b, with pixel rows taken
// half-open (the upper end in, the lower out) so a row through a shared
// corner counts once.  The points are put in one order first: the two cells
// beside an edge find the same x to the last bit, and leave no gap between
// them.
bool edgeCrossing(GridPointF a, GridPointF b, float y, float& x) {
  if (b.y < a.y || (b.y == a.y && b.x < a.x)) std::swap(a, b);
  if (!(y >= a.y && y < b.y)) return false;
  x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
  return true;
}

// The first pixel column at or right of x, kept in -1 .. width + 1 so that
// the conversion cannot overflow.
int firstColumnFrom(float x, int width) {
  const float clamped = std::clamp(x, -1.0f, static_cast<float>(width) + 1.0f);
  return static_cast<int>(std::ceil(clamped));
}

// One row's cells: the cell of each pixel, and the spans that marked them.
struct RowSpan {
  std::int8_t cell;
  float from, to;  // pixels from ≤ x < to
};

struct RowCells {
  std::vector<std::int8_t> cellOf;
  std::vector<RowSpan> spans;
  // For the pixels no cell holds: the nearest spans ending at or left of
  // them and beginning at or right of them.
  std::vector<float> leftEnd;
  std::vector<std::int8_t> leftCell;
  std::vector<float> rightBegin;
  std::vector<std::int8_t> rightCell;
  explicit RowCells(int width) : cellOf(static_cast<std::size_t>(width)) {}
};

// Marks the pixels of row y inside each cell of the frame's grid, cells
// column by column and top down, a later cell over an earlier one.  Returns
// whether any pixel was marked.
bool markRowCells(const FullSizeFrameSetup& setup, float rowY, RowCells& row) {
  const int width = setup.width;
  std::fill(row.cellOf.begin(), row.cellOf.end(), kNoCell);
  row.spans.clear();
  bool any = false;
  for (int cell = 0; cell < kCellCount; ++cell) {
    const Corners c = cornersOf(setup.frame, cell);
    if (rowY < std::min({c.p00.y, c.p10.y, c.p01.y, c.p11.y}) ||
        rowY > std::max({c.p00.y, c.p10.y, c.p01.y, c.p11.y}))
      continue;
    const GridPointF loop[4] = {c.p00, c.p10, c.p11, c.p01};
    float crossings[4];
    int count = 0;
    for (int e = 0; e < 4; ++e) {
      if (edgeCrossing(loop[e], loop[(e + 1) % 4], rowY, crossings[count])) ++count;
    }
    for (int k = 1; k < count; ++k) {  // at most four: an insertion sort
      for (int m = k; m > 0 && crossings[m] < crossings[m - 1]; --m)
        std::swap(crossings[m], crossings[m - 1]);
    }
    for (int k = 0; k + 1 < count; k += 2) {
      const auto code = static_cast<std::int8_t>(cell);
      row.spans.push_back({code, crossings[k], crossings[k + 1]});
      const int begin = std::max(0, firstColumnFrom(crossings[k], width));
      const int end = std::min(width, firstColumnFrom(crossings[k + 1], width));
      if (begin < end) {
        std::fill(row.cellOf.begin() + begin, row.cellOf.begin() + end, code);
        any = true;
      }
    }
  }
  return any;
}

// A pixel that no cell holds (on the frame's last row or column, or where a
// folded grid leaves a hole) takes the cell of the nearest span on its row,
// its (u, v) then clamped into that cell.
void fillUnmarked(RowCells& row, int width) {
  static_assert(kNoCell == -1, "memchr looks for the byte 0xFF");
  if (!std::memchr(row.cellOf.data(), 0xFF, row.cellOf.size())) return;
  const auto size = static_cast<std::size_t>(width);
  row.leftEnd.assign(size, 0.0f);
  row.leftCell.assign(size, kNoCell);
  row.rightBegin.assign(size, 0.0f);
  row.rightCell.assign(size, kNoCell);
  for (const RowSpan& span : row.spans) {
    const auto left =
        static_cast<std::size_t>(std::clamp(firstColumnFrom(span.to, width), 0, width - 1));
    if (row.leftCell[left] == kNoCell || span.to >= row.leftEnd[left]) {
      row.leftEnd[left] = span.to;
      row.leftCell[left] = span.cell;
    }
    const auto right =
        static_cast<std::size_t>(std::clamp(firstColumnFrom(span.from, width) - 1, 0, width - 1));
    if (row.rightCell[right] == kNoCell || span.from < row.rightBegin[right]) {
      row.rightBegin[right] = span.from;
      row.rightCell[right] = span.cell;
    }
  }
  // Carry the latest-ending span to the right and the earliest-beginning one
  // to the left, so each pixel sees its nearest span on either side.
  for (int x = 1; x < width; ++x) {
    const auto i = static_cast<std::size_t>(x);
    if (row.leftCell[i - 1] != kNoCell &&
        (row.leftCell[i] == kNoCell || row.leftEnd[i - 1] > row.leftEnd[i])) {
      row.leftEnd[i] = row.leftEnd[i - 1];
      row.leftCell[i] = row.leftCell[i - 1];
    }
  }
  for (int x = width - 2; x >= 0; --x) {
    const auto i = static_cast<std::size_t>(x);
    if (row.rightCell[i + 1] != kNoCell &&
        (row.rightCell[i] == kNoCell || row.rightBegin[i + 1] < row.rightBegin[i])) {
      row.rightBegin[i] = row.rightBegin[i + 1];
      row.rightCell[i] = row.rightCell[i + 1];
    }
  }
  for (int x = 0; x < width; ++x) {
    const auto i = static_cast<std::size_t>(x);
    if (row.cellOf[i] != kNoCell) continue;
    const bool hasLeft = row.leftCell[i] != kNoCell;
    const bool hasRight = row.rightCell[i] != kNoCell;
    if (hasLeft && (!hasRight || x - row.leftEnd[i] <= row.rightBegin[i] - x))
      row.cellOf[i] = row.leftCell[i];
    else if (hasRight)
      row.cellOf[i] = row.rightCell[i];
    else
      row.cellOf[i] = 0;
  }
}

// The maps of one cell in the frame and in both photographs, with the terms
// of the inverse that do not depend on the pixel.
struct CellMaps {
  BilinearMap frame, first, second;
  float k2;      // g × f
  float crossEF;  // e × f
};

CellMaps cellMapsOf(const FullSizeFrameSetup& setup, int cell) {
  CellMaps maps{bilinearOf(cornersOf(setup.frame, cell)), bilinearOf(cornersOf(setup.first, cell)),
                bilinearOf(cornersOf(setup.second, cell)), 0.0f, 0.0f};
  const BilinearMap& m = maps.frame;
  maps.k2 = m.gx * m.fy - m.gy * m.fx;
  maps.crossEF = m.ex * m.fy - m.ey * m.fx;
  return maps;
}

// Where the samples of a run of pixels fall, in fixed point with
// kFractionBits, clamped into the photographs: the first photograph's point
// (ax, ay) and the second's (bx, by).  Room for kRunSlack more than the run.
constexpr int kRunSlack = 8;
struct RunPoints {
  std::vector<std::int32_t> ax, ay, bx, by;
  explicit RunPoints(int width)
      : ax(static_cast<std::size_t>(width + kRunSlack)),
        ay(ax.size()),
        bx(ax.size()),
        by(ax.size()) {}
};

struct PointLimits {
  float highX, highY;  // the last column and row in fixed point
};

// Both ways of computing the points below do the same float operations in
// the same order, and sqrt and division round exactly: their results agree
// to the bit, so the vector path is held to this one by the tests.

float outside(float value) {
  if (value >= 0.0f && value <= 1.0f) return 0.0f;
  return value < 0.0f ? -value : value - 1.0f;
}

float clampUnit(float value) {
  // NaN (a degenerate cell) goes to 0.
  const float low = value > 0.0f ? value : 0.0f;
  return low < 1.0f ? low : 1.0f;
}

std::int32_t fixedOf(float value, float high) {
  float scaled = value * static_cast<float>(kFractionOne) + 0.5f;
  scaled = scaled > 0.0f ? scaled : 0.0f;
  scaled = scaled < high ? scaled : high;
  return static_cast<std::int32_t>(scaled);
}

// The frame point's (u, v) in its cell: of the two roots of the inverse
// map's quadratic, the one nearer the unit square, clamped into it (a folded
// cell or a point beside the cell has no root inside).  Then the same (u, v)
// in the photographs' cells.
void runPointsPortable(const CellMaps& c, float y, int xBegin, int count, PointLimits limits,
                       RunPoints& points) {
  const BilinearMap& m = c.frame;
  const float hy = y - m.oy;
  const float k1Row = c.crossEF - hy * m.gx;
  for (int n = 0; n < count; ++n) {
    const float hx = static_cast<float>(xBegin + n) - m.ox;
    // (h − v·f) × (e + v·g) = 0: k2·v² + k1·v + k0 = 0.
    const float k1 = k1Row + hx * m.gy;
    const float k0 = hx * m.ey - hy * m.ex;
    const float discriminant = k1 * k1 - 4.0f * k0 * c.k2;
    const float root = std::sqrt(discriminant > 0.0f ? discriminant : 0.0f);
    // The stable pair of roots: q / k2 and k0 / q, the latter the linear
    // root when k2 vanishes (a parallelogram).
    const float q = -0.5f * (k1 + (k1 < 0.0f ? -root : root));
    const float vs[2] = {q / c.k2, k0 / q};
    float us[2], distances[2];
    for (int r = 0; r < 2; ++r) {
      const float v = vs[r];
      const float dx = m.ex + m.gx * v;
      const float dy = m.ey + m.gy * v;
      const bool acrossX = std::abs(dx) >= std::abs(dy);
      us[r] = (acrossX ? hx - m.fx * v : hy - m.fy * v) / (acrossX ? dx : dy);
      distances[r] = outside(us[r]) + outside(v);
    }
    // The second root unless the first is nearer; a NaN distance (a root at
    // infinity for a parallelogram) never wins.
    const int r = distances[0] < distances[1] || distances[1] != distances[1] ? 0 : 1;
    const float u = clampUnit(us[r]);
    const float v = clampUnit(vs[r]);
    const float uv = u * v;
    const BilinearMap& a = c.first;
    const BilinearMap& b = c.second;
    const auto i = static_cast<std::size_t>(n);
    points.ax[i] = fixedOf(a.ox + u * a.ex + v * a.fx + uv * a.gx, limits.highX);
    points.ay[i] = fixedOf(a.oy + u * a.ey + v * a.fy + uv * a.gy, limits.highY);
    points.bx[i] = fixedOf(b.ox + u * b.ex + v * b.fx + uv * b.gx, limits.highX);
    points.by[i] = fixedOf(b.oy + u * b.ey + v * b.fy + uv * b.gy, limits.highY);
  }
}

#if defined(__x86_64__)
bool hasAvx2() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return supported;
}

[[gnu::target("avx2")]] __m256 outside8(__m256 value) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(value, zero, _CMP_GE_OQ),
                                      _mm256_cmp_ps(value, one, _CMP_LE_OQ));
  const __m256 below = _mm256_cmp_ps(value, zero, _CMP_LT_OQ);
  const __m256 beyond =
      _mm256_blendv_ps(_mm256_sub_ps(value, one), _mm256_sub_ps(zero, value), below);
  return _mm256_blendv_ps(beyond, zero, inside);
}

[[gnu::target("avx2")]] __m256 absolute8(__m256 value) {
  return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), value);
}

[[gnu::target("avx2")]] __m256i fixed8(__m256 value, __m256 high) {
  __m256 scaled = _mm256_add_ps(_mm256_mul_ps(value, _mm256_set1_ps(kFractionOne)),
                                _mm256_set1_ps(0.5f));
  scaled = _mm256_max_ps(scaled, _mm256_setzero_ps());
  scaled = _mm256_min_ps(scaled, high);
  return _mm256_cvttps_epi32(scaled);
}

struct Map8 {
  __m256 ox, oy, ex, ey, fx, fy, gx, gy;
};

[[gnu::target("avx2")]] Map8 broadcast8(const BilinearMap& map) {
  return {_mm256_set1_ps(map.ox), _mm256_set1_ps(map.oy), _mm256_set1_ps(map.ex),
          _mm256_set1_ps(map.ey), _mm256_set1_ps(map.fx), _mm256_set1_ps(map.fy),
          _mm256_set1_ps(map.gx), _mm256_set1_ps(map.gy)};
}

// o + u·e + v·f + uv·g, added in the portable code's order.
[[gnu::target("avx2")]] __m256 mapAt8(__m256 o, __m256 e, __m256 f, __m256 g, __m256 u, __m256 v,
                                      __m256 uv) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(o, _mm256_mul_ps(u, e)), _mm256_mul_ps(v, f)),
                       _mm256_mul_ps(uv, g));
}

[[gnu::target("avx2")]] void runPointsAvx2(const CellMaps& c, float y, int xBegin, int count,
                                           PointLimits limits, RunPoints& points) {
  const BilinearMap& m = c.frame;
  const float hyScalar = y - m.oy;
  const __m256 hy = _mm256_set1_ps(hyScalar);
  const __m256 k1Row = _mm256_set1_ps(c.crossEF - hyScalar * m.gx);
  const __m256 k2 = _mm256_set1_ps(c.k2);
  const __m256 ex = _mm256_set1_ps(m.ex), ey = _mm256_set1_ps(m.ey);
  const __m256 fx = _mm256_set1_ps(m.fx), fy = _mm256_set1_ps(m.fy);
  const __m256 gx = _mm256_set1_ps(m.gx), gy = _mm256_set1_ps(m.gy);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 highX = _mm256_set1_ps(limits.highX), highY = _mm256_set1_ps(limits.highY);
  const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const Map8 a = broadcast8(c.first);
  const Map8 b = broadcast8(c.second);
  for (int n = 0; n < count; n += 8) {
    // Pixel columns are small whole numbers: exact in float either way.
    const __m256 x = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(xBegin + n)), lanes);
    const __m256 hx = _mm256_sub_ps(x, _mm256_set1_ps(m.ox));
    const __m256 k1 = _mm256_add_ps(k1Row, _mm256_mul_ps(hx, gy));
    const __m256 k0 = _mm256_sub_ps(_mm256_mul_ps(hx, ey), _mm256_mul_ps(hy, ex));
    const __m256 discriminant = _mm256_sub_ps(
        _mm256_mul_ps(k1, k1), _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(4.0f), k0), k2));
    const __m256 root = _mm256_sqrt_ps(_mm256_max_ps(discriminant, zero));
    const __m256 negative = _mm256_cmp_ps(k1, zero, _CMP_LT_OQ);
    const __m256 signedRoot = _mm256_blendv_ps(root, _mm256_sub_ps(zero, root), negative);
    const __m256 q = _mm256_mul_ps(_mm256_set1_ps(-0.5f), _mm256_add_ps(k1, signedRoot));
    const __m256 vs[2] = {_mm256_div_ps(q, k2), _mm256_div_ps(k0, q)};
    __m256 us[2], distances[2];
    for (int r = 0; r < 2; ++r) {
      const __m256 v = vs[r];
      const __m256 dx = _mm256_add_ps(ex, _mm256_mul_ps(gx, v));
      const __m256 dy = _mm256_add_ps(ey, _mm256_mul_ps(gy, v));
      const __m256 acrossX = _mm256_cmp_ps(absolute8(dx), absolute8(dy), _CMP_GE_OQ);
      const __m256 numerator = _mm256_blendv_ps(_mm256_sub_ps(hy, _mm256_mul_ps(fy, v)),
                                                _mm256_sub_ps(hx, _mm256_mul_ps(fx, v)), acrossX);
      us[r] = _mm256_div_ps(numerator, _mm256_blendv_ps(dy, dx, acrossX));
      distances[r] = _mm256_add_ps(outside8(us[r]), outside8(v));
    }
    const __m256 takeFirst =
        _mm256_or_ps(_mm256_cmp_ps(distances[0], distances[1], _CMP_LT_OQ),
                     _mm256_cmp_ps(distances[1], distances[1], _CMP_UNORD_Q));
    const __m256 u =
        _mm256_min_ps(_mm256_max_ps(_mm256_blendv_ps(us[1], us[0], takeFirst), zero), one);
    const __m256 v =
        _mm256_min_ps(_mm256_max_ps(_mm256_blendv_ps(vs[1], vs[0], takeFirst), zero), one);
    const __m256 uv = _mm256_mul_ps(u, v);
    const auto i = static_cast<std::size_t>(n);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&points.ax[i]),
                        fixed8(mapAt8(a.ox, a.ex, a.fx, a.gx, u, v, uv), highX));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&points.ay[i]),
                        fixed8(mapAt8(a.oy, a.ey, a.fy, a.gy, u, v, uv), highY));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&points.bx[i]),
                        fixed8(mapAt8(b.ox, b.ex, b.fx, b.gx, u, v, uv), highX));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&points.by[i]),
                        fixed8(mapAt8(b.oy, b.ey, b.fy, b.gy, u, v, uv), highY));
  }
}
#endif

// A fixed-point coordinate's pixel and the weight of the next one; the last
// pixel is taken as the far end of the one before, so that a sample never
// reads past the picture.
struct Split {
  int whole, fraction;
};

inline Split splitFixed(std::int32_t fixed, int last) {
  Split s{fixed >> kFractionBits, fixed & (kFractionOne - 1)};
  if (s.whole >= last && last > 0) s = {last - 1, kFractionOne};
  return s;
}

struct Photo {
  const std::uint8_t* pixels;
  int width, height;
  std::size_t stride;
  std::size_t bytes;
};

Photo photoOf(const RgbImage& image) {
  const std::size_t stride = static_cast<std::size_t>(image.width) * 3;
  return {image.rgb.data(), image.width, image.height, stride,
          stride * static_cast<std::size_t>(image.height)};
}

// One photograph's bilinear sample, each channel with 2 × kFractionBits
// fraction bits.
void samplePortable(const Photo& photo, std::int32_t fx, std::int32_t fy, std::uint32_t out[3]) {
  const Split x = splitFixed(fx, photo.width - 1);
  const Split y = splitFixed(fy, photo.height - 1);
  const std::uint8_t* p = photo.pixels + static_cast<std::size_t>(y.whole) * photo.stride +
                          static_cast<std::size_t>(x.whole) * 3;
  const std::size_t right = photo.width > 1 ? 3 : 0;
  const std::size_t down = photo.height > 1 ? photo.stride : 0;
  const auto left = static_cast<std::uint32_t>(kFractionOne - x.fraction);
  const auto across = static_cast<std::uint32_t>(x.fraction);
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t top = p[c] * left + p[c + right] * across;
    const std::uint32_t bottom = p[c + down] * left + p[c + down + right] * across;
    out[c] = top * static_cast<std::uint32_t>(kFractionOne - y.fraction) +
             bottom * static_cast<std::uint32_t>(y.fraction);
  }
}

void blendRunPortable(const RunPoints& points, int count, const Photo& a, const Photo& b,
                      int dissolveWeight, std::uint8_t* out) {
  const auto weightA = static_cast<std::uint32_t>(dissolveWeight);
  const auto weightB = static_cast<std::uint32_t>(kDissolveOne - dissolveWeight);
  for (int n = 0; n < count; ++n) {
    const auto i = static_cast<std::size_t>(n);
    std::uint32_t ca[3], cb[3];
    samplePortable(a, points.ax[i], points.ay[i], ca);
    samplePortable(b, points.bx[i], points.by[i], cb);
    for (int c = 0; c < 3; ++c)
      out[3 * n + c] =
          static_cast<std::uint8_t>((ca[c] * weightA + cb[c] * weightB + kResultHalf) >>
                                    kResultShift);
  }
}

#if defined(__x86_64__)
// Both rows of a sample's two pixels, each channel's left and right pixel
// side by side as 16-bit numbers: one multiply-add then weighs them across.
[[gnu::target("avx2")]] __m256i samplePairs(const Photo& photo, Split x, Split y) {
  const std::uint8_t* p = photo.pixels + static_cast<std::size_t>(y.whole) * photo.stride +
                          static_cast<std::size_t>(x.whole) * 3;
  const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + photo.stride));
  const __m256i rows = _mm256_inserti128_si256(_mm256_castsi128_si256(top), bottom, 1);
  // Bytes r0 g0 b0 r1 g1 b1 → words r0 r1 g0 g1 b0 b1 0 0, in each row.
  const __m256i order = _mm256_setr_epi8(0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1,
                                         0, -1, 3, -1, 1, -1, 4, -1, 2, -1, 5, -1, -1, -1, -1, -1);
  const __m256i pairs = _mm256_shuffle_epi8(rows, order);
  const __m256i across = _mm256_set1_epi32((x.fraction << 16) | (kFractionOne - x.fraction));
  return _mm256_madd_epi16(pairs, across);  // row sums, top in the low half
}

// The 8-byte loads read two bytes beyond a sample's pixels: a sample whose
// lower row is the photograph's last and whose pixels end it is left to the
// portable code.
inline bool loadsStayInside(const Photo& photo, Split x, Split y) {
  const std::size_t lower = static_cast<std::size_t>(y.whole + 1) * photo.stride +
                            static_cast<std::size_t>(x.whole) * 3;
  return lower + 8 <= photo.bytes;
}

[[gnu::target("avx2")]] void blendRunAvx2(const RunPoints& points, int count, const Photo& a,
                                          const Photo& b, int dissolveWeight, std::uint8_t* out) {
  const int weightA = dissolveWeight;
  const int weightB = kDissolveOne - dissolveWeight;
  const __m128i half = _mm_set1_epi32(static_cast<int>(kResultHalf));
  for (int n = 0; n < count; ++n) {
    const auto i = static_cast<std::size_t>(n);
    const Split xa = splitFixed(points.ax[i], a.width - 1);
    const Split ya = splitFixed(points.ay[i], a.height - 1);
    const Split xb = splitFixed(points.bx[i], b.width - 1);
    const Split yb = splitFixed(points.by[i], b.height - 1);
    if (!loadsStayInside(a, xa, ya) || !loadsStayInside(b, xb, yb)) {
      std::uint32_t ca[3], cb[3];
      samplePortable(a, points.ax[i], points.ay[i], ca);
      samplePortable(b, points.bx[i], points.by[i], cb);
      for (int c = 0; c < 3; ++c)
        out[3 * n + c] = static_cast<std::uint8_t>(
            (ca[c] * static_cast<std::uint32_t>(weightA) +
             cb[c] * static_cast<std::uint32_t>(weightB) + kResultHalf) >>
            kResultShift);
      continue;
    }
    // Down and blend in one multiply each: the weights of the rows times the
    // photograph's share.
    const int upperA = (kFractionOne - ya.fraction) * weightA, lowerA = ya.fraction * weightA;
    const int upperB = (kFractionOne - yb.fraction) * weightB, lowerB = yb.fraction * weightB;
    const __m256i wa = _mm256_setr_epi32(upperA, upperA, upperA, upperA, lowerA, lowerA, lowerA,
                                         lowerA);
    const __m256i wb = _mm256_setr_epi32(upperB, upperB, upperB, upperB, lowerB, lowerB, lowerB,
                                         lowerB);
    const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(samplePairs(a, xa, ya), wa),
                                         _mm256_mullo_epi32(samplePairs(b, xb, yb), wb));
    __m128i pixel = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    pixel = _mm_srli_epi32(_mm_add_epi32(pixel, half), kResultShift);
    pixel = _mm_packus_epi16(_mm_packs_epi32(pixel, pixel), pixel);
    const std::uint32_t bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(pixel));
    std::memcpy(out + 3 * n, &bytes, 3);
  }
}
#endif

void renderRun(const CellMaps& maps, int y, int xBegin, int count, PointLimits limits,
               const Photo& a, const Photo& b, int dissolveWeight, RunPoints& points,
               std::uint8_t* out, bool vector) {
#if defined(__x86_64__)
  if (vector) {
    runPointsAvx2(maps, static_cast<float>(y), xBegin, count, limits, points);
    blendRunAvx2(points, count, a, b, dissolveWeight, out);
    return;
  }
#endif
  (void)vector;
  runPointsPortable(maps, static_cast<float>(y), xBegin, count, limits, points);
  blendRunPortable(points, count, a, b, dissolveWeight, out);
}

void renderRows(const FullSizeFrameSetup& setup, const RgbImage& first, const RgbImage& second,
                int rowBegin, int rowEnd, RgbImage& frame, bool vector) {
  const int width = setup.width;
  const Photo a = photoOf(first);
  const Photo b = photoOf(second);
  const PointLimits limits{static_cast<float>((setup.width - 1) * kFractionOne),
                           static_cast<float>((setup.height - 1) * kFractionOne)};
  RowCells row(width);
  RunPoints points(width);
  std::vector<CellMaps> maps(kCellCount);
  for (int cell = 0; cell < kCellCount; ++cell) maps[static_cast<std::size_t>(cell)] = cellMapsOf(setup, cell);
  for (int y = std::max(0, rowBegin); y < std::min(rowEnd, setup.height); ++y) {
    if (!setup.anyCell) {
      std::fill(row.cellOf.begin(), row.cellOf.end(), 0);
    } else {
      markRowCells(setup, setup.cellLine[static_cast<std::size_t>(y)], row);
      fillUnmarked(row, width);
    }
    std::uint8_t* out = frame.rgb.data() + rgbOffset(frame, 0, y);
    for (int x = 0; x < width;) {
      const std::int8_t cell = row.cellOf[static_cast<std::size_t>(x)];
      int end = x + 1;
      while (end < width && row.cellOf[static_cast<std::size_t>(end)] == cell) ++end;
      renderRun(maps[static_cast<std::size_t>(cell)], y, x, end - x, limits, a, b,
                setup.dissolveWeight, points, out + 3 * x, vector);
      x = end;
    }
  }
}

GridPointF scaledPoint(GridPoint point, int xOffset, double xScale, double yScale) {
  return {static_cast<float>((point.x - xOffset) * xScale), static_cast<float>(point.y * yScale)};
}

void checkSizes(const RgbImage& first, const RgbImage& second) {
  const auto bytes = [](const RgbImage& image) {
    return static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3;
  };
  if (first.width < 1 || first.height < 1 || first.width != second.width ||
      first.height != second.height || first.rgb.size() < bytes(first) ||
      second.rgb.size() < bytes(second))
    throw std::invalid_argument("full-size frame: photographs of different or no size");
}

}  // namespace

void prepareFullSizeFrame(const GridPair& grids, int width, int height, FrameWeights weights,
                          FullSizeFrameSetup& setup) {
  double warp = weights.warp;
  if (!(warp > 0.0)) warp = 0.0;  // NaN too
  if (warp > 1.0) warp = 1.0;
  double dissolve = weights.dissolve;
  if (!(dissolve > 0.0)) dissolve = 0.0;
  if (dissolve > 1.0) dissolve = 1.0;
  setup.width = width;
  setup.height = height;
  setup.dissolveWeight = static_cast<int>(std::lround(kDissolveOne * dissolve));
  const ControlGrid left = clampGridToPhoto(grids.left, 0);
  const ControlGrid right = clampGridToPhoto(grids.right, RIGHT_GRID_OFFSET);
  const double xScale = (width - 1) / kGridLastX;
  const double yScale = (height - 1) / kGridLastY;
  for (int p = 0; p < kGridPoints; ++p) {
    const GridPoint a = left.points[static_cast<std::size_t>(p)];
    const GridPoint b = right.points[static_cast<std::size_t>(p)];
    setup.first[static_cast<std::size_t>(p)] = scaledPoint(a, 0, xScale, yScale);
    setup.second[static_cast<std::size_t>(p)] = scaledPoint(b, RIGHT_GRID_OFFSET, xScale, yScale);
    const double x = warp * a.x + (1.0 - warp) * (b.x - RIGHT_GRID_OFFSET);
    const double y = warp * a.y + (1.0 - warp) * b.y;
    setup.frame[static_cast<std::size_t>(p)] = {static_cast<float>(x * xScale),
                                                static_cast<float>(y * yScale)};
  }
  setup.cellLine.assign(static_cast<std::size_t>(height), 0.0f);
  RowCells row(width);
  std::vector<int> coveredAbove(static_cast<std::size_t>(height), -1);
  int previous = -1;
  for (int y = 0; y < height; ++y) {
    const auto fy = static_cast<float>(y);
    float& line = setup.cellLine[static_cast<std::size_t>(y)];
    if (markRowCells(setup, fy, row)) {
      line = fy;
      previous = y;
    } else if (markRowCells(setup, fy - kLineNudge, row)) {
      line = fy - kLineNudge;
    } else if (markRowCells(setup, fy + kLineNudge, row)) {
      line = fy + kLineNudge;
    } else {
      line = -1.0f;  // filled below
    }
    coveredAbove[static_cast<std::size_t>(y)] = previous;
  }
  setup.anyCell = previous >= 0;
  // Rows left without a line take the nearer of the covered rows around them.
  int next = -1;
  for (int y = height - 1; y >= 0; --y) {
    float& line = setup.cellLine[static_cast<std::size_t>(y)];
    const int above = coveredAbove[static_cast<std::size_t>(y)];
    if (above == y) next = y;
    if (line >= 0.0f) continue;
    if (next >= 0 && (above < 0 || next - y < y - above))
      line = static_cast<float>(next);
    else
      line = static_cast<float>(std::max(above, 0));
  }
}

void renderFullSizeRows(const FullSizeFrameSetup& setup, const RgbImage& first,
                        const RgbImage& second, int rowBegin, int rowEnd, RgbImage& frame) {
#if defined(__x86_64__)
  const bool vector = hasAvx2() && setup.width > 1 && setup.height > 1;
#else
  const bool vector = false;
#endif
  renderRows(setup, first, second, rowBegin, rowEnd, frame, vector);
}

void renderFullSizeRowsPortable(const FullSizeFrameSetup& setup, const RgbImage& first,
                                const RgbImage& second, int rowBegin, int rowEnd, RgbImage& frame) {
  renderRows(setup, first, second, rowBegin, rowEnd, frame, false);
}

void renderFullSizeFrame(const GridPair& grids, const RgbImage& first, const RgbImage& second,
                         FrameWeights weights, bool highQuality, RgbImage& frame) {
  checkSizes(first, second);
  frame.width = first.width;
  frame.height = first.height;
  frame.rgb.resize(static_cast<std::size_t>(first.width) * static_cast<std::size_t>(first.height) *
                   3);
  FullSizeFrameSetup setup;
  prepareFullSizeFrame(grids, first.width, first.height, weights, setup);
  renderFullSizeRows(setup, first, second, 0, first.height, frame);
  if (highQuality) smoothFullSizeFrame(frame);
}

}  // namespace morph

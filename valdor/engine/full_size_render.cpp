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

// Bilinear weights in 64ths: coarse enough that the rounding noise of the
// inverse map (far below a 128th of a pixel) leaves a sample on a pixel
// centre exactly there, so an undistorted frame gives the photographs back;
// fine enough to fit a signed byte, so that one multiply-add of bytes weighs
// a row's two pixels.
constexpr int kFractionBits = 6;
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
// Where the line y crosses the cell's outline, sorted: pairs of them bound
// the cell's spans on the line.  Returns how many.
int cellCrossings(const Corners& c, float rowY, float crossings[4]) {
  if (rowY < std::min({c.p00.y, c.p10.y, c.p01.y, c.p11.y}) ||
      rowY > std::max({c.p00.y, c.p10.y, c.p01.y, c.p11.y}))
    return 0;
  const GridPointF loop[4] = {c.p00, c.p10, c.p11, c.p01};
  int count = 0;
  for (int e = 0; e < 4; ++e) {
    if (edgeCrossing(loop[e], loop[(e + 1) % 4], rowY, crossings[count])) ++count;
  }
  for (int k = 1; k < count; ++k) {  // at most four: an insertion sort
    for (int m = k; m > 0 && crossings[m] < crossings[m - 1]; --m)
      std::swap(crossings[m], crossings[m - 1]);
  }
  return count;
}

bool markRowCells(const FullSizeFrameSetup& setup, float rowY, RowCells& row) {
  const int width = setup.width;
  std::fill(row.cellOf.begin(), row.cellOf.end(), kNoCell);
  row.spans.clear();
  bool any = false;
  for (int cell = 0; cell < kCellCount; ++cell) {
    float crossings[4];
    const int count = cellCrossings(cornersOf(setup.frame, cell), rowY, crossings);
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

// Whether markRowCells would mark any pixel of the line, without marking.
bool lineHasCell(const FullSizeFrameSetup& setup, float rowY) {
  for (int cell = 0; cell < kCellCount; ++cell) {
    float crossings[4];
    const int count = cellCrossings(cornersOf(setup.frame, cell), rowY, crossings);
    for (int k = 0; k + 1 < count; k += 2) {
      if (std::max(0, firstColumnFrom(crossings[k], setup.width)) <
          std::min(setup.width, firstColumnFrom(crossings[k + 1], setup.width)))
        return true;
    }
  }
  return false;
}

// The nearest spans for the pixels g0 .. g1 − 1, none of which a cell holds:
// a span counts at the first pixel at or right of its end (for the pixels
// right of it) and at the last pixel at or left of its beginning (for those
// left of it); those counting outside the gap seed it from either side.
void fillGap(RowCells& row, int width, int g0, int g1) {
  const auto length = static_cast<std::size_t>(g1 - g0);
  row.leftEnd.assign(length, 0.0f);
  row.leftCell.assign(length, kNoCell);
  row.rightBegin.assign(length, 0.0f);
  row.rightCell.assign(length, kNoCell);
  std::int8_t seedLeft = kNoCell, seedRight = kNoCell;
  float seedLeftEnd = 0.0f, seedRightBegin = 0.0f;
  for (const RowSpan& span : row.spans) {
    const int left = std::clamp(firstColumnFrom(span.to, width), 0, width - 1);
    if (left <= g0) {
      if (seedLeft == kNoCell || span.to >= seedLeftEnd) {
        seedLeft = span.cell;
        seedLeftEnd = span.to;
      }
    } else if (left < g1) {
      const auto i = static_cast<std::size_t>(left - g0);
      if (row.leftCell[i] == kNoCell || span.to >= row.leftEnd[i]) {
        row.leftCell[i] = span.cell;
        row.leftEnd[i] = span.to;
      }
    }
    const int right = std::clamp(firstColumnFrom(span.from, width) - 1, 0, width - 1);
    if (right >= g1 - 1) {
      if (seedRight == kNoCell || span.from < seedRightBegin) {
        seedRight = span.cell;
        seedRightBegin = span.from;
      }
    } else if (right >= g0) {
      const auto i = static_cast<std::size_t>(right - g0);
      if (row.rightCell[i] == kNoCell || span.from < row.rightBegin[i]) {
        row.rightCell[i] = span.cell;
        row.rightBegin[i] = span.from;
      }
    }
  }
  // Carry the latest-ending span to the right and the earliest-beginning one
  // to the left, so each pixel sees its nearest span on either side.
  for (std::size_t i = 0; i < length; ++i) {
    if (row.leftCell[i] != kNoCell && (seedLeft == kNoCell || row.leftEnd[i] >= seedLeftEnd)) {
      seedLeft = row.leftCell[i];
      seedLeftEnd = row.leftEnd[i];
    }
    row.leftCell[i] = seedLeft;
    row.leftEnd[i] = seedLeftEnd;
  }
  for (std::size_t i = length; i-- > 0;) {
    if (row.rightCell[i] != kNoCell &&
        (seedRight == kNoCell || row.rightBegin[i] <= seedRightBegin)) {
      seedRight = row.rightCell[i];
      seedRightBegin = row.rightBegin[i];
    }
    row.rightCell[i] = seedRight;
    row.rightBegin[i] = seedRightBegin;
  }
  for (std::size_t i = 0; i < length; ++i) {
    const float x = static_cast<float>(g0) + static_cast<float>(i);
    const bool hasLeft = row.leftCell[i] != kNoCell;
    const bool hasRight = row.rightCell[i] != kNoCell;
    std::int8_t& cell = row.cellOf[static_cast<std::size_t>(g0) + i];
    if (hasLeft && (!hasRight || x - row.leftEnd[i] <= row.rightBegin[i] - x))
      cell = row.leftCell[i];
    else if (hasRight)
      cell = row.rightCell[i];
    else
      cell = 0;
  }
}

// A pixel that no cell holds (on the frame's last row or column, or where a
// folded grid leaves a hole) takes the cell of the nearest span on its row,
// its (u, v) then clamped into that cell.
void fillUnmarked(RowCells& row, int width) {
  static_assert(kNoCell == -1, "memchr looks for the byte 0xFF");
  const std::int8_t* cells = row.cellOf.data();
  const void* gap = std::memchr(cells, 0xFF, row.cellOf.size());
  if (!gap) return;
  for (int g0 = static_cast<int>(static_cast<const std::int8_t*>(gap) - cells); g0 < width;) {
    if (cells[g0] != kNoCell) {
      ++g0;
      continue;
    }
    int g1 = g0 + 1;
    while (g1 < width && cells[g1] == kNoCell) ++g1;
    fillGap(row, width, g0, g1);
    g0 = g1;
  }
}

// The maps of one cell in the frame and in both photographs, with the terms
// of the inverse that do not depend on the pixel.
struct CellMaps {
  BilinearMap frame, first, second;
  float k2;         // g × f
  float inverseK2;  // 1 / k2: one division a cell rather than one a pixel
  float crossEF;    // e × f
};

CellMaps cellMapsOf(const FullSizeFrameSetup& setup, int cell) {
  CellMaps maps{bilinearOf(cornersOf(setup.frame, cell)),
                bilinearOf(cornersOf(setup.first, cell)),
                bilinearOf(cornersOf(setup.second, cell)),
                0.0f,
                0.0f,
                0.0f};
  const BilinearMap& m = maps.frame;
  maps.k2 = m.gx * m.fy - m.gy * m.fx;
  maps.inverseK2 = 1.0f / maps.k2;  // infinite for a parallelogram: that root is never taken
  maps.crossEF = m.ex * m.fy - m.ey * m.fx;
  return maps;
}

// Where the samples of a run of pixels fall, in fixed point with
// kFractionBits, clamped into the photographs: the first photograph's point
// (ax, ay) and the second's (bx, by).  Room for kRunSlack more than the run:
// the vector path works in batches of kRunSlack pixels.
constexpr int kRunSlack = 32;
// The vector path keeps instead each sample's upper-left byte offset and its
// weights as the multiply-adds take them: across, the left and right
// weights as bytes, twice in each 16 bits; down, the upper and lower ones as
// 16-bit numbers.
struct RunPoints {
  std::vector<std::int32_t> ax, ay, bx, by;
  std::vector<std::int32_t> offsetA, acrossA, downA, offsetB, acrossB, downB;
  explicit RunPoints(int width)
      : ax(static_cast<std::size_t>(width + kRunSlack)),
        ay(ax.size()),
        bx(ax.size()),
        by(ax.size()),
        offsetA(ax.size()),
        acrossA(ax.size()),
        downA(ax.size()),
        offsetB(ax.size()),
        acrossB(ax.size()),
        downB(ax.size()) {}
};

struct PointLimits {
  float highX, highY;  // the last column and row in fixed point
  int lastX, lastY;    // the last column and row
  int stride;          // bytes per photograph row
  // The last offset whose two rows' 8-byte loads stay inside the photograph
  // (negative: none).
  std::int64_t lastLoad;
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
    // root when k2 vanishes (a parallelogram, where the former is infinite
    // or NaN and never nearer).
    const float q = -0.5f * (k1 + (k1 < 0.0f ? -root : root));
    const float vs[2] = {q * c.inverseK2, k0 / q};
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
  const __m256 inside =
      _mm256_and_ps(_mm256_cmp_ps(value, zero, _CMP_GE_OQ), _mm256_cmp_ps(value, one, _CMP_LE_OQ));
  const __m256 below = _mm256_cmp_ps(value, zero, _CMP_LT_OQ);
  const __m256 beyond =
      _mm256_blendv_ps(_mm256_sub_ps(value, one), _mm256_sub_ps(zero, value), below);
  return _mm256_blendv_ps(beyond, zero, inside);
}

[[gnu::target("avx2")]] __m256 absolute8(__m256 value) {
  return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), value);
}

[[gnu::target("avx2")]] __m256i fixed8(__m256 value, __m256 high) {
  __m256 scaled =
      _mm256_add_ps(_mm256_mul_ps(value, _mm256_set1_ps(kFractionOne)), _mm256_set1_ps(0.5f));
  scaled = _mm256_max_ps(scaled, _mm256_setzero_ps());
  scaled = _mm256_min_ps(scaled, high);
  return _mm256_cvttps_epi32(scaled);
}

struct Map8 {
  __m256 ox, oy, ex, ey, fx, fy, gx, gy;
};

[[gnu::target("avx2")]] void store(std::vector<std::int32_t>& to, std::size_t at, __m256i value) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(&to[at]), value);
}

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

// A sample's pixel is min(fixed / 64, last − 1) and the weight of the next
// one what is left, 64 at the last pixel: so the two pixels read are always
// inside the row.  The down weights come already multiplied by the
// photograph's dissolve weight (at most 64 × 256, still a positive 16-bit
// number): the blend is then a plain sum, with no 32-bit multiply a pixel.
struct SampleLayout8 {
  __m256i offset, across, down;
};

[[gnu::target("avx2"), gnu::always_inline]] inline SampleLayout8 layout8(__m256i x, __m256i y,
                                                                         const PointLimits& limits,
                                                                         __m256i dissolve) {
  const __m256i wholeX =
      _mm256_min_epi32(_mm256_srai_epi32(x, kFractionBits), _mm256_set1_epi32(limits.lastX - 1));
  const __m256i wholeY =
      _mm256_min_epi32(_mm256_srai_epi32(y, kFractionBits), _mm256_set1_epi32(limits.lastY - 1));
  const __m256i fractionX = _mm256_sub_epi32(x, _mm256_slli_epi32(wholeX, kFractionBits));
  const __m256i fractionY = _mm256_sub_epi32(y, _mm256_slli_epi32(wholeY, kFractionBits));
  const __m256i one = _mm256_set1_epi32(kFractionOne);
  const __m256i offset =
      _mm256_add_epi32(_mm256_mullo_epi32(wholeY, _mm256_set1_epi32(limits.stride)),
                       _mm256_mullo_epi32(wholeX, _mm256_set1_epi32(3)));
  const __m256i acrossPair =
      _mm256_or_si256(_mm256_sub_epi32(one, fractionX), _mm256_slli_epi32(fractionX, 8));
  const __m256i across = _mm256_or_si256(acrossPair, _mm256_slli_epi32(acrossPair, 16));
  const __m256i down = _mm256_mullo_epi16(
      _mm256_or_si256(_mm256_sub_epi32(one, fractionY), _mm256_slli_epi32(fractionY, 16)),
      dissolve);
  return {offset, across, down};
}

// Returns whether every sample's loads stay inside the photographs, so that
// the blend need not check them one by one.
[[gnu::target("avx2")]] bool runPointsAvx2(const CellMaps& c, float y, int xBegin, int count,
                                           PointLimits limits, int dissolveWeight,
                                           RunPoints& points) {
  const __m256i dissolveA = _mm256_set1_epi16(static_cast<std::int16_t>(dissolveWeight));
  const __m256i dissolveB =
      _mm256_set1_epi16(static_cast<std::int16_t>(kDissolveOne - dissolveWeight));
  const BilinearMap& m = c.frame;
  const float hyScalar = y - m.oy;
  const __m256 hy = _mm256_set1_ps(hyScalar);
  const __m256 k1Row = _mm256_set1_ps(c.crossEF - hyScalar * m.gx);
  const __m256 k2 = _mm256_set1_ps(c.k2);
  const __m256 inverseK2 = _mm256_set1_ps(c.inverseK2);
  const __m256 ex = _mm256_set1_ps(m.ex), ey = _mm256_set1_ps(m.ey);
  const __m256 fx = _mm256_set1_ps(m.fx), fy = _mm256_set1_ps(m.fy);
  const __m256 gx = _mm256_set1_ps(m.gx), gy = _mm256_set1_ps(m.gy);
  const __m256 zero = _mm256_setzero_ps();
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 highX = _mm256_set1_ps(limits.highX), highY = _mm256_set1_ps(limits.highY);
  const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const Map8 a = broadcast8(c.first);
  const Map8 b = broadcast8(c.second);
  // Each vector's work is one long chain of dependent steps (a square root,
  // then divisions): kBatch vectors go through every step together, so that
  // their chains overlap.
  constexpr int kBatch = kRunSlack / 8;
  if (limits.lastLoad < 0) limits.lastLoad = -1;
  const __m256i lastLoad = _mm256_set1_epi32(static_cast<std::int32_t>(limits.lastLoad));
  __m256i beyond = _mm256_setzero_si256();
  for (int n = 0; n < count; n += 8 * kBatch) {
    __m256 hx[kBatch], k0[kBatch], q[kBatch], vs[2][kBatch], us[2][kBatch], distances[2][kBatch];
#pragma GCC unroll 4
    for (int j = 0; j < kBatch; ++j) {
      // Pixel columns are small whole numbers: exact in float either way.
      const __m256 x = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(xBegin + n + 8 * j)), lanes);
      hx[j] = _mm256_sub_ps(x, _mm256_set1_ps(m.ox));
      const __m256 k1 = _mm256_add_ps(k1Row, _mm256_mul_ps(hx[j], gy));
      k0[j] = _mm256_sub_ps(_mm256_mul_ps(hx[j], ey), _mm256_mul_ps(hy, ex));
      const __m256 discriminant = _mm256_sub_ps(
          _mm256_mul_ps(k1, k1), _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(4.0f), k0[j]), k2));
      const __m256 root = _mm256_sqrt_ps(_mm256_max_ps(discriminant, zero));
      const __m256 negative = _mm256_cmp_ps(k1, zero, _CMP_LT_OQ);
      const __m256 signedRoot = _mm256_blendv_ps(root, _mm256_sub_ps(zero, root), negative);
      q[j] = _mm256_mul_ps(_mm256_set1_ps(-0.5f), _mm256_add_ps(k1, signedRoot));
    }
#pragma GCC unroll 4
    for (int j = 0; j < kBatch; ++j) {
      vs[0][j] = _mm256_mul_ps(q[j], inverseK2);
      vs[1][j] = _mm256_div_ps(k0[j], q[j]);
    }
#pragma GCC unroll 4
    for (int r = 0; r < 2; ++r) {
#pragma GCC unroll 4
      for (int j = 0; j < kBatch; ++j) {
        const __m256 v = vs[r][j];
        const __m256 dx = _mm256_add_ps(ex, _mm256_mul_ps(gx, v));
        const __m256 dy = _mm256_add_ps(ey, _mm256_mul_ps(gy, v));
        const __m256 acrossX = _mm256_cmp_ps(absolute8(dx), absolute8(dy), _CMP_GE_OQ);
        const __m256 numerator =
            _mm256_blendv_ps(_mm256_sub_ps(hy, _mm256_mul_ps(fy, v)),
                             _mm256_sub_ps(hx[j], _mm256_mul_ps(fx, v)), acrossX);
        us[r][j] = _mm256_div_ps(numerator, _mm256_blendv_ps(dy, dx, acrossX));
      }
    }
#pragma GCC unroll 4
    for (int r = 0; r < 2; ++r) {
#pragma GCC unroll 4
      for (int j = 0; j < kBatch; ++j)
        distances[r][j] = _mm256_add_ps(outside8(us[r][j]), outside8(vs[r][j]));
    }
#pragma GCC unroll 4
    for (int j = 0; j < kBatch; ++j) {
      const __m256 takeFirst =
          _mm256_or_ps(_mm256_cmp_ps(distances[0][j], distances[1][j], _CMP_LT_OQ),
                       _mm256_cmp_ps(distances[1][j], distances[1][j], _CMP_UNORD_Q));
      const __m256 u =
          _mm256_min_ps(_mm256_max_ps(_mm256_blendv_ps(us[1][j], us[0][j], takeFirst), zero), one);
      const __m256 v =
          _mm256_min_ps(_mm256_max_ps(_mm256_blendv_ps(vs[1][j], vs[0][j], takeFirst), zero), one);
      const __m256 uv = _mm256_mul_ps(u, v);
      const std::size_t i = static_cast<std::size_t>(n) + 8 * static_cast<std::size_t>(j);
      const __m256i pax = fixed8(mapAt8(a.ox, a.ex, a.fx, a.gx, u, v, uv), highX);
      const __m256i pay = fixed8(mapAt8(a.oy, a.ey, a.fy, a.gy, u, v, uv), highY);
      const __m256i pbx = fixed8(mapAt8(b.ox, b.ex, b.fx, b.gx, u, v, uv), highX);
      const __m256i pby = fixed8(mapAt8(b.oy, b.ey, b.fy, b.gy, u, v, uv), highY);
      const SampleLayout8 la = layout8(pax, pay, limits, dissolveA);
      const SampleLayout8 lb = layout8(pbx, pby, limits, dissolveB);
      store(points.offsetA, i, la.offset);
      store(points.acrossA, i, la.across);
      store(points.downA, i, la.down);
      store(points.offsetB, i, lb.offset);
      store(points.acrossB, i, lb.across);
      store(points.downB, i, lb.down);
      beyond = _mm256_or_si256(beyond, _mm256_or_si256(_mm256_cmpgt_epi32(la.offset, lastLoad),
                                                       _mm256_cmpgt_epi32(lb.offset, lastLoad)));
    }
  }
  return limits.lastLoad >= 0 && _mm256_testz_si256(beyond, beyond) != 0;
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
      out[3 * n + c] = static_cast<std::uint8_t>(
          (ca[c] * weightA + cb[c] * weightB + kResultHalf) >> kResultShift);
  }
}

#if defined(__x86_64__)
// The portable sample from the vector path's form of a point (photographs of
// two rows and columns at least): the same sums as samplePortable.
void sampleFromLayout(const Photo& photo, std::int32_t offset, std::int32_t across,
                      std::int32_t down, std::uint32_t out[3]) {
  const std::uint8_t* p = photo.pixels + offset;
  const auto left = static_cast<std::uint32_t>(across & 0xFF);
  const auto right = static_cast<std::uint32_t>((across >> 8) & 0xFF);
  const auto upper = static_cast<std::uint32_t>(down & 0xFFFF);
  const auto lower = static_cast<std::uint32_t>((down >> 16) & 0xFFFF);
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t top = p[c] * left + p[c + 3] * right;
    const std::uint32_t bottom = p[c + photo.stride] * left + p[c + photo.stride + 3] * right;
    out[c] = top * upper + bottom * lower;
  }
}

// One sample of a photograph, its channels as 32-bit numbers with
// 2 × kFractionBits fraction bits: the two rows' bytes side by side, each
// channel's left and right pixel of both rows in turn, weighed across by a
// multiply-add of bytes and down by one of 16-bit numbers.
[[gnu::target("avx2")]] __m128i sample4(const std::uint8_t* at, std::size_t stride,
                                        std::int32_t across, std::int32_t down) {
  const __m128i top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  const __m128i bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + stride));
  // Bytes r0 g0 b0 r1 g1 b1 of each row → r0 r1 (top), r0 r1 (bottom), g…, b…
  const __m128i order = _mm_setr_epi8(0, 3, 8, 11, 1, 4, 9, 12, 2, 5, 10, 13, -1, -1, -1, -1);
  const __m128i pairs = _mm_shuffle_epi8(_mm_unpacklo_epi64(top, bottom), order);
  const __m128i rows = _mm_maddubs_epi16(pairs, _mm_set1_epi32(across));
  return _mm_madd_epi16(rows, _mm_set1_epi32(down));
}

// Two neighbouring pixels at once, one in each half of the vector.
[[gnu::target("avx2")]] __m256i spreadPair(const std::int32_t* weights) {
  const __m256i pick = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  return _mm256_permutevar8x32_epi32(
      _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(weights))), pick);
}

[[gnu::target("avx2")]] __m256i samplePair(const std::uint8_t* first, const std::uint8_t* second,
                                           std::size_t stride, const std::int32_t* across,
                                           const std::int32_t* down) {
  const auto load = [](const std::uint8_t* at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
  };
  const __m128i one = _mm_unpacklo_epi64(load(first), load(first + stride));
  const __m128i two = _mm_unpacklo_epi64(load(second), load(second + stride));
  const __m256i order = _mm256_setr_epi8(0, 3, 8, 11, 1, 4, 9, 12, 2, 5, 10, 13, -1, -1, -1, -1, 0,
                                         3, 8, 11, 1, 4, 9, 12, 2, 5, 10, 13, -1, -1, -1, -1);
  const __m256i pairs = _mm256_shuffle_epi8(_mm256_set_m128i(two, one), order);
  const __m256i rows = _mm256_maddubs_epi16(pairs, spreadPair(across));
  return _mm256_madd_epi16(rows, spreadPair(down));
}

// The samples arrive weighed by the dissolve already (see SampleLayout8).
[[gnu::target("avx2")]] void blendRunAvx2(const RunPoints& points, int count, const Photo& a,
                                          const Photo& b, bool allInside, std::uint8_t* out) {
  const __m128i half = _mm_set1_epi32(static_cast<int>(kResultHalf));
  const __m256i half2 = _mm256_set1_epi32(static_cast<int>(kResultHalf));
  const std::uint8_t* const pixelsA = a.pixels;
  const std::uint8_t* const pixelsB = b.pixels;
  const std::size_t strideA = a.stride, strideB = b.stride;
  // Plain pointers: the byte stores below could otherwise alias the
  // vectors' own and have them read again at every pixel.
  const std::int32_t* const offsetsA = points.offsetA.data();
  const std::int32_t* const offsetsB = points.offsetB.data();
  const std::int32_t* const acrossA = points.acrossA.data();
  const std::int32_t* const acrossB = points.acrossB.data();
  const std::int32_t* const downA = points.downA.data();
  const std::int32_t* const downB = points.downB.data();
  // The 8-byte loads read two bytes beyond a sample's pixels: a sample whose
  // lower row is the photograph's last and whose pixels end it is left to
  // the portable code.
  const auto lastLoad = [](const Photo& photo) {
    return static_cast<std::int64_t>(photo.bytes) - static_cast<std::int64_t>(photo.stride) - 8;
  };
  const std::int64_t endA = lastLoad(a), endB = lastLoad(b);
  for (int n = 0; n < count;) {
    const auto i = static_cast<std::size_t>(n);
    const std::int32_t offsetA = offsetsA[i];
    const std::int32_t offsetB = offsetsB[i];
    const auto inside = [](std::int32_t offset, std::int64_t end) { return offset <= end; };
    if (n + 1 < count &&
        (allInside || (inside(offsetA, endA) && inside(offsetB, endB) &&
                       inside(offsetsA[i + 1], endA) && inside(offsetsB[i + 1], endB)))) {
      const __m256i sampleA =
          samplePair(pixelsA + offsetA, pixelsA + offsetsA[i + 1], strideA, acrossA + i, downA + i);
      const __m256i sampleB =
          samplePair(pixelsB + offsetB, pixelsB + offsetsB[i + 1], strideB, acrossB + i, downB + i);
      __m256i pixels = _mm256_add_epi32(sampleA, sampleB);
      pixels = _mm256_srli_epi32(_mm256_add_epi32(pixels, half2), kResultShift);
      pixels = _mm256_packus_epi16(_mm256_packs_epi32(pixels, pixels), pixels);
      const auto one = static_cast<std::uint32_t>(_mm256_cvtsi256_si32(pixels));
      const auto two =
          static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(pixels, 1)));
      // The first pixel's fourth byte is the second's first, stored next.
      std::memcpy(out + 3 * n, &one, 4);
      std::memcpy(out + 3 * n + 3, &two, 3);
      n += 2;
      continue;
    }
    if (!inside(offsetA, endA) || !inside(offsetB, endB)) {
      std::uint32_t ca[3], cb[3];
      sampleFromLayout(a, offsetA, acrossA[i], downA[i], ca);
      sampleFromLayout(b, offsetB, acrossB[i], downB[i], cb);
      for (int c = 0; c < 3; ++c)
        out[3 * n + c] = static_cast<std::uint8_t>((ca[c] + cb[c] + kResultHalf) >> kResultShift);
    } else {
      const __m128i sampleA = sample4(pixelsA + offsetA, strideA, acrossA[i], downA[i]);
      const __m128i sampleB = sample4(pixelsB + offsetB, strideB, acrossB[i], downB[i]);
      __m128i pixel = _mm_add_epi32(sampleA, sampleB);
      pixel = _mm_srli_epi32(_mm_add_epi32(pixel, half), kResultShift);
      pixel = _mm_packus_epi16(_mm_packs_epi32(pixel, pixel), pixel);
      const auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(pixel));
      std::memcpy(out + 3 * n, &bytes, 3);
    }
    ++n;
  }
}
#endif

void renderRun(const CellMaps& maps, int y, int xBegin, int count, PointLimits limits,
               const Photo& a, const Photo& b, int dissolveWeight, RunPoints& points,
               std::uint8_t* out, bool vector) {
#if defined(__x86_64__)
  if (vector) {
    const bool allInside =
        runPointsAvx2(maps, static_cast<float>(y), xBegin, count, limits, dissolveWeight, points);
    blendRunAvx2(points, count, a, b, allInside, out);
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
  const PointLimits limits{
      static_cast<float>((setup.width - 1) * kFractionOne),
      static_cast<float>((setup.height - 1) * kFractionOne),
      setup.width - 1,
      setup.height - 1,
      setup.width * 3,
      static_cast<std::int64_t>(a.bytes) - static_cast<std::int64_t>(a.stride) - 8};
  RowCells row(width);
  RunPoints points(width);
  std::vector<CellMaps> maps(kCellCount);
  for (int cell = 0; cell < kCellCount; ++cell)
    maps[static_cast<std::size_t>(cell)] = cellMapsOf(setup, cell);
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

// The rows are written and sampled without further checks: every picture
// must have the setup's size.
void checkRowsFit(const FullSizeFrameSetup& setup, const RgbImage& first, const RgbImage& second,
                  const RgbImage& frame) {
  checkSizes(first, second);
  const auto bytes =
      static_cast<std::size_t>(setup.width) * static_cast<std::size_t>(setup.height) * 3;
  if (first.width != setup.width || first.height != setup.height || frame.width != setup.width ||
      frame.height != setup.height || frame.rgb.size() < bytes ||
      setup.cellLine.size() != static_cast<std::size_t>(setup.height))
    throw std::invalid_argument("full-size rows: pictures of another size than the frame's");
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
  std::vector<int> coveredAbove(static_cast<std::size_t>(height), -1);
  int previous = -1;
  for (int y = 0; y < height; ++y) {
    const auto fy = static_cast<float>(y);
    float& line = setup.cellLine[static_cast<std::size_t>(y)];
    if (lineHasCell(setup, fy)) {
      line = fy;
      previous = y;
    } else if (lineHasCell(setup, fy - kLineNudge)) {
      line = fy - kLineNudge;
    } else if (lineHasCell(setup, fy + kLineNudge)) {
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
  checkRowsFit(setup, first, second, frame);
#if defined(__x86_64__)
  const bool vector = hasAvx2() && setup.width > 1 && setup.height > 1;
#else
  const bool vector = false;
#endif
  renderRows(setup, first, second, rowBegin, rowEnd, frame, vector);
}

void renderFullSizeRowsPortable(const FullSizeFrameSetup& setup, const RgbImage& first,
                                const RgbImage& second, int rowBegin, int rowEnd, RgbImage& frame) {
  checkRowsFit(setup, first, second, frame);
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

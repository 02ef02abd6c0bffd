#include "valdor/engine/full_size_render.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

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

// One row's cells: the cell of each pixel, and for the pixels no cell holds
// the nearest spans that end at or left of them and begin at or right of
// them.
struct RowCells {
  std::vector<std::int8_t> cellOf;
  std::vector<float> leftEnd;
  std::vector<std::int8_t> leftCell;
  std::vector<float> rightBegin;
  std::vector<std::int8_t> rightCell;
  explicit RowCells(int width)
      : cellOf(static_cast<std::size_t>(width)),
        leftEnd(static_cast<std::size_t>(width)),
        leftCell(static_cast<std::size_t>(width)),
        rightBegin(static_cast<std::size_t>(width)),
        rightCell(static_cast<std::size_t>(width)) {}
};

// Marks the pixels of row y inside each cell of the frame's grid, cells
// column by column and top down, a later cell over an earlier one.  Returns
// whether any pixel was marked.
bool markRowCells(const FullSizeFrameSetup& setup, float rowY, RowCells& row) {
  const int width = setup.width;
  std::fill(row.cellOf.begin(), row.cellOf.end(), kNoCell);
  std::fill(row.leftCell.begin(), row.leftCell.end(), kNoCell);
  std::fill(row.rightCell.begin(), row.rightCell.end(), kNoCell);
  bool any = false;
  for (int cell = 0; cell < kCellCount; ++cell) {
    const Corners c = cornersOf(setup.frame, cell);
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
      const float from = crossings[k], to = crossings[k + 1];
      const auto code = static_cast<std::int8_t>(cell);
      const int begin = std::max(0, firstColumnFrom(from, width));
      const int end = std::min(width, firstColumnFrom(to, width));
      if (begin < end) {
        std::fill(row.cellOf.begin() + begin, row.cellOf.begin() + end, code);
        any = true;
      }
      const auto left =
          static_cast<std::size_t>(std::clamp(firstColumnFrom(to, width), 0, width - 1));
      if (row.leftCell[left] == kNoCell || to >= row.leftEnd[left]) {
        row.leftEnd[left] = to;
        row.leftCell[left] = code;
      }
      const auto right =
          static_cast<std::size_t>(std::clamp(firstColumnFrom(from, width) - 1, 0, width - 1));
      if (row.rightCell[right] == kNoCell || from < row.rightBegin[right]) {
        row.rightBegin[right] = from;
        row.rightCell[right] = code;
      }
    }
  }
  return any;
}

// A pixel that no cell holds (on the frame's last row or column, or where a
// folded grid leaves a hole) takes the cell of the nearest span on its row,
// its (u, v) then clamped into that cell.
void fillUnmarked(RowCells& row, int width) {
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

// The frame point's (u, v) in its cell: of the two roots of the inverse
// map's quadratic, the one nearer the unit square, clamped into it (a folded
// cell or a point beside the cell has no root inside).
struct CellParameters {
  float u, v;
};

float outside(float value) {
  if (value >= 0.0f && value <= 1.0f) return 0.0f;
  return value < 0.0f ? -value : value - 1.0f;
}

float clampUnit(float value) {
  // NaN (a degenerate cell) goes to 0.
  return value >= 0.0f ? (value <= 1.0f ? value : 1.0f) : 0.0f;
}

CellParameters invertBilinear(const BilinearMap& m, float px, float py) {
  const float hx = px - m.ox;
  const float hy = py - m.oy;
  // (h − v·f) × (e + v·g) = 0: k2·v² + k1·v + k0 = 0.
  const float k2 = m.gx * m.fy - m.gy * m.fx;
  const float k1 = (m.ex * m.fy - m.ey * m.fx) + (hx * m.gy - hy * m.gx);
  const float k0 = hx * m.ey - hy * m.ex;
  const float root = std::sqrt(std::max(k1 * k1 - 4.0f * k0 * k2, 0.0f));
  // The stable pair of roots: q / k2 and k0 / q, the latter the linear root
  // when k2 vanishes (a parallelogram).
  const float q = -0.5f * (k1 + (k1 < 0.0f ? -root : root));
  const float vs[2] = {q / k2, k0 / q};
  float us[2], distances[2];
  for (int r = 0; r < 2; ++r) {
    const float v = vs[r];
    const float dx = m.ex + m.gx * v;
    const float dy = m.ey + m.gy * v;
    us[r] = std::abs(dx) >= std::abs(dy) ? (hx - m.fx * v) / dx : (hy - m.fy * v) / dy;
    distances[r] = outside(us[r]) + outside(v);
  }
  // The second root unless the first is nearer; a NaN distance (a root at
  // infinity for a parallelogram) never wins.
  const int r = distances[0] < distances[1] || distances[1] != distances[1] ? 0 : 1;
  const float bestU = us[r], bestV = vs[r];
  return {clampUnit(bestU), clampUnit(bestV)};
}

// A photograph point in fixed point with kFractionBits, clamped into the
// picture; the last column and row are taken as the far end of the one
// before, so a sample never reads past the picture.
struct SamplePoint {
  int x0, y0;  // upper-left pixel
  int fx, fy;  // weight of the right column and the lower row
};

int fixedOf(float value, int last) {
  const float scaled = value * static_cast<float>(kFractionOne) + 0.5f;
  const float high = static_cast<float>(last * kFractionOne);
  return static_cast<int>(std::floor(std::clamp(scaled, 0.0f, high)));
}

void splitFixed(int fixed, int last, int& whole, int& fraction) {
  whole = fixed >> kFractionBits;
  fraction = fixed & (kFractionOne - 1);
  if (whole >= last && last > 0) {
    whole = last - 1;
    fraction = kFractionOne;
  }
}

SamplePoint samplePointOf(float x, float y, int width, int height) {
  SamplePoint s{};
  splitFixed(fixedOf(x, width - 1), width - 1, s.x0, s.fx);
  splitFixed(fixedOf(y, height - 1), height - 1, s.y0, s.fy);
  return s;
}

// One channel's bilinear sample with 2 × kFractionBits fraction bits.
std::uint32_t sampleChannel(const std::uint8_t* photo, std::size_t right, std::size_t down,
                            const SamplePoint& s, int channel) {
  const std::uint8_t* p = photo + channel;
  const std::uint32_t top = p[0] * static_cast<std::uint32_t>(kFractionOne - s.fx) +
                            p[right] * static_cast<std::uint32_t>(s.fx);
  const std::uint32_t bottom = p[down] * static_cast<std::uint32_t>(kFractionOne - s.fx) +
                               p[down + right] * static_cast<std::uint32_t>(s.fx);
  return top * static_cast<std::uint32_t>(kFractionOne - s.fy) +
         bottom * static_cast<std::uint32_t>(s.fy);
}

struct Sampler {
  const std::uint8_t* pixels;
  int width, height;
  std::size_t stride;

  // The three channels of the bilinear sample at s.
  void sample(const SamplePoint& s, std::uint32_t out[3]) const {
    const std::uint8_t* at =
        pixels + static_cast<std::size_t>(s.y0) * stride + static_cast<std::size_t>(s.x0) * 3;
    const std::size_t right = width > 1 ? 3 : 0;
    const std::size_t down = height > 1 ? stride : 0;
    for (int c = 0; c < 3; ++c) out[c] = sampleChannel(at, right, down, s, c);
  }
};

Sampler samplerOf(const RgbImage& image) {
  return {image.rgb.data(), image.width, image.height, static_cast<std::size_t>(image.width) * 3};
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
  const int width = setup.width;
  const Sampler a = samplerOf(first);
  const Sampler b = samplerOf(second);
  const auto weightA = static_cast<std::uint32_t>(setup.dissolveWeight);
  const auto weightB = static_cast<std::uint32_t>(kDissolveOne - setup.dissolveWeight);
  RowCells row(width);
  const std::vector<std::int8_t>& cellOf = row.cellOf;
  BilinearMap frameMaps[kCellCount], firstMaps[kCellCount], secondMaps[kCellCount];
  for (int cell = 0; cell < kCellCount; ++cell) {
    frameMaps[cell] = bilinearOf(cornersOf(setup.frame, cell));
    firstMaps[cell] = bilinearOf(cornersOf(setup.first, cell));
    secondMaps[cell] = bilinearOf(cornersOf(setup.second, cell));
  }
  for (int y = std::max(0, rowBegin); y < std::min(rowEnd, setup.height); ++y) {
    if (!setup.anyCell) {
      std::fill(row.cellOf.begin(), row.cellOf.end(), 0);
    } else {
      markRowCells(setup, setup.cellLine[static_cast<std::size_t>(y)], row);
      fillUnmarked(row, width);
    }
    std::uint8_t* out = frame.rgb.data() + rgbOffset(frame, 0, y);
    for (int x = 0; x < width; ++x) {
      const int cell = cellOf[static_cast<std::size_t>(x)];
      const CellParameters p =
          invertBilinear(frameMaps[cell], static_cast<float>(x), static_cast<float>(y));
      const auto at = [&](const BilinearMap& m) {
        return GridPointF{m.ox + p.u * m.ex + p.v * m.fx + p.u * p.v * m.gx,
                          m.oy + p.u * m.ey + p.v * m.fy + p.u * p.v * m.gy};
      };
      const GridPointF pa = at(firstMaps[cell]);
      const GridPointF pb = at(secondMaps[cell]);
      std::uint32_t ca[3], cb[3];
      a.sample(samplePointOf(pa.x, pa.y, a.width, a.height), ca);
      b.sample(samplePointOf(pb.x, pb.y, b.width, b.height), cb);
      for (int c = 0; c < 3; ++c)
        out[3 * x + c] = static_cast<std::uint8_t>(
            (ca[c] * weightA + cb[c] * weightB + kResultHalf) >> kResultShift);
    }
  }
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

#include "valdor/engine/frame_compute.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morph {

namespace {

constexpr int kLastMeshRow = kMeshRows - 1;        // 31
constexpr int kLastMeshColumn = kMeshColumns - 1;  // 19
// Edges advance by a 32nd and rows by a 20th of their length, not by a 31st
// and a 19th: the last interval of each spans about two steps.
constexpr int kEdgeDivisor = 32;
constexpr int kRowDivisor = 20;
constexpr int kRightOffsetFixed = RIGHT_GRID_OFFSET << SUBPIXEL_SHIFT;  // 10,240
constexpr int kLastX = kPhotoWidth - 1;
constexpr int kLastY = kPhotoHeight - 1;
constexpr int kSmoothWeightSum = 20;  // 1-2-1 / 2-8-2 / 1-2-1

std::int16_t clampTo(int value, int low, int high) {
  return static_cast<std::int16_t>(std::clamp(value, low, high));
}

std::int16_t roundToInt16(double value) {
  const double rounded = std::round(value);  // halves away from zero
  if (!(rounded >= -32768.0)) return -32768;
  if (rounded > 32767.0) return 32767;
  return static_cast<std::int16_t>(rounded);
}

// A weight outside 0..1 is the nearer end; NaN is the second photograph.
double weightInRange(double w) {
  if (!(w > 0.0)) return 0.0;
  return w > 1.0 ? 1.0 : w;
}

std::int16_t toFixed(std::int16_t pixel) {
  return static_cast<std::int16_t>(pixel * (1 << SUBPIXEL_SHIFT));
}

inline QuadPoint pixelOf(MeshPoint point) {
  // An arithmetic shift: the pixel of a negative coordinate rounds down.
  return {static_cast<std::int16_t>(point.x >> SUBPIXEL_SHIFT),
          static_cast<std::int16_t>(point.y >> SUBPIXEL_SHIFT)};
}

// A block the frame can sample directly: the whole file plus the byte that
// an even-length move of its last pixel row would bring along.  Anything less
// is left to the store to refuse, exactly as a read of the last pixel would.
const std::uint8_t* photoBytes(StoreHandle handle) {
  std::uint32_t size = 0;
  const std::uint8_t* data = platform::storeBlockData(handle, &size);
  if (data && size > kPhotoFileSize) return data;
  std::uint8_t pixel[4];
  std::uint32_t offset = photoPixelOffset(kLastX, kLastY);
  readStore(pixel, 0, 3, offset, handle);
  return platform::storeBlockData(handle, nullptr);
}

constexpr int kBytesPerPixel = 3;

// n div 20 for every n up to 20 × 255, the largest smoothing sum: 3277 / 2^16
// exceeds 1/20 by less than 1/(20 × 5100), so no quotient reaches the next.
constexpr unsigned kDivide20Multiplier = 3277;
constexpr unsigned kDivide20Shift = 16;
constexpr unsigned divideBy20(unsigned n) { return (n * kDivide20Multiplier) >> kDivide20Shift; }
static_assert([] {
  for (unsigned n = 0; n <= kSmoothWeightSum * 255u; ++n) {
    if (divideBy20(n) != n / kSmoothWeightSum) return false;
  }
  return true;
}());

}  // namespace

void sampleOffsetsOfRow(const MeshPoint* row, int xOffset, std::int32_t* offsets) {
#if defined(__SSE2__)
  // (x, y) pairs of 16 bits: one multiply-add gives 3 x + 960 y per point,
  // exactly, for any 16-bit values.
  static_assert(kMeshColumns % 4 == 0);
  const __m128i factors = _mm_set1_epi32(kBytesPerPixel | (kBytesPerPixel * kPhotoWidth) << 16);
  const __m128i start = _mm_set1_epi32(kTgaHeaderSize - kBytesPerPixel * xOffset);
  for (int c = 0; c < kMeshColumns; c += 4) {
    __m128i points;
    std::memcpy(&points, row + c, sizeof points);
    const __m128i pixels = _mm_srai_epi16(points, SUBPIXEL_SHIFT);
    const __m128i at = _mm_add_epi32(_mm_madd_epi16(pixels, factors), start);
    std::memcpy(offsets + c, &at, sizeof at);
  }
#else
  for (int c = 0; c < kMeshColumns; ++c) offsets[c] = sampleOffsetOf(row[c], xOffset);
#endif
}

ControlGrid clampGridToPhoto(const ControlGrid& grid, int xOffset) {
  ControlGrid clamped = grid;
  for (GridPoint& point : clamped.points) {
    point.x = clampTo(point.x, xOffset, xOffset + kLastX);
    point.y = clampTo(point.y, 0, kLastY);
  }
  return clamped;
}

void setCellCorners(CellMesh& mesh, const ControlGrid& grid, int i, int j) {
  const auto corner = [&](int column, int row) {
    const GridPoint& point = grid.points[gridIndex(column, row)];
    return MeshPoint{toFixed(point.x), toFixed(point.y)};
  };
  mesh.at[0][0] = corner(i, j);
  mesh.at[0][kLastMeshColumn] = corner(i + 1, j);
  mesh.at[kLastMeshRow][0] = corner(i, j + 1);
  mesh.at[kLastMeshRow][kLastMeshColumn] = corner(i + 1, j + 1);
}

void interpolateCorners(CellMesh& frame, const CellMesh& first, const CellMesh& second, double t) {
  static constexpr int kCorners[4][2] = {
      {0, 0}, {0, kLastMeshColumn}, {kLastMeshRow, 0}, {kLastMeshRow, kLastMeshColumn}};
  for (const auto& corner : kCorners) {
    const MeshPoint a = first.at[corner[0]][corner[1]];
    const MeshPoint b = second.at[corner[0]][corner[1]];
    frame.at[corner[0]][corner[1]] = {roundToInt16(t * a.x + (1.0 - t) * (b.x - kRightOffsetFixed)),
                                      roundToInt16(t * a.y + (1.0 - t) * b.y)};
  }
}

void fillMesh(CellMesh& mesh) {
  // C++ integer division truncates toward zero, which is the rule here.
  const auto fillEdge = [&](int c) {
    const MeshPoint top = mesh.at[0][c];
    const MeshPoint bottom = mesh.at[kLastMeshRow][c];
    const int sx = (bottom.x - top.x) / kEdgeDivisor;
    const int sy = (bottom.y - top.y) / kEdgeDivisor;
    for (int r = 1; r < kLastMeshRow; ++r) {
      mesh.at[r][c] = {static_cast<std::int16_t>(top.x + r * sx),
                       static_cast<std::int16_t>(top.y + r * sy)};
    }
  };
  fillEdge(0);
  fillEdge(kLastMeshColumn);
  for (auto& row : mesh.at) {
    const MeshPoint left = row[0];
    const MeshPoint right = row[kLastMeshColumn];
    const int sx = (right.x - left.x) / kRowDivisor;
    const int sy = (right.y - left.y) / kRowDivisor;
#if defined(__SSE2__)
    // Four points at a time as 16-bit (x, y) pairs: left + c × step wraps in
    // 16 bits exactly as the conversion of the integer sum does.  Column 0
    // comes out as the left corner itself; the right corner is put back.
    static_assert(kMeshColumns % 4 == 0);
    const auto pairOf = [](int x, int y) {
      return static_cast<int>(static_cast<std::uint16_t>(x) |
                              static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16);
    };
    const __m128i start = _mm_set1_epi32(pairOf(left.x, left.y));
    const __m128i step = _mm_set1_epi32(pairOf(sx, sy));
    for (int c = 0; c < kMeshColumns; c += 4) {
      const auto column = [c](int k) { return static_cast<short>(c + k); };
      const __m128i columns = _mm_setr_epi16(column(0), column(0), column(1), column(1), column(2),
                                             column(2), column(3), column(3));
      __m128i points = _mm_add_epi16(start, _mm_mullo_epi16(columns, step));
      if (c + 4 == kMeshColumns) {
        // The right corner goes back in the register, so that each point is
        // written by one store (later reads of the row then find it whole).
        points = _mm_insert_epi16(points, right.x, 6);
        points = _mm_insert_epi16(points, right.y, 7);
      }
      std::memcpy(&row[c], &points, sizeof points);
    }
#else
    for (int c = 1; c < kLastMeshColumn; ++c) {
      row[c] = {static_cast<std::int16_t>(left.x + c * sx),
                static_cast<std::int16_t>(left.y + c * sy)};
    }
#endif
  }
}

double frameWeight(int k, int lastFrameIndex) {
  if (lastFrameIndex == 0) return 1.0;
  return 1.0 - static_cast<double>(k) / static_cast<double>(lastFrameIndex);
}

int blendWeight(double t) { return static_cast<int>(std::lround(kBlendOne * t)); }

void warpCell(const CellMesh& first, const CellMesh& second, const CellMesh& frame, int weight,
              const PhotoPair& photos, FramePlanes& planes, EdgeTable& edges) {
  // Each frame point is a corner of up to four sub-quads: its pixel is taken
  // once, a mesh row at a time, and a row of sub-quads painted in one call.
  // A row's samples are blended all at once, in whole vectors.
  static_assert(sizeof(PixelColour) == kBytesPerPixel);
  QuadPoint rows[2][kMeshColumns];
  // One colour more than the row has: the last colour's store runs one
  // byte into it.
  PixelColour colours[kMeshColumns];
  const auto firstShare = static_cast<std::uint16_t>(weight);
  const auto secondShare = static_cast<std::uint16_t>(kBlendOne - weight);
  for (int c = 0; c < kMeshColumns; ++c) rows[0][c] = pixelOf(frame.at[0][c]);
  for (int r = 0; r < kLastMeshRow; ++r) {
    const QuadPoint* upper = rows[r & 1];
    QuadPoint* lower = rows[(r + 1) & 1];
    for (int c = 0; c < kMeshColumns; ++c) lower[c] = pixelOf(frame.at[r + 1][c]);
    std::int32_t firstAt[kMeshColumns];
    std::int32_t secondAt[kMeshColumns];
    // No clamp here: the grids are clamped once per frame, and every mesh
    // point lies between its cell's corners (each step is truncated toward
    // zero and taken at most 30 of 32 or 18 of 20 times), so it stays in the
    // photograph.
    sampleOffsetsOfRow(first.at[r], 0, firstAt);
    sampleOffsetsOfRow(second.at[r], RIGHT_GRID_OFFSET, secondAt);
    auto* colourBytes = reinterpret_cast<std::uint8_t*>(colours);
#if defined(__SSE2__)
    // Each sample as the four bytes that end with its pixel (the header
    // comes before the first pixel, so the byte before a pixel is always
    // there), four samples to a vector, blended in 16-bit lanes and left in
    // registers until each colour is stored whole: the blend reads nothing
    // that small stores have just written.
    static_assert(kMeshColumns % 4 == 0);
    const auto sample = [](const std::uint8_t* pixel) {
      std::uint32_t word;
      std::memcpy(&word, pixel - 1, sizeof word);
      return static_cast<int>(word);
    };
    const __m128i zero = _mm_setzero_si128();
    const __m128i firstShares = _mm_set1_epi16(static_cast<short>(firstShare));
    const __m128i secondShares = _mm_set1_epi16(static_cast<short>(secondShare));
    for (int c = 0; c < kMeshColumns; c += 4) {
      const __m128i a = _mm_setr_epi32(
          sample(photos.first + firstAt[c]), sample(photos.first + firstAt[c + 1]),
          sample(photos.first + firstAt[c + 2]), sample(photos.first + firstAt[c + 3]));
      const __m128i b = _mm_setr_epi32(
          sample(photos.second + secondAt[c]), sample(photos.second + secondAt[c + 1]),
          sample(photos.second + secondAt[c + 2]), sample(photos.second + secondAt[c + 3]));
      const auto blend = [&](__m128i aHalf, __m128i bHalf) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(aHalf, firstShares),
                                            _mm_mullo_epi16(bHalf, secondShares)),
                              8);
      };
      const __m128i low = blend(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
      const __m128i high = blend(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
      __m128i blended = _mm_packus_epi16(low, high);
      for (int k = 0; k < 4 && c + k < kLastMeshColumn; ++k) {
        const auto colour = static_cast<std::uint32_t>(_mm_cvtsi128_si32(blended)) >> 8;
        std::memcpy(colourBytes + kBytesPerPixel * (c + k), &colour, sizeof colour);
        blended = _mm_srli_si128(blended, 4);
      }
    }
#else
    for (int c = 0; c < kLastMeshColumn; ++c) {
      const std::uint8_t* a = photos.first + firstAt[c];
      const std::uint8_t* b = photos.second + secondAt[c];
      for (int k = 0; k < kBytesPerPixel; ++k) {
        colourBytes[kBytesPerPixel * c + k] = blendShares(a[k], b[k], firstShare, secondShare);
      }
    }
#endif
    fillQuadRow(planes, edges, upper, lower, colours, kLastMeshColumn);
  }
}

void computeFrameFromPhotos(const GridPair& grids, double t, const PhotoPair& photos,
                            FramePlanes& planes, EdgeTable& edges, const FrameProgress* progress) {
  computeFrameFromPhotos(grids, FrameWeights{t, t}, photos, planes, edges, progress);
}

void computeFrameFromPhotos(const GridPair& grids, FrameWeights weights, const PhotoPair& photos,
                            FramePlanes& planes, EdgeTable& edges, const FrameProgress* progress) {
  const double t = weightInRange(weights.warp);
  const int weight = blendWeight(weightInRange(weights.dissolve));
  const ControlGrid left = clampGridToPhoto(grids.left, 0);
  const ControlGrid right = clampGridToPhoto(grids.right, RIGHT_GRID_OFFSET);
  CellMesh first;
  CellMesh second;
  CellMesh frame;
  for (int i = 0; i < kGridCells; ++i) {
    for (int j = 0; j < kGridCells; ++j) {
      setCellCorners(first, left, i, j);
      setCellCorners(second, right, i, j);
      interpolateCorners(frame, first, second, t);
      fillMesh(first);
      fillMesh(second);
      fillMesh(frame);
      warpCell(first, second, frame, weight, photos, planes, edges);
      if (progress && progress->cellDone) progress->cellDone(progress->context, i, j);
    }
  }
}

PhotoPair photoPairOf(StoreHandle firstPhoto, StoreHandle secondPhoto) {
  return {photoBytes(firstPhoto), photoBytes(secondPhoto)};
}

void computeFrame(const GridPair& grids, double t, StoreHandle firstPhoto, StoreHandle secondPhoto,
                  FramePlanes& planes, EdgeTable& edges, const FrameProgress* progress) {
  computeFrameFromPhotos(grids, t, photoPairOf(firstPhoto, secondPhoto), planes, edges, progress);
}

void computeFrame(const GridPair& grids, FrameWeights weights, StoreHandle firstPhoto,
                  StoreHandle secondPhoto, FramePlanes& planes, EdgeTable& edges,
                  const FrameProgress* progress) {
  computeFrameFromPhotos(grids, weights, photoPairOf(firstPhoto, secondPhoto), planes, edges,
                         progress);
}

void smoothFrame(FramePlanes& planes) {
  // The planes do not interact, so their order
  // (blue, red, green) is free to become all three at once: each row's left
  // neighbour chains it into one serial dependency, and three independent
  // chains run side by side.
  //
  // Every term but the left neighbour's is known before a row starts (the
  // row above is finished, this row and the next are still original), split
  // by column into whole-row sums that vectorise: the left column's upper and
  // lower pixels, the centre column, the right column.
  struct RowSums {
    std::uint16_t outer[kPhotoWidth];   // up + down
    std::uint16_t centre[kPhotoWidth];  // 2 up + 8 row + 2 down
    std::uint16_t right[kPhotoWidth];   // up + 2 row + down
  };
  RowSums sums[3];
  for (int y = 1; y < kLastY; ++y) {
    std::uint8_t* rows[3];
    for (int p = 0; p < 3; ++p) {
      std::uint8_t* row = planes.plane[p] + kPhotoWidth * y;
      const std::uint8_t* up = row - kPhotoWidth;
      const std::uint8_t* down = row + kPhotoWidth;
      rows[p] = row;
      RowSums& sum = sums[p];
      for (int x = 0; x < kPhotoWidth; ++x) {
        const auto outer = static_cast<std::uint16_t>(up[x] + down[x]);
        sum.outer[x] = outer;
        sum.centre[x] = static_cast<std::uint16_t>(2 * outer + 8 * row[x]);
        sum.right[x] = static_cast<std::uint16_t>(outer + 2 * row[x]);
      }
    }
    const auto rest = [&](int p, int x) -> unsigned {
      return sums[p].outer[x - 1] + sums[p].centre[x] + sums[p].right[x + 1];
    };
    unsigned left0 = rows[0][0], left1 = rows[1][0], left2 = rows[2][0];
    for (int x = 1; x < kLastX; ++x) {
      left0 = divideBy20(rest(0, x) + 2 * left0);
      left1 = divideBy20(rest(1, x) + 2 * left1);
      left2 = divideBy20(rest(2, x) + 2 * left2);
      rows[0][x] = static_cast<std::uint8_t>(left0);
      rows[1][x] = static_cast<std::uint8_t>(left1);
      rows[2][x] = static_cast<std::uint8_t>(left2);
    }
  }
}

}  // namespace morph

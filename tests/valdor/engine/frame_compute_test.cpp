/*
 * Checks the arithmetic that turns two photographs and a pair of control grids into one blended
 * frame. The first tests take the steps singly: filling a cell's mesh from its corners, mixing the
 * corners of two meshes, blending bytes and finding a photograph pixel, against worked numbers or
 * a plain recomputation. The later ones compute whole frames and read the three colour planes,
 * using photographs whose pixels make a wrong sample visible. Planes keep what a frame does not
 * paint, so the starting value and the order of frames in one set matter. Random input comes from
 * fixed seeds, so a failing run can be repeated.
 */
#include "valdor/engine/frame_compute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/valdor/engine/frame_fixtures.h"
#include "tests/valdor/engine/literal_frame.h"
#include "tests/valdor/engine/stop_fixture.h"

namespace {

using engine_fixtures::PlaneSet;
using engine_fixtures::StoredPhoto;
using morph::CellMesh;
using morph::PixelColour;

// Pixel columns of mesh row 0 and pixel rows of mesh column 0.
std::vector<int> meshColumns(const CellMesh& mesh) {
  // Mesh coordinates count 32nds of a pixel, so shifting right by 5 gives the pixel: 1024 becomes
  // column 32 and 51 becomes column 1.
  std::vector<int> columns;
  for (int c = 0; c < morph::kMeshColumns; ++c) columns.push_back(mesh.at[0][c].x >> 5);
  return columns;
}
std::vector<int> meshRows(const CellMesh& mesh) {
  std::vector<int> rows;
  for (int r = 0; r < morph::kMeshRows; ++r) rows.push_back(mesh.at[r][0].y >> 5);
  return rows;
}

// Builds the mesh of cell (i, j), i counting columns and j rows, from the left grid. The corners
// must be set first, since fillMesh derives the other points from them.
CellMesh defaultCellMesh(int i, int j) {
  const morph::GridPair grids = engine_fixtures::defaultGrids();
  CellMesh mesh{};
  morph::setCellCorners(mesh, grids.left, i, j);
  morph::fillMesh(mesh);
  return mesh;
}

// The cell is 32 by 20 pixels, 1024 by 640 in mesh units. Its steps are 1024 / 20 = 51 and 640 /
// 32 = 20, though 19 and 31 steps would span it, so the remainder falls on the last step: column
// 18 is at 918, pixel 28, and column 19 at pixel 32. Likewise the rows go from 18 straight to 20.
TEST(FillMesh, DefaultOriginCell) {
  const CellMesh mesh = defaultCellMesh(0, 0);
  EXPECT_EQ(mesh.at[0][0].x, 0);
  EXPECT_EQ(mesh.at[0][19].x, 1024);
  EXPECT_EQ(mesh.at[31][0].y, 640);
  for (int c = 0; c < 19; ++c) EXPECT_EQ(mesh.at[7][c].x, 51 * c) << c;
  for (int r = 0; r < 31; ++r) EXPECT_EQ(mesh.at[r][11].y, 20 * r) << r;
  EXPECT_EQ(meshColumns(mesh), (std::vector<int>{0,  1,  3,  4,  6,  7,  9,  11, 12, 14,
                                                 15, 17, 19, 20, 22, 23, 25, 27, 28, 32}));
  EXPECT_EQ(meshRows(mesh),
            (std::vector<int>{0,  0,  1,  1,  2,  3,  3,  4,  5,  5,  6,  6,  7,  8,  8,  9,
                              10, 10, 11, 11, 12, 13, 13, 14, 15, 15, 16, 16, 17, 18, 18, 20}));
}

// The last default grid column stands at 319 and not 320, so this cell is 31 pixels wide: 319 * 32
// - 288 * 32 = 992. Column 18 is then at 9216 + 18 * 49 = 10098, which is pixel 315.
TEST(FillMesh, LastColumnStepTruncatesTo49) {
  const CellMesh mesh = defaultCellMesh(9, 4);
  EXPECT_EQ(mesh.at[3][1].x - mesh.at[3][0].x, 49);  // 992 / 20 = 49.6
  const std::vector<int> columns = meshColumns(mesh);
  EXPECT_EQ(columns[0], 288);
  EXPECT_EQ(columns[1], 289);
  EXPECT_EQ(columns[2], 291);
  EXPECT_EQ(columns[3], 292);
  EXPECT_EQ(columns[18], 315);
  EXPECT_EQ(columns[19], 319);
}

TEST(FillMesh, StepsTruncateTowardZeroBothWays) {
  // A falling edge: (−100) / 32 is −3, not −4, and the rows accumulate it.
  CellMesh mesh{};
  // Corner order is row first, then column; each value is {x, y}. The left edge falls by 100 in x
  // and rises by 31 in y, the top edge falls by 39, and the right edge falls from 461 to 400.
  mesh.at[0][0] = {500, 300};
  mesh.at[31][0] = {400, 300 + 31};
  mesh.at[0][19] = {500 - 39, 300};
  mesh.at[31][19] = {400, 300};
  morph::fillMesh(mesh);
  EXPECT_EQ(mesh.at[1][0].x, 497);
  // Thirty steps of -3 reach 410, while the corner in row 31 stays at 400: the mesh takes up the
  // lost fractions in its last step.
  EXPECT_EQ(mesh.at[30][0].x, 500 - 90);
  EXPECT_EQ(mesh.at[30][0].y, 300);                 // 31 / 32 is 0
  EXPECT_EQ(mesh.at[0][1].x, 499);                  // −39 / 20 is −1
  EXPECT_EQ(mesh.at[30][19].x, 500 - 39 - 30 * 1);  // 461 → 400: −61 / 32 = −1
}

TEST(FillMesh, AnyCornersGiveTheTruncatedStepsWrappedTo16Bits) {
  // Corners anywhere in 16 bits, as a hand-made grid file could give before
  // clamping: each point is the integer sum converted to 16 bits.
  std::mt19937 random(8);
  std::uniform_int_distribution<int> any16(-32768, 32767);
  for (int n = 0; n < 500; ++n) {
    CellMesh mesh{};
    for (auto [r, c] : {std::pair{0, 0}, {0, 19}, {31, 0}, {31, 19}}) {
      mesh.at[r][c] = {static_cast<std::int16_t>(any16(random)),
                       static_cast<std::int16_t>(any16(random))};
    }
    // The first mesh pins the widest spans: x differs by 65535 and y by -65535. A difference held
    // in 16 bits would wrap to -1 and 1, so it has to be taken in a wider type.
    if (n == 0) {
      mesh.at[0][0] = {-32768, 32767};
      mesh.at[0][19] = {32767, -32768};
    }
    CellMesh expected = mesh;
    // The outer columns come first because the row loop below reads columns 0 and 19 of every row
    // as its ends. Both divisions are done in int and truncate toward zero.
    for (int c : {0, 19}) {
      const int sx = (expected.at[31][c].x - expected.at[0][c].x) / 32;
      const int sy = (expected.at[31][c].y - expected.at[0][c].y) / 32;
      for (int r = 1; r <= 30; ++r) {
        expected.at[r][c] = {static_cast<std::int16_t>(expected.at[0][c].x + r * sx),
                             static_cast<std::int16_t>(expected.at[0][c].y + r * sy)};
      }
    }
    for (auto& row : expected.at) {
      const int sx = (row[19].x - row[0].x) / 20, sy = (row[19].y - row[0].y) / 20;
      for (int c = 1; c <= 18; ++c) {
        row[c] = {static_cast<std::int16_t>(row[0].x + c * sx),
                  static_cast<std::int16_t>(row[0].y + c * sy)};
      }
    }
    morph::fillMesh(mesh);
    for (int r = 0; r < morph::kMeshRows; ++r) {
      for (int c = 0; c < morph::kMeshColumns; ++c) {
        ASSERT_EQ(mesh.at[r][c].x, expected.at[r][c].x) << r << "," << c << " of mesh " << n;
        ASSERT_EQ(mesh.at[r][c].y, expected.at[r][c].y) << r << "," << c << " of mesh " << n;
      }
    }
  }
}

TEST(InterpolateCorners, RoundsHalvesAwayFromZero) {
  CellMesh a{}, b{}, t{};
  // The second grid lies 320 pixels further right, 320 * 32 = 10240 in mesh units, and
  // interpolateCorners has to take that off before mixing. Here (1 + 2) / 2 = 1.5 rounds to 2;
  // with the offset left in, the result would be above 5000.
  a.at[0][0] = {1, 3};
  b.at[0][0] = {10240 + 2, 0};  // x: 1.5 → 2; y: 1.5 → 2
  a.at[0][19] = {-1, -3};
  b.at[0][19] = {10240 - 2, 0};  // x: −1.5 → −2; y: −1.5 → −2
  a.at[31][0] = {100, 7};
  b.at[31][0] = {10240 + 100, 8};  // 100; 7.5 → 8
  a.at[31][19] = {4, 4};
  b.at[31][19] = {10240 + 5, 5};  // 4.5 → 5 twice
  morph::interpolateCorners(t, a, b, 0.5);
  EXPECT_EQ(t.at[0][0].x, 2);
  EXPECT_EQ(t.at[0][0].y, 2);
  EXPECT_EQ(t.at[0][19].x, -2);
  EXPECT_EQ(t.at[0][19].y, -2);
  EXPECT_EQ(t.at[31][0].x, 100);
  EXPECT_EQ(t.at[31][0].y, 8);
  EXPECT_EQ(t.at[31][19].x, 5);
  EXPECT_EQ(t.at[31][19].y, 5);
}

// Both default grids describe the same lattice, so any mix of them must give it back. The two
// products need not add up exactly in floating point, and a truncated sum could fall one unit
// short where rounding restores it.
TEST(InterpolateCorners, DefaultGridsGiveTheDefaultLatticeForEveryWeight) {
  const morph::GridPair grids = engine_fixtures::defaultGrids();
  for (int frames : {2, 3, 7, 15, 100, 300, 2048}) {
    for (int k = 0; k < frames; ++k) {
      // Every frame count in the list is at least 2, which keeps the divisor above zero; k then
      // takes t from 1 down to 0.
      const double t = 1.0 - static_cast<double>(k) / (frames - 1);
      for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
          CellMesh a{}, b{}, frame{};
          morph::setCellCorners(a, grids.left, i, j);
          morph::setCellCorners(b, grids.right, i, j);
          morph::interpolateCorners(frame, a, b, t);
          // Just the four corners are compared, since fillMesh is not called and the points
          // between them hold nothing computed.
          for (int r : {0, 31}) {
            for (int c : {0, 19}) {
              ASSERT_EQ(frame.at[r][c].x, a.at[r][c].x) << t << " cell " << i << "," << j;
              ASSERT_EQ(frame.at[r][c].y, a.at[r][c].y) << t << " cell " << i << "," << j;
            }
          }
        }
      }
    }
  }
}

TEST(Blend, WeightAndFloorTowardMinusInfinity) {
  struct Case {
    double t;
    int weight;
    int a, b, v;
  };
  // The weight is 256 t rounded to the nearest integer, and the value is b + floor((a - b) *
  // weight / 256). For 20 over 11 that is 11 + floor(4.5) = 15; for 11 over 20 it is 20 +
  // floor(-4.5) = 20 - 5 = 15. The case 3 / 512 gives 1.5, so weight 2, and 255 + floor(-1.99) =
  // 253.
  const Case cases[] = {
      {0.5, 128, 20, 11, 15},    {0.5, 128, 11, 20, 15},  // truncation would give 16
      {1.0, 256, 7, 200, 7},     {0.0, 0, 7, 200, 200},
      {1.0 / 512, 1, 255, 0, 0}, {3.0 / 512, 2, 0, 255, 253},  // halves of 256 t round up
      {0.25, 64, 0, 255, 191},   {0.75, 192, 0, 255, 63},  // −63.75 → −64, −191.25 → −192
  };
  for (const Case& c : cases) {
    EXPECT_EQ(morph::blendWeight(c.t), c.weight) << c.t;
    EXPECT_EQ(morph::blendChannel(c.a, c.b, c.weight), c.v) << c.a << "/" << c.b << " at " << c.t;
  }
}

TEST(Blend, SixteenBitSharesGiveTheSameByteForEveryWeightAndPair) {
  for (int w = 0; w <= morph::kBlendOne; ++w) {
    // The shares add up to 256, so a * first + b * second is at most 255 * 256 = 65280 and fits in
    // 16 unsigned bits. A signed 16-bit sum would not hold it.
    const auto first = static_cast<std::uint16_t>(w);
    const auto second = static_cast<std::uint16_t>(morph::kBlendOne - w);
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        ASSERT_EQ(morph::blendShares(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                     first, second),
                  morph::blendChannel(a, b, w))
            << a << "/" << b << " at " << w;
      }
    }
  }
}

TEST(SampleOffsets, ARowAtOnceGivesEachPointsOffsetForAny16BitPoints) {
  // The row's vector path against the one-point rule, on points anywhere in
  // 16 bits (negative ones shift down as the rule's do) and on the
  // photograph's corners, for both grids' offsets.
  std::mt19937 random(31);
  std::uniform_int_distribution<int> any16(-32768, 32767);
  for (int n = 0; n < 2000; ++n) {
    morph::MeshPoint row[morph::kMeshColumns];
    for (auto& point : row) {
      point = {static_cast<std::int16_t>(any16(random)), static_cast<std::int16_t>(any16(random))};
    }
    // The first row pins the ends of the range and the last position inside the photograph: 319 *
    // 32 + 31 = 10239 still shifts down to column 319, and one more would give 320.
    if (n == 0) {
      row[0] = {-32768, -32768};
      row[1] = {32767, 32767};
      row[2] = {0, 0};
      row[3] = {319 * 32 + 31, 199 * 32 + 31};
    }
    for (int xOffset : {0, morph::RIGHT_GRID_OFFSET}) {
      std::int32_t offsets[morph::kMeshColumns];
      morph::sampleOffsetsOfRow(row, xOffset, offsets);
      for (int c = 0; c < morph::kMeshColumns; ++c) {
        ASSERT_EQ(offsets[c], morph::sampleOffsetOf(row[c], xOffset))
            << row[c].x << "," << row[c].y << " from " << xOffset;
      }
    }
  }
  // The low five bits are dropped on both axes. A point of the second grid at x = 10240 lies on
  // column 0 of its own photograph once the grid offset is removed, and 5 * 32 + 7 = 167 is row 5.
  EXPECT_EQ(morph::sampleOffsetOf({319 * 32 + 31, 199 * 32}, 0), morph::photoPixelOffset(319, 199));
  EXPECT_EQ(morph::sampleOffsetOf({320 * 32, 5 * 32 + 7}, morph::RIGHT_GRID_OFFSET),
            morph::photoPixelOffset(0, 5));
}

// The second argument is the index of the last frame, not the number of frames, so 14 belongs to a
// run of 15. With a single frame it is 0, and the quotient 0 / 0 must not reach the result.
TEST(FrameWeight, FirstFrameIsTheFirstPhotographLastTheSecond) {
  EXPECT_EQ(morph::frameWeight(0, 14), 1.0);
  EXPECT_EQ(morph::frameWeight(14, 14), 0.0);
  EXPECT_EQ(morph::frameWeight(7, 14), 0.5);
  EXPECT_EQ(morph::frameWeight(1, 3), 1.0 - 1.0 / 3.0);
  EXPECT_EQ(morph::frameWeight(0, 0), 1.0);                      // one frame: the first photograph
  EXPECT_EQ(morph::blendWeight(morph::frameWeight(1, 3)), 171);  // 170.67
}

// The colour is listed in the order blue, green, red, which is also the order of planes 0, 1 and
// 2.
struct FrameCase {
  double t;
  PixelColour expected;
};

TEST(ComputeFrame, UniformPhotosGiveTheirBlendOnEveryPixel) {
  // Both photographs uniform: every pixel is covered by the default meshes and
  // shows the blend; no pixel keeps the planes' starting value.
  const StoredPhoto first(engine_fixtures::uniformPhoto({20, 11, 200}));
  const StoredPhoto second(engine_fixtures::uniformPhoto({11, 20, 0}));
  const FrameCase cases[] = {
      {1.0, {20, 11, 200}}, {0.0, {11, 20, 0}}, {0.5, {15, 15, 100}}, {0.25, {13, 17, 50}}};
  const morph::GridPair grids = engine_fixtures::defaultGrids();
  for (const FrameCase& c : cases) {
    // The starting value 77 occurs in none of the expected colours, so a pixel left unpainted
    // counts as wrong. At t = 0.25 the weight is 64: blue 11 + 2 = 13, green 20 - 3 = 17, red 0 +
    // 50 = 50.
    PlaneSet set(77);
    morph::EdgeTable edges{};
    morph::computeFrame(grids, c.t, first.handle, second.handle, set.planes, edges);
    const std::uint8_t expected[3] = {c.expected.blue, c.expected.green, c.expected.red};
    for (int p = 0; p < 3; ++p) {
      int wrong = 0;
      for (std::uint8_t v : set.bytes[p]) wrong += v != expected[p];
      EXPECT_EQ(wrong, 0) << "t " << c.t << " plane " << p;
    }
  }
}

// Photographs whose pixels name themselves: blue = x mod 256, green = y,
// red = x / 256; a frame then shows which photograph pixels were sampled.
std::vector<std::uint8_t> coordinatePhoto() {
  // One byte cannot hold 0 to 319, so x is split over two planes: x = 300 is stored as blue 44 and
  // red 1, and read back as 44 + 256 * 1.
  return engine_fixtures::makePhoto([](int x, int y) {
    return PixelColour{static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(y),
                       static_cast<std::uint8_t>(x >> 8)};
  });
}

TEST(ComputeFrame, DefaultGridsSampleOnlyTheMeshPoints) {
  const StoredPhoto first(coordinatePhoto());
  const StoredPhoto second(engine_fixtures::uniformPhoto({0, 0, 0}));
  PlaneSet set;
  morph::EdgeTable edges{};
  morph::computeFrame(engine_fixtures::defaultGrids(), 1.0, first.handle, second.handle, set.planes,
                      edges);
  std::set<int> columns, rows;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int sx = set.at(0, x, y) + 256 * set.at(2, x, y);
      const int sy = set.at(1, x, y);
      // These limits keep the samples that lie in cell (0, 0), so the sets can be compared with
      // the mesh columns and rows of that one cell.
      if (sx < 32) columns.insert(sx);
      if (sy < 20) rows.insert(sy);
    }
  }
  const std::set<int> sampledColumns = {0,  1,  3,  4,  6,  7,  9,  11, 12, 14,
                                        15, 17, 19, 20, 22, 23, 25, 27, 28};
  EXPECT_EQ(columns, sampledColumns);
  std::set<int> sampledRows;
  for (int r = 0; r < 19; ++r) sampledRows.insert(r);
  EXPECT_EQ(rows, sampledRows);  // row 19 never
  // t = 1 with default grids: each pixel shows a photograph pixel at or left
  // of and above itself, never further than one default mesh step.
  for (int y = 0; y < 200; y += 7) {
    for (int x = 0; x < 320; x += 5) {
      const int sx = set.at(0, x, y) + 256 * set.at(2, x, y);
      const int sy = set.at(1, x, y);
      // The bounds 4 and 2 are the widest gaps between mesh points, found in the last cells: mesh
      // columns 18 and 19 lie at 315 and 319 there, mesh rows 30 and 31 at 197 and 199.
      EXPECT_LE(sx, x);
      EXPECT_LE(x - sx, 4) << x << "," << y;
      EXPECT_LE(sy, y);
      EXPECT_LE(y - sy, 2) << x << "," << y;
    }
  }
}

TEST(ComputeFrame, TZeroShowsTheSecondPhotographThroughItsGrid) {
  // t = 0 with default grids is the second photograph resampled exactly as
  // t = 1 resamples the first.
  const StoredPhoto coordinates(coordinatePhoto());
  const StoredPhoto black(engine_fixtures::uniformPhoto({0, 0, 0}));
  const morph::GridPair grids = engine_fixtures::defaultGrids();
  // The same photograph goes through the left grid in one set and through the right grid in the
  // other. The black one has weight 0 both times, so a difference means that the second grid's
  // offset or weight is handled otherwise.
  PlaneSet asFirst, asSecond;
  morph::EdgeTable edges{};
  morph::computeFrame(grids, 1.0, coordinates.handle, black.handle, asFirst.planes, edges);
  morph::computeFrame(grids, 0.0, black.handle, coordinates.handle, asSecond.planes, edges);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(asFirst.bytes[p], asSecond.bytes[p]) << p;
}

TEST(ComputeFrame, ReportsEachCellColumnByColumn) {
  const StoredPhoto photo(engine_fixtures::uniformPhoto({1, 2, 3}));
  struct Log {
    std::vector<int> cells;
  } log;
  // The lambda captures nothing, so the log reaches it through the context pointer. Cell (3, 7) is
  // logged as 37, and the numbers run from 0 to 99 in order just when the rows are the inner loop.
  const morph::FrameProgress progress{
      [](void* context, int column, int row) {
        static_cast<Log*>(context)->cells.push_back(column * 10 + row);
      },
      &log};
  PlaneSet set;
  morph::EdgeTable edges{};
  morph::computeFrame(engine_fixtures::defaultGrids(), 0.5, photo.handle, photo.handle, set.planes,
                      edges, &progress);
  ASSERT_EQ(log.cells.size(), 100u);
  for (int n = 0; n < 100; ++n) EXPECT_EQ(log.cells[n], n);
}

TEST(ComputeFrame, LaterCellsPaintSharedBordersLast) {
  // Cell (0, 0) red, every other cell of the first photograph black: the
  // frame's pixel column 32 and row 20 belong to the later cells.
  const StoredPhoto first(engine_fixtures::makePhoto([](int x, int y) {
    return PixelColour{0, 0, static_cast<std::uint8_t>(x < 32 && y < 20 ? 255 : 0)};
  }));
  PlaneSet set;
  morph::EdgeTable edges{};
  morph::computeFrame(engine_fixtures::defaultGrids(), 1.0, first.handle, first.handle, set.planes,
                      edges);
  // The loops go on to row 20 and column 32, the first pixels beyond the red cell. Red there would
  // mean that cell (0, 0) was painted after its neighbours.
  for (int y = 0; y <= 20; ++y) {
    for (int x = 0; x <= 32; ++x) {
      EXPECT_EQ(set.at(2, x, y), x < 32 && y < 20 ? 255 : 0) << x << "," << y;
    }
  }
}

TEST(ComputeFrameStop, UnreadablePhotographStopsBeforeAnyPixel) {
  const StoredPhoto photo(engine_fixtures::uniformPhoto({1, 2, 3}));
  PlaneSet set(7);
  // The first handle is good and the second is not, so this copy shows that both photographs are
  // read before painting begins; a frame half painted from the first would differ from it.
  const std::vector<std::uint8_t> before = set.bytes[0];
  morph::EdgeTable edges{};
  const auto stop = engine_fixtures::stopOf([&] {
    morph::computeFrame(engine_fixtures::defaultGrids(), 0.5, photo.handle, 61, set.planes, edges);
  });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->exitStatus, 1);
  EXPECT_EQ(stop->message, "ERROR! XMS routine has reported error 163\n");
  EXPECT_EQ(set.bytes[0], before);
}

TEST(ClampGrid, PointsInsideKeepTheirValues) {
  morph::ControlGrid grid{};
  morph::makeDefaultGrid(grid, 320, 0);
  // Index 12 is point (1, 1) in a grid of 11 points a side, stored column by column. With offset
  // 320 the allowed range is 320 to 639 across and 0 to 199 down, so -5 becomes 320 and 700
  // becomes 639.
  grid.points[12] = {-5, 250};
  grid.points[13] = {700, -1};
  grid.points[14] = {400, 100};
  const morph::ControlGrid clamped = morph::clampGridToPhoto(grid, 320);
  EXPECT_EQ(clamped.points[12].x, 320);
  EXPECT_EQ(clamped.points[12].y, 199);
  EXPECT_EQ(clamped.points[13].x, 639);
  EXPECT_EQ(clamped.points[13].y, 0);
  EXPECT_EQ(clamped.points[14].x, 400);
  EXPECT_EQ(clamped.points[14].y, 100);
  EXPECT_EQ(clamped.points[120].x, 639);
}

TEST(ComputeFrame, DistortedAndHostileGridsStayInBounds) {
  // Runs under the sanitizers: planes are exact 64,000-byte buffers and the
  // photographs exact store blocks, so any stray read or write stops the test.
  const StoredPhoto first(coordinatePhoto());
  const StoredPhoto second(engine_fixtures::uniformPhoto({90, 90, 90}));
  std::mt19937 random(99);
  std::uniform_int_distribution<int> any16(-32768, 32767);
  std::uniform_int_distribution<int> jitter(-40, 40);
  std::uniform_real_distribution<double> weight(0.0, 1.0);
  PlaneSet set;
  morph::EdgeTable edges{};
  // Twelve rounds take each of the three kinds four times. Even rounds use weight 1, so every kind
  // has two frames whose samples are checked: 0 and 6, 4 and 10, 2 and 8.
  for (int n = 0; n < 12; ++n) {
    morph::GridPair grids = engine_fixtures::defaultGrids();
    for (morph::ControlGrid* grid : {&grids.left, &grids.right}) {
      for (morph::GridPoint& point : grid->points) {
        if (n % 3 == 0) {  // anything a grid file can hold
          point = {static_cast<std::int16_t>(any16(random)),
                   static_cast<std::int16_t>(any16(random))};
        } else if (n % 3 == 1) {  // folded: points dragged across neighbours and off the photo
          // The shift reaches 120 pixels either way, while neighbours stand about 32 apart across
          // and 20 down, so points can pass each other and turn cells inside out.
          point.x = static_cast<std::int16_t>(point.x + 3 * jitter(random));
          point.y = static_cast<std::int16_t>(point.y + 3 * jitter(random));
        } else {  // mildly distorted, inside
          // At most 10 pixels across and 5 down, less than half the spacing, so neighbouring
          // points keep their order.
          point.x = static_cast<std::int16_t>(point.x + jitter(random) / 4);
          point.y = static_cast<std::int16_t>(point.y + jitter(random) / 8);
        }
      }
    }
    // At weight 1 every pixel is a sample of the first photograph, whose
    // pixels spell their own coordinates: each must name a place inside it.
    // (Pixels no cell paints keep the planes' zero, itself a place inside.)
    const double t = n % 2 == 0 ? 1.0 : weight(random);
    if (t == 1.0) {
      // The planes still hold the mixed colours of the round before. Where a folded grid leaves
      // pixels unpainted, those bytes would be read as coordinates and could name a place outside
      // the photograph.
      for (auto& plane : set.bytes) std::fill(plane.begin(), plane.end(), 0);
    }
    morph::computeFrame(grids, t, first.handle, second.handle, set.planes, edges);
    if (t != 1.0) continue;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        ASSERT_LT(set.at(0, x, y) + 256 * set.at(2, x, y), 320) << "grid " << n;
        ASSERT_LT(set.at(1, x, y), 200) << "grid " << n;
      }
    }
  }
  // Extremes of 16 bits and weights outside 0..1 are taken as their nearest sense.
  morph::GridPair extremes{};
  // Clamped, all left points fall on the top right pixel of the first photograph and all right
  // points on the bottom left pixel of the second, so every cell is a single point.
  for (auto& point : extremes.left.points) point = {32767, -32768};
  for (auto& point : extremes.right.points) point = {-32768, 32767};
  // No pixel is checked here; the calls have to finish without a stray access. Converting NaN, or
  // -1e9 times 256, to an int is undefined in C++, so the weight must be brought into range first.
  for (double t : {-1e9, 2.0, std::nan("")}) {
    morph::computeFrame(extremes, t, first.handle, second.handle, set.planes, edges);
  }
}

// Grids of every kind a user or a file can give: undistorted, every point
// moved a little (the benchmarks' grid), folded (points dragged across their
// neighbours), degenerate (cells collapsed onto a point or a line), and
// anything 16 bits can hold.
std::vector<std::pair<std::string, morph::GridPair>> gridsOfEveryKind() {
  std::vector<std::pair<std::string, morph::GridPair>> all;
  // All kinds draw from this one generator, so adding, removing or reordering a random kind
  // changes the grids of those after it.
  std::mt19937 random(2718);
  const auto jittered = [&](int dx, int dy) {
    std::uniform_int_distribution<int> jx(-dx, dx), jy(-dy, dy);
    morph::GridPair grids = engine_fixtures::defaultGrids();
    for (morph::ControlGrid* grid : {&grids.left, &grids.right}) {
      for (morph::GridPoint& point : grid->points) {
        point.x = static_cast<std::int16_t>(point.x + jx(random));
        point.y = static_cast<std::int16_t>(point.y + jy(random));
      }
    }
    return grids;
  };
  all.emplace_back("default", engine_fixtures::defaultGrids());
  all.emplace_back("every point moved", jittered(9, 9));
  all.emplace_back("slight", jittered(2, 1));
  all.emplace_back("folded", jittered(60, 40));
  morph::GridPair collapsed = engine_fixtures::defaultGrids();
  // In the left grid, column 4 is laid on column 5, so the cells between them have no width; in
  // the right grid, row 6 is laid on row 7, so the cells between them have no height. The other
  // grid keeps its shape, so weights between 0 and 1 still give these cells some area.
  for (int k = 0; k < morph::kGridSide; ++k) {
    collapsed.left.points[morph::gridIndex(4, k)] = collapsed.left.points[morph::gridIndex(5, k)];
    collapsed.right.points[morph::gridIndex(k, 6)] = collapsed.right.points[morph::gridIndex(k, 7)];
  }
  for (int i = 2; i <= 3; ++i) {
    for (int j = 2; j <= 3; ++j) collapsed.left.points[morph::gridIndex(i, j)] = {77, 55};
  }
  all.emplace_back("collapsed cells", collapsed);
  morph::GridPair onePoint{};
  // 480 is 320 + 160, so both grids gather on the same photograph pixel, and the mesh stays on one
  // point at any weight.
  for (auto& point : onePoint.left.points) point = {160, 100};
  for (auto& point : onePoint.right.points) point = {480, 100};
  all.emplace_back("one point", onePoint);
  morph::GridPair crossed = engine_fixtures::defaultGrids();
  // Reversing the 121 points swaps (i, j) with (10 - i, 10 - j). Halfway, the lattice shrinks to
  // the middle: (32, 20) pairs with (288, 180), and their mean is (160, 100).
  std::reverse(std::begin(crossed.right.points), std::end(crossed.right.points));
  all.emplace_back("turned half round", crossed);
  std::uniform_int_distribution<int> any16(-32768, 32767), near(-100, 740);
  for (int n = 0; n < 2; ++n) {
    morph::GridPair wild{};
    for (morph::ControlGrid* grid : {&wild.left, &wild.right}) {
      for (morph::GridPoint& point : grid->points) {
        auto& pick = n == 0 ? any16 : near;
        point = {static_cast<std::int16_t>(pick(random)), static_cast<std::int16_t>(pick(random))};
      }
    }
    all.emplace_back(n == 0 ? "any 16 bits" : "around the photographs", wild);
  }
  return all;
}

TEST(ComputeFrame, EveryFrameIsTheRulesAsWrittenByteForByte) {
  // The engine against the literal rules, one frame after another in the same
  // planes (pixels no sub-quad covers keep what they had), at the ends, at
  // weights that are no simple fraction, and with the warp and the dissolve
  // apart; every other frame also marks what it paints.
  const std::vector<std::uint8_t> first = engine_fixtures::makePhoto([](int x, int y) {
    // x and y are converted to unsigned before multiplying, so the products wrap by rule instead
    // of overflowing an int. The scattered bytes make a sample taken one pixel off very likely to
    // show.
    const auto v = static_cast<unsigned>(x * 2654435761u ^ y * 40503u);
    return PixelColour{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                       static_cast<std::uint8_t>(v >> 24)};
  });
  const std::vector<std::uint8_t> second = engine_fixtures::makePhoto([](int x, int y) {
    const auto v = static_cast<unsigned>(y * 2246822519u ^ x * 3266489917u);
    return PixelColour{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 4),
                       static_cast<std::uint8_t>(v >> 12)};
  });
  const morph::PhotoPair photos{first.data(), second.data()};
  const morph::FrameWeights weights[] = {{1.0, 1.0}, {0.0, 0.0},     {0.37, 0.37},
                                         {0.5, 0.5}, {0.123, 0.877}, {0.999, 0.004}};
  int n = 0;
  for (const auto& [what, grids] : gridsOfEveryKind()) {
    // Both sets start alike and are carried through all six weights, so pixels a frame leaves
    // alone are compared too. The edge table is shared in the same way: what one frame leaves in
    // it must not change the next.
    PlaneSet mine(77), theirs(77);
    std::vector<std::uint8_t> minePainted(morph::kPhotoPixels, 0);
    std::vector<std::uint8_t> theirPainted(morph::kPhotoPixels, 0);
    morph::EdgeTable edges{};
    for (const morph::FrameWeights& w : weights) {
      // n runs on across the grids, but six weights make an even count, so the first, third and
      // fifth weights are the marked ones for every grid. The marks are not cleared between
      // frames; in the unmarked ones both arrays have to stay as they were.
      const bool marked = n++ % 2 == 0;
      mine.planes.painted = marked ? minePainted.data() : nullptr;
      morph::computeFrameFromPhotos(grids, w, photos, mine.planes, edges);
      literal::frame(grids, w.warp, w.dissolve, first, second, theirs,
                     marked ? theirPainted.data() : nullptr);
      for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(mine.bytes[p], theirs.bytes[p])
            << what << ", warp " << w.warp << ", dissolve " << w.dissolve << ", plane " << p;
      }
      ASSERT_EQ(minePainted, theirPainted) << what << ", warp " << w.warp;
    }
  }
}

TEST(ComputeFrame, GridPointsOffThePhotoActAsClampedOnes) {
  const StoredPhoto first(coordinatePhoto());
  const StoredPhoto second(engine_fixtures::uniformPhoto({5, 6, 7}));
  morph::GridPair off = engine_fixtures::defaultGrids();
  morph::GridPair inside = off;
  // Each pair puts one point off the photograph and its twin where clamping should bring it: 400
  // to 319, 260 to 199, and (-20, -20) to (0, 0). Weight 0.4 lets both grids act on the frame.
  off.left.points[morph::gridIndex(10, 4)].x = 400;
  inside.left.points[morph::gridIndex(10, 4)].x = 319;
  off.right.points[morph::gridIndex(3, 10)].y = 260;
  inside.right.points[morph::gridIndex(3, 10)].y = 199;
  off.left.points[morph::gridIndex(5, 5)] = {-20, -20};
  inside.left.points[morph::gridIndex(5, 5)] = {0, 0};
  PlaneSet a, b;
  morph::EdgeTable edgesA{}, edgesB{};
  morph::computeFrame(off, 0.4, first.handle, second.handle, a.planes, edgesA);
  morph::computeFrame(inside, 0.4, first.handle, second.handle, b.planes, edgesB);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(a.bytes[p], b.bytes[p]) << p;
}

TEST(SmoothFrame, WorkedExamples) {
  // The nine kernel weights add up to 20, the divisor, so an even area keeps its value: 93 * 20 /
  // 20 = 93.
  PlaneSet uniform(93);
  morph::smoothFrame(uniform.planes);
  for (int p = 0; p < 3; ++p) {
    for (std::uint8_t v : uniform.bytes[p]) ASSERT_EQ(v, 93);
  }

  PlaneSet spot;
  for (int p = 0; p < 3; ++p) spot.bytes[p][320 * 10 + 10] = 255;
  morph::smoothFrame(spot.planes);
  for (int p = 0; p < 3; ++p) {
    // Smoothing works in place, row by row from the left. (9, 9) gets 255 / 20 = 12, (10, 9) gets
    // (510 + 2 * 12) / 20 = 26, and (9, 10) gets (510 + 2 * 12 + 26) / 20 = 28. The spot itself
    // sums 8 * 255 + 12 + 2 * 26 + 15 + 2 * 28 = 2175, which gives 108.
    EXPECT_EQ(spot.at(p, 9, 9), 12);
    EXPECT_EQ(spot.at(p, 10, 9), 26);  // its left neighbour already smoothed
    EXPECT_EQ(spot.at(p, 9, 10), 28);
    EXPECT_EQ(spot.at(p, 10, 10), 108);
  }
}

TEST(SmoothFrame, MatchesTheInPlaceSumAndKeepsBorders) {
  std::mt19937 random(7);
  PlaneSet set;
  for (auto& plane : set.bytes) {
    for (auto& v : plane) v = static_cast<std::uint8_t>(random());
  }
  std::vector<std::uint8_t> expected[3];
  for (int p = 0; p < 3; ++p) {
    std::vector<std::uint8_t> q = set.bytes[p];
    // Captures q by reference, so the pixels above and to the left are read already smoothed and
    // those to the right and below are not. Reading from an untouched copy would give other
    // values.
    const auto P = [&](int x, int y) -> int { return q[320 * y + x]; };
    // The loops leave out the outermost rows and columns, whose 3 by 3 neighbourhood would reach
    // outside the plane.
    for (int y = 1; y <= 198; ++y) {
      for (int x = 1; x <= 318; ++x) {
        q[320 * y + x] = static_cast<std::uint8_t>(
            (P(x - 1, y - 1) + 2 * P(x, y - 1) + P(x + 1, y - 1) + 2 * P(x - 1, y) + 8 * P(x, y) +
             2 * P(x + 1, y) + P(x - 1, y + 1) + 2 * P(x, y + 1) + P(x + 1, y + 1)) /
            20);
      }
    }
    expected[p] = q;
  }
  // smoothFrame overwrites the planes, so the border check needs this copy. It compares the green
  // plane's first and last rows and columns with their values before smoothing.
  const std::vector<std::uint8_t> before = set.bytes[1];
  morph::smoothFrame(set.planes);
  for (int p = 0; p < 3; ++p) EXPECT_EQ(set.bytes[p], expected[p]) << p;
  for (int x = 0; x < 320; ++x) {
    EXPECT_EQ(set.at(1, x, 0), before[x]);
    EXPECT_EQ(set.at(1, x, 199), before[320 * 199 + x]);
  }
  for (int y = 0; y < 200; ++y) {
    EXPECT_EQ(set.at(1, 0, y), before[320 * y]);
    EXPECT_EQ(set.at(1, 319, y), before[320 * y + 319]);
  }
}

}  // namespace

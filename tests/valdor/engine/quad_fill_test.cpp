#include "valdor/engine/quad_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/valdor/engine/frame_fixtures.h"
#include "tests/valdor/engine/literal_frame.h"

namespace {

using engine_fixtures::PlaneSet;
using morph::EdgeTable;
using morph::QuadPoint;

struct Span {
  int y, left, right;
};

// The painted pixels of plane 0 as spans, one per scanline, in scanline order;
// a scanline with a gap shows as two spans.
std::vector<Span> paintedSpans(const PlaneSet& set) {
  std::vector<Span> spans;
  for (int y = 0; y < morph::kPhotoHeight; ++y) {
    for (int x = 0; x < morph::kPhotoWidth; ++x) {
      if (set.at(0, x, y) == 0) continue;
      if (!spans.empty() && spans.back().y == y && spans.back().right == x - 1) {
        spans.back().right = x;
      } else {
        spans.push_back({y, x, x});
      }
    }
  }
  return spans;
}

std::string describe(const std::vector<Span>& spans) {
  std::string text;
  for (const Span& s : spans) {
    text +=
        std::to_string(s.y) + ":" + std::to_string(s.left) + ".." + std::to_string(s.right) + " ";
  }
  return text;
}

TEST(FillQuad, PaintsExactlyTheWorkedExamples) {
  struct Case {
    const char* what;
    QuadPoint v[4];
    std::vector<Span> spans;
  };
  const Case cases[] = {
      {"unit square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {{0, 0, 1}, {1, 0, 1}}},
      {"collapsed in mesh order", {{1, 0}, {1, 0}, {3, 0}, {3, 0}}, {{0, 1, 3}}},
      {"collapsed the other way", {{0, 0}, {3, 0}, {3, 0}, {0, 0}}, {{0, 3, 3}}},
      {"diamond",
       {{3, 0}, {0, 2}, {3, 4}, {6, 2}},
       {{0, 2, 4}, {1, 1, 5}, {2, 0, 6}, {3, 2, 4}, {4, 3, 3}}},
      {"three top vertices",
       {{0, 0}, {2, 0}, {4, 0}, {2, 3}},
       {{0, 2, 4}, {1, 0, 4}, {2, 1, 3}, {3, 2, 2}}},
      {"four equal vertices", {{7, 9}, {7, 9}, {7, 9}, {7, 9}}, {{9, 7, 7}}},
      {"four equal on the last pixel",
       {{319, 199}, {319, 199}, {319, 199}, {319, 199}},
       {{199, 319, 319}}},
  };
  for (const Case& c : cases) {
    PlaneSet set;
    EdgeTable edges{};
    morph::fillQuad(set.planes, edges, c.v[0], c.v[1], c.v[2], c.v[3], {1, 2, 3});
    EXPECT_EQ(describe(paintedSpans(set)), describe(c.spans)) << c.what;
    // Every plane gets its own byte of the colour on the same pixels.
    for (const Span& s : c.spans) {
      EXPECT_EQ(set.at(1, s.left, s.y), 2) << c.what;
      EXPECT_EQ(set.at(2, s.right, s.y), 3) << c.what;
    }
  }
}

TEST(FillQuad, AgreesWithTheRulesAsWrittenOnEveryKindOfSmallQuad) {
  // Mesh-like quads (rectangles, single rows, skewed, folded) painted one after
  // another on one table, as a frame does: pixels and table must agree.
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> corner(40, 260), spread(0, 3), jiggle(-2, 2), kind(0, 5);
  PlaneSet mine, theirs;
  EdgeTable edges{};
  literal::Table table{};
  for (int n = 0; n < 60000; ++n) {
    const int x0 = corner(random), y0 = corner(random) / 2;
    const int w = spread(random), h = spread(random) / 2;
    QuadPoint v[4] = {{static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0)},
                      {static_cast<std::int16_t>(x0), static_cast<std::int16_t>(y0 + h)},
                      {static_cast<std::int16_t>(x0 + w), static_cast<std::int16_t>(y0 + h)},
                      {static_cast<std::int16_t>(x0 + w), static_cast<std::int16_t>(y0)}};
    const int k = kind(random);
    if (k >= 2) {  // skewed or folded
      for (auto& point : v) {
        point.x = static_cast<std::int16_t>(point.x + jiggle(random) * (k - 1));
        point.y = static_cast<std::int16_t>(point.y + (k == 5 ? jiggle(random) : 0));
      }
    } else if (k == 1) {  // one scanline
      for (auto& point : v) point.y = static_cast<std::int16_t>(y0);
    }
    const auto colour = static_cast<std::uint8_t>(n % 251 + 1);
    morph::fillQuad(mine.planes, edges, v[0], v[1], v[2], v[3], {colour, colour, colour});
    literal::fill(theirs, table, v[0], v[1], v[2], v[3], {colour, colour, colour});
    if (n % 1000 == 999) {
      ASSERT_EQ(mine.bytes[0], theirs.bytes[0]) << "after quad " << n;
      for (int y = 0; y < 200; ++y) {
        ASSERT_EQ(edges.left[y], table.left[y]) << "scanline " << y << " after quad " << n;
        ASSERT_EQ(edges.right[y], table.right[y]) << "scanline " << y << " after quad " << n;
      }
    }
  }
  EXPECT_EQ(mine.bytes[2], theirs.bytes[2]);
}

TEST(FillQuadRow, PaintsWhatTheRulesAsWrittenPaintForEachSubQuadInTurn) {
  // Rows of sub-quads between two rows of mesh points, as a frame cell has
  // them: undistorted (rectangles), flat (single scanlines, points), skewed
  // (lower points slanted far enough for the edges to run flat) and folded,
  // ending on the frame's edges.  Pixels and painted marks must be
  // those of the literal rules applied to each sub-quad in order.
  std::mt19937 random(77);
  std::uniform_int_distribution<int> start(0, 300), height(0, 2), step(0, 2), jiggle(-1, 1),
      slant(-4, 4), kind(0, 3);
  PlaneSet mine, theirs;
  std::vector<std::uint8_t> painted(morph::kPhotoPixels, 0);
  mine.planes.painted = painted.data();
  EdgeTable edges{};
  literal::Table table{};
  constexpr int kPoints = 20;
  for (int n = 0; n < 3000; ++n) {
    const int k = kind(random);
    const int y0 = std::uniform_int_distribution<int>(0, 197)(random);
    const int y1 = y0 + (k == 1 ? 0 : height(random));
    int x = start(random);
    QuadPoint upper[kPoints], lower[kPoints];
    for (int c = 0; c < kPoints; ++c) {
      const auto at = [&](int px, int py) {
        return QuadPoint{static_cast<std::int16_t>(std::clamp(px, 0, 319)),
                         static_cast<std::int16_t>(std::clamp(py, 0, 199))};
      };
      const int skew = k == 2 ? slant(random) : k == 3 ? jiggle(random) : 0;
      const int fold = k == 3 ? 2 * jiggle(random) : 0;
      upper[c] = at(x + fold, y0 + (k == 3 ? jiggle(random) : 0));
      lower[c] = at(x + skew, y1 + (k == 3 ? jiggle(random) : 0));
      x += step(random);
    }
    morph::PixelColour colours[kPoints - 1];
    for (int c = 0; c < kPoints - 1; ++c) {
      const auto v = static_cast<std::uint8_t>((n * 19 + c) % 251 + 1);
      colours[c] = {v, static_cast<std::uint8_t>(v ^ 0x55), static_cast<std::uint8_t>(v ^ 0xAA)};
    }
    morph::fillQuadRow(mine.planes, edges, upper, lower, colours, kPoints - 1);
    for (int c = 0; c < kPoints - 1; ++c) {
      literal::fill(theirs, table, upper[c], lower[c], lower[c + 1], upper[c + 1], colours[c]);
    }
    if (n % 100 == 99) {
      ASSERT_EQ(mine.bytes[0], theirs.bytes[0]) << "after row " << n;
    }
  }
  for (int i = 0; i < morph::kPhotoPixels; ++i) {
    ASSERT_EQ(painted[i] != 0, theirs.bytes[0][i] != 0) << "pixel " << i;
    if (painted[i] == 0) continue;
    ASSERT_EQ(mine.bytes[1][i], mine.bytes[0][i] ^ 0x55) << "pixel " << i;
    ASSERT_EQ(mine.bytes[2][i], mine.bytes[0][i] ^ 0xAA) << "pixel " << i;
  }
}

TEST(FillQuadRow, EverySmallQuadPaintsWhatTheRulesAsWrittenPaint) {
  // Every quadrilateral whose corners lie within 5 columns and 3 scanlines
  // (each corner anywhere in the box, folded and collapsed ones included):
  // the shapes the row fill looks up and their neighbours that it walks, in
  // the frame's middle and against its edges.
  constexpr int kBoxWidth = 5;
  constexpr int kBoxHeight = 3;
  constexpr int kCorners = kBoxWidth * kBoxHeight;
  const QuadPoint origins[] = {{150, 90}, {0, 0}, {315, 197}, {0, 197}, {315, 0}};
  PlaneSet mine, theirs;
  std::vector<std::uint8_t> painted(morph::kPhotoPixels, 0);
  std::vector<std::uint8_t> theirPainted(morph::kPhotoPixels, 0);
  EdgeTable edges{};
  literal::Table table{};
  int n = 0;
  for (const QuadPoint origin : origins) {
    const auto at = [&](int k) {
      return QuadPoint{static_cast<std::int16_t>(origin.x + k % kBoxWidth),
                       static_cast<std::int16_t>(origin.y + k / kBoxWidth)};
    };
    for (int shape = 0; shape < kCorners * kCorners * kCorners * kCorners; ++shape) {
      const QuadPoint v1 = at(shape % kCorners), v2 = at(shape / kCorners % kCorners),
                      v3 = at(shape / (kCorners * kCorners) % kCorners),
                      v4 = at(shape / (kCorners * kCorners * kCorners));
      const QuadPoint upper[2] = {v1, v4}, lower[2] = {v2, v3};
      const auto c = static_cast<std::uint8_t>(n++ % 251 + 1);
      const morph::PixelColour colour{c, static_cast<std::uint8_t>(c ^ 0x55),
                                      static_cast<std::uint8_t>(c ^ 0xAA)};
      const bool marked = shape % 2 != 0;
      mine.planes.painted = marked ? painted.data() : nullptr;
      morph::fillQuadRow(mine.planes, edges, upper, lower, &colour, 1);
      literal::fill(theirs, table, v1, v2, v3, v4, colour, marked ? theirPainted.data() : nullptr);
      for (int y = origin.y; y < origin.y + kBoxHeight; ++y) {
        for (int x = origin.x; x < origin.x + kBoxWidth; ++x) {
          const int i = morph::kPhotoWidth * y + x;
          for (int p = 0; p < 3; ++p) {
            ASSERT_EQ(mine.bytes[p][i], theirs.bytes[p][i])
                << "corners " << v1.x << "," << v1.y << " " << v2.x << "," << v2.y << " " << v3.x
                << "," << v3.y << " " << v4.x << "," << v4.y << " pixel " << x << "," << y;
            mine.bytes[p][i] = theirs.bytes[p][i] = 0;
          }
          ASSERT_EQ(painted[i], theirPainted[i]) << "marks, pixel " << x << "," << y;
          painted[i] = theirPainted[i] = 0;
        }
      }
    }
  }
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(std::count(mine.bytes[p].begin(), mine.bytes[p].end(), 0), morph::kPhotoPixels)
        << "a pixel outside the box was painted";
  }
  EXPECT_EQ(std::count(painted.begin(), painted.end(), 0), morph::kPhotoPixels);
}

TEST(FillQuad, EitherOrientationPaintsTheSameConvexQuad) {
  // Reversing the boundary order makes the cross product negative; the
  // exchange of V1 and V3 restores the walkers' view of the quadrilateral.
  const QuadPoint square[4] = {{10, 10}, {10, 14}, {16, 15}, {15, 9}};
  PlaneSet forward, backward;
  EdgeTable edges{};
  morph::fillQuad(forward.planes, edges, square[0], square[1], square[2], square[3], {9, 9, 9});
  morph::fillQuad(backward.planes, edges, square[3], square[2], square[1], square[0], {9, 9, 9});
  EXPECT_EQ(describe(paintedSpans(forward)), describe(paintedSpans(backward)));
  EXPECT_FALSE(paintedSpans(forward).empty());
}

TEST(EdgeWalks, FlatEdgesStoreTheEndsOfEachRun) {
  struct Case {
    QuadPoint upper, lower;
    int left[3], right[3];
  };
  const Case cases[] = {
      {{0, 0}, {10, 2}, {0, 5, 10}, {4, 9, 10}},
      {{10, 0}, {0, 2}, {6, 1, 0}, {10, 5, 0}},
  };
  for (const Case& c : cases) {
    EdgeTable edges{};
    morph::walkLeftEdge(edges, c.upper, c.lower);
    morph::walkRightEdge(edges, c.upper, c.lower);
    for (int y = 0; y < 3; ++y) {
      EXPECT_EQ(edges.left[y], c.left[y]) << "scanline " << y << " from x " << c.upper.x;
      EXPECT_EQ(edges.right[y], c.right[y]) << "scanline " << y << " from x " << c.upper.x;
    }
  }
}

TEST(EdgeWalks, SteepAndHorizontalEdges) {
  EdgeTable edges{};
  // Steep: at most one pixel sideways per scanline, moving once the error
  // reaches dy; both walkers agree.
  morph::walkLeftEdge(edges, {0, 0}, {2, 3});
  morph::walkRightEdge(edges, {5, 0}, {2, 3});
  const int left[] = {0, 0, 1, 2};
  const int right[] = {5, 4, 3, 2};
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(edges.left[y], left[y]) << y;
    EXPECT_EQ(edges.right[y], right[y]) << y;
  }
  // Horizontal: either walker sets both entries of its scanline, in order.
  morph::walkRightEdge(edges, {9, 2}, {4, 2});
  EXPECT_EQ(edges.left[2], 4);
  EXPECT_EQ(edges.right[2], 9);
  // Vertical is steep with dx 0.
  morph::walkLeftEdge(edges, {7, 5}, {7, 8});
  for (int y = 5; y <= 8; ++y) EXPECT_EQ(edges.left[y], 7);
}

TEST(EdgeWalks, UpwardEdgeVisitsNoScanline) {
  EdgeTable edges{};
  for (auto& x : edges.left) x = 55;
  for (auto& x : edges.right) x = 66;
  morph::walkLeftEdge(edges, {3, 6}, {1, 2});   // leftward: only the final entry
  morph::walkRightEdge(edges, {3, 6}, {1, 2});  // leftward right walk: nothing
  morph::walkRightEdge(edges, {3, 9}, {8, 7});  // rightward: only the final entry
  for (int y = 0; y < morph::kPhotoHeight; ++y) {
    EXPECT_EQ(edges.left[y], y == 2 ? 1 : 55) << y;
    EXPECT_EQ(edges.right[y], y == 7 ? 8 : 66) << y;
  }
}

TEST(FillQuad, OffFrameVerticesAreClippedNotWrapped) {
  struct Case {
    QuadPoint v[4];
    std::vector<Span> spans;
  };
  const Case cases[] = {
      // Half off the left edge: only columns 0..2 painted, nothing on the row above.
      {{{-3, 5}, {-3, 6}, {2, 6}, {2, 5}}, {{5, 0, 2}, {6, 0, 2}}},
      // Crossing the right edge and the bottom: nothing wraps onto the next row.
      {{{318, 198}, {318, 230}, {400, 230}, {400, 198}}, {{198, 318, 319}, {199, 318, 319}}},
      // Wholly above the frame.
      {{{5, -9}, {5, -4}, {9, -4}, {9, -9}}, {}},
      // One point outside.
      {{{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}, {}},
  };
  for (const Case& c : cases) {
    PlaneSet set;
    EdgeTable edges{};
    morph::fillQuad(set.planes, edges, c.v[0], c.v[1], c.v[2], c.v[3], {1, 1, 1});
    EXPECT_EQ(describe(paintedSpans(set)), describe(c.spans));
  }
}

TEST(FillQuad, HostileVerticesStayInsideThePlanesAndTheTable) {
  // Under the sanitizers a stray write into the planes (three exact 64,000-byte
  // buffers) or past the edge table stops the test.
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> anywhere(-32768, 32767);
  std::uniform_int_distribution<int> near(-400, 700);
  std::uniform_int_distribution<int> colour(1, 255);
  PlaneSet set;
  EdgeTable edges{};
  for (int n = 0; n < 3000; ++n) {
    auto& pick = n % 30 == 0 ? anywhere : near;
    QuadPoint v[4];
    for (auto& point : v) {
      point = {static_cast<std::int16_t>(pick(random)), static_cast<std::int16_t>(pick(random))};
    }
    const auto c = static_cast<std::uint8_t>(colour(random));
    morph::fillQuad(set.planes, edges, v[0], v[1], v[2], v[3], {c, c, c});
  }
  const QuadPoint extremes[4] = {
      {-32768, -32768}, {32767, -32768}, {32767, 32767}, {-32768, 32767}};
  morph::fillQuad(set.planes, edges, extremes[0], extremes[1], extremes[2], extremes[3], {7, 7, 7});
  EXPECT_EQ(set.at(0, 0, 0), 7);
  EXPECT_EQ(set.at(2, 319, 199), 7);
}

}  // namespace

// A frame whose grid and colours stand at different places between the
// photographs: the warp weight alone places the grid, the dissolve weight
// alone blends the pixels.
#include <gtest/gtest.h>

#include <vector>

#include "tests/valdor/engine/frame_fixtures.h"
#include "valdor/engine/frame_compute.h"
#include "valdor/engine/frame_sequence.h"

namespace {

using engine_fixtures::makePhoto;
using engine_fixtures::PlaneSet;
using Bytes = std::vector<std::uint8_t>;

// Each channel wraps at 256 and takes the seed in its own way, so two seeds give pictures that
// differ in all three. With seed 90, the pixel at (10, 20) has red 220, green 30 + 90 = 120 and
// blue 200 + 450 = 650, which wraps to 138.
Bytes texture(int seed) {
  return makePhoto([seed](int x, int y) {
    return morph::PixelColour{static_cast<std::uint8_t>((x * 7 + y * 3 + seed) & 0xFF),
                              static_cast<std::uint8_t>((x ^ y) + seed),
                              static_cast<std::uint8_t>(x * y + seed * 5)};
  });
}

// Three points leave the default lattices and the others stay. The literal 320 in the right grid's
// points has to agree with RIGHT_GRID_OFFSET, which places the rest of that grid.
morph::GridPair bentGrids() {
  morph::GridPair g{};
  morph::makeDefaultGrid(g.left, 0, 0);
  morph::makeDefaultGrid(g.right, morph::RIGHT_GRID_OFFSET, 0);
  g.left.points[morph::gridIndex(4, 5)] = {140, 90};
  g.right.points[morph::gridIndex(6, 3)] = {320 + 205, 70};
  g.right.points[morph::gridIndex(2, 8)] = {320 + 55, 170};
  return g;
}

// Joins the planes in their order into one vector, so a single comparison covers the whole frame.
// The planes and the edge table are new for each call, so nothing carries over from one frame to
// the next.
Bytes frameOf(const morph::GridPair& grids, morph::FrameWeights w, const Bytes& first,
              const Bytes& second) {
  PlaneSet planes;
  morph::EdgeTable edges{};
  morph::computeFrameFromPhotos(grids, w, {first.data(), second.data()}, planes.planes, edges);
  Bytes all;
  for (const auto& plane : planes.bytes) all.insert(all.end(), plane.begin(), plane.end());
  return all;
}

// A plain double selects this overload, which hands one weight to the engine's own single-weight
// call. That gives the tests a reference frame that does not pass through FrameWeights here.
Bytes frameOf(const morph::GridPair& grids, double t, const Bytes& first, const Bytes& second) {
  PlaneSet planes;
  morph::EdgeTable edges{};
  morph::computeFrameFromPhotos(grids, t, {first.data(), second.data()}, planes.planes, edges);
  Bytes all;
  for (const auto& plane : planes.bytes) all.insert(all.end(), plane.begin(), plane.end());
  return all;
}

TEST(FrameWeights, EqualWeightsAreTheFrameOfThatWeight) {
  const Bytes first = texture(0), second = texture(90);
  // The comparison is byte for byte, at both ends as well as between them.
  for (double t : {0.0, 0.2, 0.5, 0.77, 1.0})
    EXPECT_EQ(frameOf(bentGrids(), morph::FrameWeights{t, t}, first, second),
              frameOf(bentGrids(), t, first, second))
        << t;
}

TEST(FrameWeights, WarpPlacesTheGridAndDissolveBlendsTheColours) {
  const Bytes first = texture(0), second = texture(90);
  // Dissolve 1 takes the first photograph's colours alone, wherever the warp
  // puts the grid: the second photograph does not show, the warp does.
  const Bytes warped = frameOf(bentGrids(), morph::FrameWeights{0.3, 1.0}, first, second);
  // Only the second photograph changes here, so equality shows that it has no share at dissolve 1.
  EXPECT_EQ(warped, frameOf(bentGrids(), morph::FrameWeights{0.3, 1.0}, first, texture(200)));
  EXPECT_NE(warped, frameOf(bentGrids(), morph::FrameWeights{0.7, 1.0}, first, second));
  // The single weight 1.0 has the same dissolve but also warps by 1, so the frames must differ.
  EXPECT_NE(warped, frameOf(bentGrids(), 1.0, first, second));
  // Two default lattices: every warp is the same, only the blend shows.
  morph::GridPair flat{};
  morph::makeDefaultGrid(flat.left, 0, 0);
  morph::makeDefaultGrid(flat.right, morph::RIGHT_GRID_OFFSET, 0);
  EXPECT_EQ(frameOf(flat, morph::FrameWeights{0.3, 0.9}, first, second),
            frameOf(flat, 0.9, first, second));
  // Both parted on real grids: neither single weight gives that frame.
  const Bytes parted = frameOf(bentGrids(), morph::FrameWeights{0.3, 0.9}, first, second);
  // Weight 0.3 has the right warp with the wrong dissolve, and 0.9 on the next line the reverse.
  EXPECT_NE(parted, frameOf(bentGrids(), 0.3, first, second));
  EXPECT_NE(parted, frameOf(bentGrids(), 0.9, first, second));
}

TEST(FrameWeights, WeightsOutsideZeroToOneAreTheNearerEnd) {
  const Bytes first = texture(0), second = texture(90);
  // One frame covers both ends: the warp -0.5 counts as 0 and the dissolve 1.5 as 1.
  EXPECT_EQ(frameOf(bentGrids(), morph::FrameWeights{-0.5, 1.5}, first, second),
            frameOf(bentGrids(), morph::FrameWeights{0.0, 1.0}, first, second));
}

TEST(FrameWeights, LinearWeightsAreThePlainRunsWeights) {
  // A run of one frame has 0 as its last index, so the loop also covers frameWeight(0, 0).
  for (int count : {1, 2, 15, 300}) {
    const std::vector<morph::FrameWeights> weights = morph::linearFrameWeights(count);
    // This must stop the test on a mismatch, because the loop below indexes weights up to count -
    // 1.
    ASSERT_EQ(weights.size(), static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      EXPECT_EQ(weights[k].warp, morph::frameWeight(k, count - 1));
      EXPECT_EQ(weights[k].dissolve, morph::frameWeight(k, count - 1));
    }
  }
}

}  // namespace

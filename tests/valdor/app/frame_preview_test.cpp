// A previewed frame is the frame the calculation writes, also where a
// distorted grid leaves pixels unpainted and the frames before it show.
#include "valdor/app/frame_preview.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/test_support.h"
#include "valdor/app/frame_timing.h"
#include "valdor/engine/frame_sequence.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kData = std::string(SUITE_SOURCE_DIR) + "/data/";

// The left grid squeezed into the left half of its photograph: the early
// frames paint only part of the frame and keep the frames before them in
// the rest; the last frame (the right grid's lattice) paints every pixel.
morph::GridPair foldedGrids() {
  morph::GridPair g{};
  morph::makeDefaultGrid(g.left, 0, 0);
  morph::makeDefaultGrid(g.right, morph::RIGHT_GRID_OFFSET, 0);
  for (morph::GridPoint& point : g.left.points) point.x = static_cast<std::int16_t>(point.x / 2);
  g.right.points[morph::gridIndex(4, 6)] = {320 + 150, 140};
  return g;
}

// The calculation's frames: one set of planes, zero before frame 0, frame
// after frame.
std::vector<Bytes> calculationFrames(const morph::GridPair& grids, const Bytes& first,
                                     const Bytes& second,
                                     const std::vector<morph::FrameWeights>& weights, bool smooth,
                                     std::vector<bool>& complete) {
  Bytes bytes(4 * morph::kPhotoPixels, 0);
  morph::FramePlanes planes{
      {bytes.data(), bytes.data() + morph::kPhotoPixels, bytes.data() + 2 * morph::kPhotoPixels},
      bytes.data() + 3 * morph::kPhotoPixels};
  morph::EdgeTable edges{};
  std::vector<Bytes> frames;
  for (const morph::FrameWeights& w : weights) {
    std::memset(planes.painted, 0, morph::kPhotoPixels);
    morph::computeFrameFromPhotos(grids, w, {first.data(), second.data()}, planes, edges);
    complete.push_back(std::memchr(planes.painted, 0, morph::kPhotoPixels) == nullptr);
    if (smooth) morph::smoothFrame(planes);
    frames.emplace_back(bytes.begin(), bytes.begin() + 3 * morph::kPhotoPixels);
  }
  return frames;
}

TEST(FramePreview, EveryFrameInAnyOrderIsTheCalculationsFrame) {
  const Bytes first = testing_support::readBytes(kData + "photo1.tga");
  const Bytes second = testing_support::readBytes(kData + "photo2.tga");
  morph::ValdorOptions options;
  options.warpCurve = morph::TimingCurve::kSmooth;
  const auto weights = morph::runFrameWeights(options, 8);
  for (bool smooth : {false, true}) {
    SCOPED_TRACE(smooth);
    std::vector<bool> complete;
    const auto expected =
        calculationFrames(foldedGrids(), first, second, weights, smooth, complete);
    // The fixture shows the case: some frames owe pixels to the ones before,
    // and some do not.
    ASSERT_NE(std::count(complete.begin(), complete.end(), false), 0);
    ASSERT_NE(std::count(complete.begin(), complete.end(), true), 0);
    morph::FramePreview preview;
    for (int k : {3, 4, 5, 2, 7, 0, 1, 6, 6}) {
      morph::computePreviewFrame(preview, foldedGrids(), {first.data(), second.data()}, weights,
                                 smooth, k);
      EXPECT_TRUE(preview.bytes == expected[k]) << k;
    }
    // Other grids: the kept frame is not theirs.
    morph::GridPair moved = foldedGrids();
    moved.left.points[morph::gridIndex(2, 2)] = {70, 50};
    std::vector<bool> ignored;
    const auto movedFrames = calculationFrames(moved, first, second, weights, smooth, ignored);
    morph::computePreviewFrame(preview, moved, {first.data(), second.data()}, weights, smooth, 6);
    EXPECT_TRUE(preview.bytes == movedFrames[6]);
  }
}

TEST(FramePreview, TheImageIsTheFramesRedGreenBlue) {
  morph::FramePreview preview;
  preview.bytes.assign(3 * morph::kPhotoPixels, 0);
  preview.bytes[5] = 1;                            // blue of pixel 5
  preview.bytes[morph::kPhotoPixels + 5] = 2;      // green
  preview.bytes[2 * morph::kPhotoPixels + 5] = 3;  // red
  const morph::RgbImage image = morph::previewImage(preview);
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 200);
  EXPECT_EQ(image.rgb[15], 3);
  EXPECT_EQ(image.rgb[16], 2);
  EXPECT_EQ(image.rgb[17], 1);
}

}  // namespace

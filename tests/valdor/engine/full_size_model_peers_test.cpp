// Frames of 1920 × 1080 against a model of the rule written apart from the
// renderer (tests/valdor/engine/full_size_model.py, numpy): for a distorted
// grid the in-between frames stay within 32 dB PSNR of the model, the first
// and the last frames within 45 dB of the photographs.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "valdor/engine/full_size_render.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const std::string kModel =
    std::string(SUITE_SOURCE_DIR) + "/tests/valdor/engine/full_size_model.py";

// The file is bare RGB bytes with no header, 1920 * 1080 * 3 = 6220800 of them, so its size must
// be known beforehand.
morph::RgbImage readRgb(const std::string& path) {
  morph::RgbImage image{kWidth, kHeight, {}};
  image.rgb.resize(static_cast<std::size_t>(kWidth) * kHeight * 3);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(image.rgb.data()),
          static_cast<std::streamsize>(image.rgb.size()));
  // A file that cannot be opened and one that ends early both leave the stream not good. The
  // failure is recorded, but the image is still returned at full size.
  EXPECT_TRUE(in.good()) << path;
  return image;
}

// The stream closes on return, so the file is complete before the checking program is started.
void writeRgb(const std::string& path, const morph::RgbImage& image) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.rgb.data()),
            static_cast<std::streamsize>(image.rgb.size()));
}

// Inner points moved up to 14 units across and 9 down, each grid its own way.
morph::GridPair distortedGrids() {
  morph::GridPair grids{};
  morph::makeDefaultGrid(grids.left, 0, 0);
  morph::makeDefaultGrid(grids.right, morph::RIGHT_GRID_OFFSET, 0);
  // The seed is fixed, so the grids repeat from run to run. The standard leaves the distribution's
  // algorithm to the library, so another standard library may give other points within the same
  // limits.
  std::mt19937 random(24);
  std::uniform_int_distribution<int> across(-14, 14), down(-9, 9);
  for (morph::ControlGrid* grid : {&grids.left, &grids.right}) {
    // The loops skip the first and last index, so the border points keep their default places.
    for (int i = 1; i + 1 < morph::kGridSide; ++i) {
      for (int j = 1; j + 1 < morph::kGridSide; ++j) {
        morph::GridPoint& point = grid->points[morph::gridIndex(i, j)];
        point.x = static_cast<std::int16_t>(point.x + across(random));
        point.y = static_cast<std::int16_t>(point.y + down(random));
      }
    }
  }
  return grids;
}

// One result of the checking program: the frame's index and its PSNR in dB against the model and
// against the photograph.
struct Checked {
  int frame;
  double model, photo;
};

TEST(FullSizeModel, DistortedGridFramesMatchTheModelAndEndOnThePhotographs) {
  testing_support::TempDir dir;
  // The script first makes the photographs as files. The frames rendered from them go back to it
  // as files too, for the second call to compare.
  const auto made = testing_support::runProgram(
      "/usr/bin/python3",
      {kModel, "photos", dir.path(), std::to_string(kWidth), std::to_string(kHeight)}, dir.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const morph::RgbImage first = readRgb(dir.file("first.rgb"));
  const morph::RgbImage second = readRgb(dir.file("second.rgb"));
  const morph::GridPair grids = distortedGrids();
  // The script reads the grid from this file, so that the model works on the same points as the
  // renderer.
  ASSERT_EQ(morph::writeGridFile(dir.file("grid.gri"), grids), 0);

  // Frames 0, 11 and 29 of 30, and one with the warp and the dissolve
  // parted as a timing curve parts them.
  struct Frame {
    int index;
    morph::FrameWeights weights;
  };
  std::vector<Frame> frames;
  for (const int k : {0, 11, 29}) {
    // The weights fall from 1 at frame 0, the first photograph, through about 0.62 at frame 11 to
    // 0 at frame 29.
    const double t = 1.0 - k / 29.0;
    frames.push_back({k, {t, t}});
  }
  // Index 100 lies outside the run of 30, so its file name clashes with no other and it is judged
  // against the model below.
  frames.push_back({100, {0.7, 0.2}});
  std::vector<std::string> args = {kModel,
                                   "check",
                                   dir.path(),
                                   std::to_string(kWidth),
                                   std::to_string(kHeight),
                                   dir.file("grid.gri")};
  for (const Frame& f : frames) {
    morph::RgbImage frame;
    morph::renderFullSizeFrame(grids, first, second, f.weights, false, frame);
    writeRgb(dir.file("frame" + std::to_string(f.index) + ".rgb"), frame);
    std::ostringstream frameArgument;
    // Seventeen significant digits bring a double back exactly, so the script gets the renderer's
    // own weights. This frame list's last entry becomes
    // 100:0.69999999999999996:0.20000000000000001.
    frameArgument.precision(17);
    frameArgument << f.index << ':' << f.weights.warp << ':' << f.weights.dissolve;
    args.push_back(frameArgument.str());
  }
  const auto checked = testing_support::runProgram("/usr/bin/python3", args, dir.path());
  ASSERT_EQ(checked.exitCode, 0) << checked.err;
  std::istringstream lines(checked.out);
  std::vector<Checked> results;
  std::string word;
  // Each result is read as three pairs of a label and a number, and the labels are not checked.
  // Reading ends at the first text that does not fit, and the count below then shows any missing
  // result.
  Checked c{};
  while (lines >> word >> c.frame >> word >> c.model >> word >> c.photo) results.push_back(c);
  ASSERT_EQ(results.size(), frames.size()) << checked.out;
  for (const Checked& r : results) {
    // The end frames are held to the photographs, the others to the model with its lower limit.
    if (r.frame == 0 || r.frame == 29) {
      EXPECT_GE(r.photo, 45.0) << "frame " << r.frame << "\n" << checked.out;
    } else {
      EXPECT_GE(r.model, 32.0) << "frame " << r.frame << "\n" << checked.out;
    }
  }
  std::cout << checked.out;
}

}  // namespace

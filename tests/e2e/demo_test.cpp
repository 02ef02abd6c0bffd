// The README's first command, end to end, with no display: it must leave an
// FLC that an independent decoder reads as the morph's frames.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using testing_support::fileExists;
using testing_support::runProgram;
using testing_support::TempDir;

TEST(DemoCommand, MorphsTheSamplesIntoAnAnimationWithoutADisplay) {
  const std::string source = SUITE_SOURCE_DIR;
  if (std::filesystem::path(SUITE_BUILD_DIR) != std::filesystem::path(source + "/build/default"))
    GTEST_SKIP() << "the demo builds and uses build/default only";
  if (!fileExists("/usr/bin/ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  TempDir dir;
  const std::string work = dir.file("demo");
  const auto run = runProgram("/bin/bash", {source + "/scripts/demo.sh"}, dir.path(), "",
                              {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "DEMO_WORK=" + work});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(work + "/morph.flc"), std::string::npos) << run.out;
  ASSERT_TRUE(fileExists(work + "/morph.flc"));

  // ffmpeg's flic decoder also gives the ring frame back to the first image.
  const auto decoded = runProgram("/usr/bin/ffmpeg",
                                  {"-v", "error", "-i", work + "/morph.flc", "-f", "rawvideo",
                                   "-pix_fmt", "rgb24", "-"},
                                  dir.path());
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  const std::size_t frameBytes = 320 * 200 * 3;
  EXPECT_EQ(decoded.out.size(), 31 * frameBytes);
  EXPECT_EQ(decoded.out.substr(0, frameBytes), decoded.out.substr(30 * frameBytes))
      << "the ring frame returns to the first image";
  EXPECT_NE(decoded.out.substr(0, frameBytes), decoded.out.substr(29 * frameBytes))
      << "the last frame is the second photograph";
}

}  // namespace

// The README's first command, end to end, with no display: its steps, run on
// the programs this build made (scripts/demo.sh only installs and builds
// before them), must leave an FLC that an independent decoder reads as the
// morph's frames.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::runProgram;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::writeBytes;

// The demo's steps in `folder` with the work folder named as a user would
// name it there, and no display.
RunResult runDemoSteps(const std::string& folder, const std::string& work) {
  return runProgram("/bin/bash",
                    {std::string(SUITE_SOURCE_DIR) + "/scripts/run_demo.sh", SUITE_BIN_DIR, work},
                    folder, "", {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"});
}

TEST(DemoCommand, MorphsTheSamplesIntoAnAnimationWithoutADisplay) {
  const std::string source = SUITE_SOURCE_DIR;
  if (!fileExists("/usr/bin/ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  TempDir dir;
  // A relative work folder is the caller's, and the messages name it there.
  const std::string work = dir.file("demo");
  const auto run = runDemoSteps(dir.path(), "demo");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find(work + "/morph.flc"), std::string::npos) << run.out;
  ASSERT_TRUE(fileExists(work + "/morph.flc"));
  ASSERT_TRUE(fileExists(work + "/morph.gif"));
  // The demo's closing note gives the README's command, to the letter.
  const auto recipe = run.out.find("build/default/bin/valdor ");
  ASSERT_NE(recipe, std::string::npos) << run.out;
  const auto readmeBytes = readBytes(source + "/README.md");
  EXPECT_NE(std::string(readmeBytes.begin(), readmeBytes.end())
                .find(run.out.substr(recipe, run.out.find('\n', recipe) - recipe)),
            std::string::npos);

  // ffmpeg's flic decoder also gives the ring frame back to the first image.
  const auto decoded = runProgram(
      "/usr/bin/ffmpeg",
      {"-v", "error", "-i", work + "/morph.flc", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
      dir.path());
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  const std::size_t frameBytes = 320 * 200 * 3;
  EXPECT_EQ(decoded.out.size(), 31 * frameBytes);
  EXPECT_EQ(decoded.out.substr(0, frameBytes), decoded.out.substr(30 * frameBytes))
      << "the ring frame returns to the first image";
  EXPECT_NE(decoded.out.substr(0, frameBytes), decoded.out.substr(29 * frameBytes))
      << "the last frame is the second photograph";

  // The palette holds every frame's colours: each frame of the animation
  // stays close to the frame valdor wrote, the last ones too.
  for (const int k : {0, 15, 29}) {
    const auto tga = readBytes(work + "/frames/f" + std::to_string(k) + ".tga");
    ASSERT_EQ(tga.size(), 18 + frameBytes);
    double squares = 0;
    for (std::size_t i = 0; i < 320 * 200; ++i)
      for (std::size_t c = 0; c < 3; ++c) {
        const double d = static_cast<std::uint8_t>(decoded.out[k * frameBytes + 3 * i + c]) -
                         tga[18 + 3 * i + 2 - c];
        squares += d * d;
      }
    const double psnr =
        10 * std::log10(255.0 * 255.0 / (squares / static_cast<double>(frameBytes)));
    EXPECT_GT(psnr, 32) << "frame " << k;
  }

  // Run again in the same folder: it was the demo's, so it is emptied and used.
  const auto again = runDemoSteps(dir.path(), work);
  EXPECT_EQ(again.exitCode, 0) << again.out << again.err;

  // A folder of someone else's is refused and left as it was.
  const std::string other = dir.file("mine");
  std::filesystem::create_directory(other);
  writeBytes(other + "/keep.txt", {'k'});
  const auto refused = runDemoSteps(dir.path(), "mine");
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find(other + " exists and was not made by the demo"), std::string::npos)
      << refused.err;
  EXPECT_EQ(readBytes(other + "/keep.txt"), std::vector<std::uint8_t>{'k'});
}

// The demo's steps never build: programs that are missing are named, with
// the command that builds them.
TEST(DemoCommand, NamesProgramsThatAreNotBuilt) {
  TempDir dir;
  const auto run = runProgram(
      "/bin/bash", {std::string(SUITE_SOURCE_DIR) + "/scripts/run_demo.sh", "nothing", "work"},
      dir.path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(dir.file("nothing") + "/valdor is not built; scripts/demo.sh builds it"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fileExists(dir.file("work")));
}

}  // namespace

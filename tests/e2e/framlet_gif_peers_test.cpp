// Whole framlet runs that write a GIF: the same run written once as an FLC
// and once under a .gif name must show the same pictures, frame for frame,
// in every decoder (the GIF without the FLC's closing ring frame), with the
// FLC's palette as the GIF's colour table, the delay in hundredths and a
// loop that never ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/flc_fixture.h"

namespace {

using namespace flc_fixture;

// Two colours per frame that move, so every frame differs from the one
// before in a part of the picture only.
Picture movingSquare(int width, int height, int k) {
  Picture picture(width, height);
  for (Rgb& pixel : picture.pixels) pixel = {16, 32, 200};
  for (int y = 4; y < 12; ++y)
    for (int x = 3 * k; x < 3 * k + 8; ++x) picture.at(x, y) = {240, 200, 0};
  return picture;
}

std::vector<Picture> decodeGif(const std::string& gif, int width, int height, bool ffmpeg) {
  const auto result =
      ffmpeg ? flc_decoders::ffmpegRgb(gif, ".") : flc_decoders::pillowRgb(gif, ".");
  return splitFrames(decoded(result, ffmpeg ? "ffmpeg" : "Pillow"), width, height);
}

TEST(FramletGif, SameRunAsTheFlcFrameForFrame) {
  TempDir dir;
  constexpr int kWidth = 48, kHeight = 20;
  for (int k = 0; k < 4; ++k)
    writeTga24(dir.file("f" + std::to_string(k) + ".tga"), movingSquare(kWidth, kHeight, k));
  const std::vector<std::string> common = {
      "-z100", "-i", "-v2", "-d125", "-t", "2,1,'t=%4.1f',NORMAL,1.0,0.5", "f*.tga"};
  const auto run = [&](const std::string& output) {
    std::vector<std::string> args = {"-o", output};
    args.insert(args.end(), common.begin(), common.end());
    return runProgram(framlet(), args, dir.path());
  };
  const auto flcRun = run("anim");
  const auto gifRun = run("anim.GIF");
  ASSERT_EQ(flcRun.exitCode, 0) << flcRun.err;
  ASSERT_EQ(gifRun.exitCode, 0) << gifRun.err;
  // The same steps and messages, but for the FLC's ring frame, which the
  // GIF does not hold: it is neither loaded nor remapped.
  const std::size_t ring = flcRun.out.rfind("Loading ./f0.tga");
  const std::size_t done = flcRun.out.rfind("Done!");
  ASSERT_TRUE(ring != std::string::npos && done != std::string::npos && ring < done);
  EXPECT_EQ(gifRun.out, flcRun.out.substr(0, ring) + flcRun.out.substr(done));
  EXPECT_FALSE(testing_support::fileExists(dir.file("anim.GIF.flc")));

  // Pillow shows the FLC's frames without its ring: 1 2 3 4 3 2.
  const std::vector<Picture> flcFrames = decodeWithPillow(dir.file("anim.flc"), kWidth, kHeight);
  ASSERT_EQ(flcFrames.size(), 6u);
  EXPECT_FALSE(flcFrames[0] == flcFrames[1]);
  for (const bool ffmpeg : {false, true}) {
    const std::vector<Picture> gifFrames = decodeGif(dir.file("anim.GIF"), kWidth, kHeight, ffmpeg);
    ASSERT_EQ(gifFrames.size(), flcFrames.size()) << (ffmpeg ? "ffmpeg" : "Pillow");
    for (std::size_t i = 0; i < gifFrames.size(); ++i)
      EXPECT_TRUE(gifFrames[i] == flcFrames[i]) << (ffmpeg ? "ffmpeg" : "Pillow") << " frame " << i;
  }
  EXPECT_EQ(gifGlobalTable(dir.file("anim.GIF")), flcPalette(dir.file("anim.flc")));

  const std::string info = tool({"/usr/bin/gifsicle", "--info", "anim.GIF"}, dir.path());
  EXPECT_NE(info.find("6 images"), std::string::npos) << info;
  EXPECT_NE(info.find("loop forever"), std::string::npos) << info;
  EXPECT_NE(info.find("delay 0.13s"), std::string::npos) << info;  // 125 ms, rounded
}

// Only a .gif name changes the format: the FLC under any other name is the
// one the name without an extension gets.
TEST(FramletGif, OtherNamesStillWriteTheFlc) {
  TempDir dir;
  for (int k = 0; k < 2; ++k)
    writeTga24(dir.file("f" + std::to_string(k) + ".tga"), movingSquare(16, 16, k));
  for (const char* name : {"anim", "anim.flc", "anim.gif.flc", "anim.gi"}) {
    ASSERT_EQ(runProgram(framlet(), {"-q", "-z100", "-o", name, "f*.tga"}, dir.path()).exitCode, 0)
        << name;
  }
  const Bytes flc = readBytes(dir.file("anim.flc"));
  EXPECT_EQ(get16(flc, 4), 0xAF12u);
  EXPECT_EQ(readBytes(dir.file("anim.gif.flc")), flc);
  EXPECT_EQ(readBytes(dir.file("anim.gi")), flc);
}

}  // namespace

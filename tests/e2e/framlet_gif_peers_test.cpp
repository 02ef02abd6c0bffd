// Whole framlet runs that write a GIF: the same run written once as an FLC
// and once under a .gif name must show the same pictures, frame for frame,
// in every decoder (the GIF without the FLC's closing ring frame), with the
// FLC's palette as the GIF's colour table, the delay in hundredths and a
// loop that never ends.
#include <gtest/gtest.h>

#include <algorithm>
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

// A morph-like clip: a gradient that drifts under a square that moves, so
// that frames change in part, and a quantizer asked for few colours.
Picture drifting(int width, int height, int k) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.at(x, y) = {static_cast<std::uint8_t>(x * 5 + k * 3),
                          static_cast<std::uint8_t>(y * 9),
                          static_cast<std::uint8_t>(128 + k * 20)};
  for (int y = 6; y < 14; ++y)
    for (int x = 2 + 4 * k; x < 10 + 4 * k; ++x) picture.at(x, y) = {250, 240, 10};
  return picture;
}

// The frames every decoder shows: Pillow and ffmpeg read the GIF itself,
// and gifsicle rewrites it unoptimized (every frame whole) for Pillow.
std::vector<std::vector<Picture>> gifFramesByDecoder(const TempDir& dir, const std::string& gif,
                                                     int width, int height) {
  tool({"/usr/bin/gifsicle", "--unoptimize", gif, "-o", "unoptimized.gif"}, dir.path());
  return {decodeGif(dir.file(gif), width, height, false),
          decodeGif(dir.file(gif), width, height, true),
          decodeGif(dir.file("unoptimized.gif"), width, height, false)};
}

// With few colours the table is as small as they are, and a later frame's
// still pixels take an index past it: every decoder still shows the FLC's
// frames.
TEST(FramletGif, SmallTablesAndTransparencyShowTheFlcsFrames) {
  TempDir dir;
  constexpr int kWidth = 40, kHeight = 24;
  for (int k = 0; k < 5; ++k)
    writeTga24(dir.file("f" + std::to_string(k) + ".tga"), drifting(kWidth, kHeight, k));
  for (const char* colours : {"-k4", "-k16", "-k256"}) {
    for (const char* output : {"anim.flc", "anim.gif"}) {
      const auto result =
          runProgram(framlet(), {"-q", "-i", "-z100", colours, "-o", output, "f*.tga"}, dir.path());
      ASSERT_EQ(result.exitCode, 0) << colours << ": " << result.err;
    }
    const std::vector<Picture> flcFrames = decodeWithPillow(dir.file("anim.flc"), kWidth, kHeight);
    ASSERT_EQ(flcFrames.size(), 8u);
    const auto byDecoder = gifFramesByDecoder(dir, "anim.gif", kWidth, kHeight);
    for (std::size_t d = 0; d < byDecoder.size(); ++d) {
      ASSERT_EQ(byDecoder[d].size(), flcFrames.size()) << colours << " decoder " << d;
      for (std::size_t i = 0; i < flcFrames.size(); ++i)
        EXPECT_TRUE(byDecoder[d][i] == flcFrames[i])
            << colours << " decoder " << d << " frame " << i;
    }
    const std::string info = tool({"/usr/bin/gifsicle", "--info", "anim.gif"}, dir.path());
    const std::string table = std::string("global color table [") + (colours + 2) + "]";
    EXPECT_NE(info.find(table), std::string::npos) << info;
    EXPECT_NE(info.find("transparent"), std::string::npos) << info;
  }
}

// The moving square on blue, with a grey bar: three colours.
Picture movingSquareOnGrey(int width, int height, int k) {
  Picture picture = movingSquare(width, height, k);
  for (int x = 0; x < width; ++x) picture.at(x, height - 1) = {128, 128, 128};
  return picture;
}

// Dark corners beside light bands: the entries past the quantizer's
// colours are black, so a dither free to pick them would put a fifth
// colour into a -k4 run.
Picture darkCorner(int width, int height, int k) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.at(x, y) = x < 10
                             ? Rgb{static_cast<std::uint8_t>(x * 3), static_cast<std::uint8_t>(y),
                                   static_cast<std::uint8_t>(x + k)}
                             : Rgb{static_cast<std::uint8_t>(100 + x * 2),
                                   static_cast<std::uint8_t>(100 + y * 3), 120};
  return picture;
}

// The frames use only the colours the quantizer made, however many were
// asked for, and the GIF's table holds every index they use: Pillow reads
// the indices themselves.
TEST(FramletGif, FramesUseOnlyTheColoursMade) {
  TempDir dir;
  constexpr int kWidth = 40, kHeight = 24;
  const struct {
    const char* name;
    std::vector<std::string> options;
    Picture (*picture)(int, int, int);
    std::size_t colours;  // at most, and the table that fits them
    const char* table;
  } cases[] = {
      {"three colours at -k256", {"-k256"}, movingSquareOnGrey, 3, "[4]"},
      {"dithered at -k4", {"-k4", "--dither=fs"}, darkCorner, 4, "[4]"},
      {"ordered at -k4", {"-k4", "--dither=ordered"}, darkCorner, 4, "[4]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k = 0; k < 3; ++k)
      writeTga24(dir.file("f" + std::to_string(k) + ".tga"), c.picture(kWidth, kHeight, k));
    for (const char* output : {"anim.flc", "anim.gif"}) {
      std::vector<std::string> args = {"-q", "-z100", "-o", output};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.push_back("f*.tga");
      const auto result = runProgram(framlet(), args, dir.path());
      ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    const std::vector<Picture> flcFrames = decodeWithPillow(dir.file("anim.flc"), kWidth, kHeight);
    ASSERT_EQ(flcFrames.size(), 3u);
    std::vector<Rgb> seen;
    for (const Picture& frame : flcFrames)
      for (const Rgb& pixel : frame.pixels)
        if (std::find(seen.begin(), seen.end(), pixel) == seen.end()) seen.push_back(pixel);
    EXPECT_LE(seen.size(), c.colours);
    const std::string info = tool({"/usr/bin/gifsicle", "--info", "anim.gif"}, dir.path());
    EXPECT_NE(info.find(std::string("global color table ") + c.table), std::string::npos) << info;
    const std::string highest = tool({"/usr/bin/python3", "-c",
                                      "import sys\nfrom PIL import Image\n"
                                      "print(max(Image.open(sys.argv[1]).getdata()))",
                                      "anim.gif"},
                                     dir.path());
    // The first frame is whole, with no transparent index.
    EXPECT_LT(std::stoul(highest), c.colours) << "an index past the colours made";
    const std::vector<Picture> gifFrames = decodeGif(dir.file("anim.gif"), kWidth, kHeight, false);
    ASSERT_EQ(gifFrames.size(), flcFrames.size());
    for (std::size_t i = 0; i < flcFrames.size(); ++i)
      EXPECT_TRUE(gifFrames[i] == flcFrames[i]) << "frame " << i;
  }
}

// The first and last frames held: a GIF gives them their delays, an FLC
// repeats them for whole delays; with ping-pong the last is where it turns.
TEST(FramletGif, HoldsKeepTheFirstAndLastFramesOnScreen) {
  TempDir dir;
  constexpr int kWidth = 40, kHeight = 24;
  std::vector<Picture> pictures;
  for (int k = 0; k < 3; ++k) {
    pictures.push_back(drifting(kWidth, kHeight, k));
    writeTga24(dir.file("f" + std::to_string(k) + ".tga"), pictures.back());
  }
  const std::vector<std::string> holds = {"-q",           "-i",  "-z100",           "-d100",
                                          "--hold-first", "300", "--hold-last=450", "f*.tga"};
  for (const char* output : {"held.flc", "held.gif", "plain.flc"}) {
    std::vector<std::string> args = {"-o", output};
    if (std::string(output) != "plain.flc")
      args.insert(args.end(), holds.begin(), holds.end());
    else
      args.insert(args.end(), {"-q", "-i", "-z100", "-d100", "f*.tga"});
    const auto result = runProgram(framlet(), args, dir.path());
    ASSERT_EQ(result.exitCode, 0) << output << ": " << result.err;
  }
  // Without holds: 0 1 2 1.  Held: frame 0 for three delays, frame 2 for
  // 450 ms, which is rounded to five whole delays.
  const std::vector<Picture> plain = decodeWithPillow(dir.file("plain.flc"), kWidth, kHeight);
  ASSERT_EQ(plain.size(), 4u);
  std::vector<Picture> expected;
  for (const auto& [frame, times] :
       std::vector<std::pair<int, int>>{{0, 3}, {1, 1}, {2, 5}, {1, 1}})
    for (int t = 0; t < times; ++t) expected.push_back(plain[static_cast<std::size_t>(frame)]);
  for (const bool ffmpeg : {false, true}) {
    const auto result = ffmpeg ? flc_decoders::ffmpegRgb(dir.file("held.flc"), ".")
                               : flc_decoders::pillowRgb(dir.file("held.flc"), ".");
    std::vector<Picture> held =
        splitFrames(decoded(result, ffmpeg ? "ffmpeg" : "Pillow"), kWidth, kHeight);
    if (ffmpeg) {
      ASSERT_FALSE(held.empty());
      held.pop_back();  // ffmpeg shows the ring frame too
    }
    ASSERT_EQ(held.size(), expected.size()) << (ffmpeg ? "ffmpeg" : "Pillow");
    for (std::size_t i = 0; i < held.size(); ++i)
      EXPECT_TRUE(held[i] == expected[i]) << (ffmpeg ? "ffmpeg" : "Pillow") << " frame " << i;
  }
  const std::vector<Picture> gifFrames = decodeGif(dir.file("held.gif"), kWidth, kHeight, false);
  ASSERT_EQ(gifFrames.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(gifFrames[i] == plain[i]) << i;
  const std::string info = tool({"/usr/bin/gifsicle", "--info", "held.gif"}, dir.path());
  std::vector<std::string> delays;
  for (std::size_t at = info.find("delay "); at != std::string::npos;
       at = info.find("delay ", at + 1))
    delays.push_back(info.substr(at + 6, info.find('s', at + 6) - at - 6));
  EXPECT_EQ(delays, (std::vector<std::string>{"0.30", "0.10", "0.45", "0.10"})) << info;
}

// Browsers play a GIF delay under 2/100 s at 1/10 s: -d5 gives 2/100 s and
// says so once.
TEST(FramletGif, ShortDelaysAreRaisedWithOneWarning) {
  TempDir dir;
  for (int k = 0; k < 3; ++k)
    writeTga24(dir.file("f" + std::to_string(k) + ".tga"), drifting(16, 16, k));
  const auto result = runProgram(framlet(), {"-q", "-d5", "-o", "a.gif", "f*.tga"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err,
            "warning: a GIF delay is at least 20 ms: 5 ms raised to it (browsers play shorter ones "
            "at 100 ms)\n");
  const std::string info = tool({"/usr/bin/gifsicle", "--info", "a.gif"}, dir.path());
  EXPECT_NE(info.find("delay 0.02s"), std::string::npos) << info;
  EXPECT_EQ(runProgram(framlet(), {"-q", "-d5", "-o", "a.flc", "f*.tga"}, dir.path()).err, "");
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

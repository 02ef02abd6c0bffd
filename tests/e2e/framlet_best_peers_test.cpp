// --best and --dither through the whole program, each FLC decoded by ffmpeg
// and Pillow: few colours come back exactly, a photograph comes back closer
// than the default palette brings it, and ordered dither leaves an unchanged
// frame unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/e2e/flc_fixture.h"

namespace {

using namespace flc_fixture;

// Colour bars: two pairs closer than 8 levels (one 5-bit cell, which the
// default palette cannot tell apart), one 4 levels apart, one a level apart.
const std::vector<Rgb> kBars = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192},   {0, 192, 0},
                                {192, 0, 192},   {192, 0, 0},   {0, 0, 192},     {19, 19, 19},
                                {15, 19, 19},    {0, 33, 76},   {255, 255, 255}, {50, 0, 106},
                                {51, 0, 106}};

// A cell is 3 pixels wide and 4 tall, and its colour index is column plus row plus k, modulo 13.
// At width 40 the columns run from 0 to 13, so a single row already holds all 13 colours. Raising
// k by one moves the pattern one cell left. k must not be negative, or the remainder could turn
// into a huge index.
Picture barsFrame(int width, int height, int k) {
  Picture picture(width, height);
  const int n = static_cast<int>(kBars.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.at(x, y) = kBars[static_cast<std::size_t>((x / 3 + y / 4 + k) % n)];
  return picture;
}

TEST(FramletBestPeers, AtMostKColoursComeBackExactly) {
  TempDir dir;
  std::vector<Picture> frames;
  for (int k = 0; k < 3; ++k) {
    frames.push_back(barsFrame(40, 24, k));
    writeTga24(dir.file("f" + std::to_string(k) + ".tga"), frames.back());
  }
  // 13 is exactly the size of kBars, the tightest limit that can still be lossless; 256 leaves
  // entries to spare.
  for (const char* colours : {"-k13", "-k256"}) {
    const auto result =
        runProgram(framlet(), {"-q", colours, "--best", "-o", "bars", "f*.tga"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<Picture> expected = frames;
    // The FLC closes with a ring frame that leads back to the start, so the expected list is
    // frames 0, 1, 2 and then 0 again.
    expected.push_back(frames[0]);
    expectDecodedFrames(dir.file("bars.flc"), expected);
  }
}

// Frames of a pan over one of skimage's sample photographs, written by Pillow.
constexpr int kPanWidth = 96, kPanHeight = 60, kPanFrames = 6;
// Each frame is a window into the 192 x 192 photograph. The last, k = 5, runs from (60, 40) to
// (156, 100), inside the picture. numpy cuts a slice short at the edge without an error, so at
// this size a tenth frame would come out too narrow.
constexpr char kPanScript[] = R"(
import sys
import numpy as np
from PIL import Image
from skimage import data
photo = np.asarray(Image.fromarray(data.astronaut()).resize((192, 192)))
w, h, n = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
for k in range(n):
    x, y = 12 * k, 8 * k
    Image.fromarray(np.ascontiguousarray(photo[y:y + h, x:x + w])).save(f"f{k}.tga")
)";

// Averages the PSNR values of the frames, not their pooled error. The loop follows source, so a
// ring frame at the end of decoded is ignored. decoded needs at least as many frames of the same
// size, and source must not be empty, or the last division is 0 / 0.
double meanPsnr(const std::vector<Picture>& decoded, const std::vector<Picture>& source) {
  double total = 0;
  for (std::size_t k = 0; k < source.size(); ++k) {
    double squared = 0;
    for (std::size_t i = 0; i < source[k].pixels.size(); ++i) {
      const Rgb& a = decoded[k].pixels[i];
      const Rgb& b = source[k].pixels[i];
      squared += (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
    }
    const double mse = squared / (3.0 * static_cast<double>(source[k].pixels.size()));
    // The floor under mse keeps an identical frame from dividing by zero and caps it at about 138
    // dB. An mse of 65.025 gives 10 * log10(1000) = 30 dB.
    total += 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
  }
  return total / static_cast<double>(source.size());
}

TEST(FramletBestPeers, APhotographComesBackCloserThanWithTheDefaultPalette) {
  TempDir dir;
  tool({flc_decoders::kPython, "-c", kPanScript, std::to_string(kPanWidth),
        std::to_string(kPanHeight), std::to_string(kPanFrames)},
       dir.path());
  // The source as Pillow reads it, frame by frame.
  std::vector<Picture> source;
  for (int k = 0; k < kPanFrames; ++k) {
    const std::string raw = tool({flc_decoders::kPython, "-c",
                                  "import sys; from PIL import Image\n"
                                  "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB')"
                                  ".tobytes())",
                                  "f" + std::to_string(k) + ".tga"},
                                 dir.path());
    source.push_back(splitFrames(raw, kPanWidth, kPanHeight).at(0));
  }
  double psnr[2] = {};
  // The order matters: run 0 fills psnr[0] and plain.flc, run 1 psnr[1] and best.flc. -z100
  // replaces the default 10% random sample, so the comparison does not hang on a lucky or unlucky
  // pick.
  const std::vector<std::vector<std::string>> runs = {
      {"-q", "-k32", "-z100", "-o", "plain", "f?.tga"},
      {"-q", "-k32", "--best", "-o", "best", "f?.tga"}};
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto result = runProgram(framlet(), runs[r], dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string flc = dir.file(r == 0 ? "plain.flc" : "best.flc");
    const std::vector<Picture> ffmpeg = decodeWithFfmpeg(flc, kPanWidth, kPanHeight);
    const std::vector<Picture> pillow = decodeWithPillow(flc, kPanWidth, kPanHeight);
    // ffmpeg also shows the ring frame: 7 pictures for 6 inputs. The size checks must stop the
    // test, because the loop below indexes both lists by the size of source.
    ASSERT_EQ(ffmpeg.size(), source.size() + 1);
    ASSERT_EQ(pillow.size(), source.size());
    for (std::size_t k = 0; k < source.size(); ++k) EXPECT_TRUE(ffmpeg[k] == pillow[k]) << k;
    psnr[r] = meanPsnr(ffmpeg, source);
  }
  // Measured 1.5 dB apart; a palette that merely ties has lost its point.
  EXPECT_GT(psnr[1], psnr[0] + 0.5) << "default " << psnr[0] << " dB, --best " << psnr[1];
}

// A sky-like ramp, where few colours band.
Picture rampFrame(int width, int height, int shift) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // At width 64, x = 63 gives 63 * 200 / 72 = 175 with shift 0 and 197 with shift 8. Up to
      // shift 8 the value stays under 200 and fits a byte.
      const auto v = static_cast<std::uint8_t>((x + shift) * 200 / (width + 8));
      picture.at(x, y) = {v, static_cast<std::uint8_t>(v / 2 + 40),
                          static_cast<std::uint8_t>(255 - v / 4)};
    }
  return picture;
}

// How far, on average over its 8 x 8 tiles, a picture's local mean colour
// is from the source's: what dithering is for.
double tileMeanError(const Picture& got, const Picture& want) {
  double total = 0;
  int tiles = 0;
  // A strip under 8 pixels wide at the right or bottom is left out, and a picture without one
  // whole tile would end in 0 / 0.
  for (int ty = 0; ty + 8 <= want.height; ty += 8)
    for (int tx = 0; tx + 8 <= want.width; tx += 8, ++tiles) {
      // The differences keep their sign, so errors cancel inside a tile: 32 pixels 10 too high and
      // 32 pixels 10 too low sum to 0, while 64 pixels 10 too high leave 640, or 10 after the
      // division.
      double diff[3] = {};
      for (int y = ty; y < ty + 8; ++y)
        for (int x = tx; x < tx + 8; ++x) {
          diff[0] += got.at(x, y).r - want.at(x, y).r;
          diff[1] += got.at(x, y).g - want.at(x, y).g;
          diff[2] += got.at(x, y).b - want.at(x, y).b;
        }
      for (double d : diff) total += std::abs(d) / 64;
    }
  return total / tiles;
}

TEST(FramletBestPeers, OrderedDitherMixesTheRampAndLeavesAnUnchangedFrameEmpty) {
  TempDir dir;
  const int w = 64, h = 32;
  const std::vector<Picture> frames = {rampFrame(w, h, 0), rampFrame(w, h, 0), rampFrame(w, h, 8)};
  for (std::size_t k = 0; k < frames.size(); ++k)
    writeTga24(dir.file("f" + std::to_string(k) + ".tga"), frames[k]);
  double tileError[2] = {};
  for (const bool dither : {false, true}) {
    std::vector<std::string> args = {"-q", "-k4", "--best", "-o", "ramp", "f?.tga"};
    if (dither) args.push_back("--dither=ordered");
    const auto result = runProgram(framlet(), args, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string name = dir.file("ramp.flc");
    const Bytes flc = readBytes(name);
    constexpr std::size_t kHeaderSize = 128, kEmptyFrameSize = 16;
    // The first frame follows the file header and begins with its own size: a frame of 1000 bytes
    // puts the second at 1128. A size of 16 there is a frame header alone.
    const std::size_t second = kHeaderSize + get32(flc, kHeaderSize);
    EXPECT_EQ(get32(flc, second), kEmptyFrameSize) << dither;
    EXPECT_EQ(get16(flc, second + 6), 0u) << dither;  // no chunks
    const std::vector<Picture> ffmpeg = decodeWithFfmpeg(name, w, h);
    const std::vector<Picture> pillow = decodeWithPillow(name, w, h);
    ASSERT_EQ(ffmpeg.size(), 4u);
    ASSERT_EQ(pillow.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) EXPECT_TRUE(ffmpeg[k] == pillow[k]) << k;
    EXPECT_TRUE(ffmpeg[0] == ffmpeg[1]);
    const std::vector<Rgb> palette = flcPalette(name);
    // The search ends after four entries, the number -k4 allows, so a colour found only later in
    // the palette fails.
    for (const Rgb& colour : ffmpeg[0].pixels)
      ASSERT_NE(std::find(palette.begin(), palette.begin() + 4, colour), palette.begin() + 4);
    tileError[dither ? 1 : 0] = tileMeanError(ffmpeg[0], frames[0]);
  }
  // Dithering has to cut the error by more than a fifth: with 10 for nearest, ordered must stay
  // under 8.
  EXPECT_LT(tileError[1], 0.8 * tileError[0])
      << "nearest " << tileError[0] << ", ordered " << tileError[1];
}

}  // namespace

// GIFs written by our encoder and decoded by three decoders no one here
// wrote: Pillow's, ffmpeg's, and gifsicle's (which lays every frame out
// whole, each then read back by our GIF frame reader).  Every frame each
// shows must equal the frame meant and the FLC of the same frames as
// Pillow decodes it: the same pictures, the ring frame left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "framlet/imaging/gif_reader.h"
#include "tests/framlet/writers/flc_test_support.h"
#include "tests/framlet/writers/gif_test_support.h"
#include "tests/framlet/writers/peer_frames.h"
#include "tests/support/flc_decoders.h"
#include "tests/support/test_support.h"

namespace {

using namespace flc_test;
using testing_support::TempDir;

constexpr char kGifsicle[] = "/usr/bin/gifsicle";

// gifsicle's frames, undone from their rectangles ("-U") and one file each;
// each read with our reader and shown through its own colour table.
std::string gifsicleRgb(const std::string& gif, const TempDir& dir, std::size_t frames) {
  const auto run = testing_support::runProgram(
      kGifsicle, {"--no-warnings", "-U", "--explode", gif, "-o", dir.file("frame.gif")},
      dir.path());
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string rgb;
  for (std::size_t k = 0; k < frames; ++k) {
    std::string number = std::to_string(k);
    number.insert(0, 3 - std::min<std::size_t>(3, number.size()), '0');
    const std::string path = dir.file("frame.gif.") + number;
    if (!testing_support::fileExists(path)) break;
    const Bytes bytes = testing_support::readBytes(path);
    flc::ImageInfo info;
    EXPECT_EQ(flc::GetGIFInfo(bytes, info), flc::GifResult::kOk);
    Bytes pixels(static_cast<std::size_t>(info.width) * static_cast<std::size_t>(info.height));
    Bytes palette(flc::kPaletteBytes);
    EXPECT_EQ(flc::LoadGIF(bytes, pixels.data(), info, palette.data()), flc::GifResult::kOk)
        << path;
    rgb += rgbFrames({pixels}, palette, 1);
  }
  return rgb;
}

void checkWithPeers(const Animation& a, const Bytes& palette, const flc::TvSettings& tv = {},
                    const Bytes& resave = {}) {
  for (const char* tool : {flc_decoders::kFfmpeg, flc_decoders::kPython, kGifsicle}) {
    if (!testing_support::fileExists(tool))
      GTEST_SKIP() << tool << " missing (scripts/setup.sh installs it)";
  }
  TempDir dir;
  const std::string gif = dir.file("peer.gif");
  const std::string flc = dir.file("peer.flc");
  const Bytes finalPalette = gif_test::writeGifAnimation(gif, a, palette, tv, resave);
  ASSERT_EQ(writeAnimation(flc, a, palette, tv, resave), finalPalette);
  const std::size_t frameBytes = static_cast<std::size_t>(a.width * a.height * 3);
  const std::size_t shown = a.written.size() - 1;

  const auto flcFrames = flc_decoders::pillowRgb(flc, dir.path());
  ASSERT_EQ(flcFrames.exitCode, 0) << flcFrames.err;
  expectFrames(flcFrames.out, rgbFrames(a.written, finalPalette, shown), frameBytes,
               "Pillow (FLC)");

  const auto pillow = flc_decoders::pillowRgb(gif, dir.path());
  ASSERT_EQ(pillow.exitCode, 0) << pillow.err;
  expectFrames(pillow.out, flcFrames.out, frameBytes, "Pillow");
  const auto ffmpeg = flc_decoders::ffmpegRgb(gif, dir.path());
  ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.err;
  expectFrames(ffmpeg.out, flcFrames.out, frameBytes, "ffmpeg");
  expectFrames(gifsicleRgb(gif, dir, shown), flcFrames.out, frameBytes, "gifsicle");
}

class GifWriterPeers : public ::testing::TestWithParam<PeerShape> {};

TEST_P(GifWriterPeers, DecodeEveryFrameAsMeant) {
  const PeerShape s = GetParam();
  checkWithPeers(randomAnimation(s.width, s.height, s.names, s.seed, s.ping),
                 rainbowPalette(s.seed));
}

INSTANTIATE_TEST_SUITE_P(Shapes, GifWriterPeers,
                         ::testing::Values(PeerShape{64, 48, 20, false, 1},
                                           PeerShape{320, 200, 8, true, 2},
                                           PeerShape{1, 9, 8, false, 5},
                                           PeerShape{33, 21, 12, true, 6},
                                           PeerShape{3, 1, 4, false, 9}),
                         shapeName);

// Noise fills the string table many times in one frame: the clear codes
// and the widest codes must read the same everywhere.
TEST(GifWriterPeersNoise, FullTablesStartOver) {
  std::mt19937 random(17);
  std::vector<Bytes> images(3, Bytes(200 * 150));
  for (auto& image : images)
    for (auto& v : image) v = static_cast<std::uint8_t>(random());
  checkWithPeers(inWritingOrder(200, 150, images, false), rainbowPalette(2));
}

// Still pixels coded as the transparent index, as themselves, and each as
// whichever continues the string: a pan over a sky, a still background
// behind a moving square, back and forth.
TEST(GifWriterPeersStill, APanOverASkyAndAStillBackground) {
  checkWithPeers(inWritingOrder(96, 60, gif_test::skyPan(96, 60, 5, 7), true), rainbowPalette(4));
  checkWithPeers(inWritingOrder(96, 60, gif_test::stillBackground(96, 60, 5, 8), true),
                 rainbowPalette(6));
}

TEST(GifWriterPeersPalette, ResavedAndTVReducedPalettesAreTheOnesShown) {
  checkWithPeers(randomAnimation(40, 30, 6, 11), greyPalette(), {}, rainbowPalette(3));
  flc::TvSettings tv;
  tv.type = flc::TV_NTSC;
  checkWithPeers(randomAnimation(48, 16, 5, 12), rainbowPalette(5), tv);
}

}  // namespace

// FLCs written by our encoder and decoded by two decoders no one here wrote:
// ffmpeg's flic decoder (every frame, the ring frame included) and Pillow's
// (the frame count from the header, the palette from frame 1).  Every
// decoded frame must equal, pixel for pixel, the frame meant.  ffmpeg puts
// an odd-width line's last-byte word at the padded end of its row, so odd
// widths are checked with Pillow alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framlet/writers/flc_test_support.h"
#include "tests/framlet/writers/peer_frames.h"
#include "tests/support/flc_decoders.h"
#include "tests/support/test_support.h"

namespace {

using namespace flc_test;
using testing_support::TempDir;

using flc_decoders::kFfmpeg;
using flc_decoders::kPython;

void checkWithPeers(const Animation& a, const Bytes& palette, const flc::TvSettings& tv = {},
                    const Bytes& resave = {}) {
  if (!testing_support::fileExists(kFfmpeg) || !testing_support::fileExists(kPython)) {
    GTEST_SKIP() << "ffmpeg or python3-pil missing (scripts/setup.sh installs them)";
  }
  TempDir dir;
  const std::string path = dir.file("peer.flc");
  const Bytes finalPalette = writeAnimation(path, a, palette, tv, resave);
  const std::size_t frameBytes = static_cast<std::size_t>(a.width * a.height * 3);

  const auto pillow = flc_decoders::pillowRgb(path, dir.path());
  ASSERT_EQ(pillow.exitCode, 0) << pillow.err;
  // Pillow stops at the header's count: the ring frame is not among them.
  expectFrames(pillow.out, rgbFrames(a.written, finalPalette, a.written.size() - 1), frameBytes,
               "Pillow");

  // ffmpeg refuses frames taller than 4,096 rows.
  if (a.width % 2 == 0 && a.height <= 4096) {
    const auto ffmpeg = flc_decoders::ffmpegRgb(path, dir.path());
    ASSERT_EQ(ffmpeg.exitCode, 0) << ffmpeg.err;
    expectFrames(ffmpeg.out, rgbFrames(a.written, finalPalette, a.written.size()), frameBytes,
                 "ffmpeg");
  }
}

class Peers : public ::testing::TestWithParam<PeerShape> {};

TEST_P(Peers, DecodeEveryFrameAsMeant) {
  const PeerShape s = GetParam();
  checkWithPeers(randomAnimation(s.width, s.height, s.names, s.seed, s.ping),
                 rainbowPalette(s.seed));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Peers,
    ::testing::Values(PeerShape{64, 48, 40, false, 1}, PeerShape{320, 200, 12, true, 2},
                      PeerShape{300, 7, 20, false, 3},  // skips past 127 words
                      PeerShape{2, 3, 9, true, 4}, PeerShape{1, 9, 8, false, 5},
                      PeerShape{33, 21, 30, true, 6}, PeerShape{5, 5, 10, false, 7},
                      PeerShape{301, 6, 15, false, 8}),
    shapeName);

// A palette resaved after the frames (what quantizing does) is the one both
// decoders show.
TEST(PeersPalette, ResavedPaletteIsTheOneShown) {
  checkWithPeers(randomAnimation(40, 30, 6, 11), greyPalette(), {}, rainbowPalette(3));
}

// The TV reduction changes the palette at the first frame; both decoders
// show the reduced colours.
TEST(PeersPalette, TVReducedPaletteIsTheOneShown) {
  flc::TvSettings tv;
  tv.type = flc::TV_PAL;
  Bytes palette = rainbowPalette(5);
  palette[0] = 255, palette[1] = 0, palette[2] = 0;
  checkWithPeers(randomAnimation(48, 16, 5, 12), palette, tv);
}

// One skip word says at most 16,384 lines; longer skips take several words,
// and a single word for more would read as a last-byte word.  The frames
// change only their last row, or only their first and last.
TEST(PeersTall, LongLineSkipsLandOnTheRightRow) {
  for (const int height : {16384, 16385, 16386, 65535}) {
    const std::size_t pixels = 2 * static_cast<std::size_t>(height);
    const Bytes blank(pixels, 0);
    Bytes lastRow = blank, bothEnds = blank;
    lastRow[pixels - 1] = 7;
    bothEnds[0] = bothEnds[pixels - 2] = 9;
    SCOPED_TRACE(height);
    checkWithPeers({2, height, {blank, lastRow, bothEnds, blank}, 3}, rainbowPalette(9));
  }
}

}  // namespace

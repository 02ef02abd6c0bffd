// Whole animations written and read back by our own strict decoders, as an
// FLC and as a GIF: every frame, the palette and the header fields must come
// back as meant.  The larger shapes fill the GIF's string table many times,
// so its clear codes and widest codes are read back too.
#include <gtest/gtest.h>

#include "tests/framlet/writers/flc_test_support.h"
#include "tests/framlet/writers/gif_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace flc_test;

// `names` counts the distinct images before ping-pong and the ring frame are added: 6 names with
// `ping` become 6 + 4 + 1 = 11 written frames.
struct Shape {
  int width, height, names;
  bool ping;
};

class RoundTrip : public ::testing::TestWithParam<Shape> {};

TEST_P(RoundTrip, EveryFrameDecodesAsWritten) {
  const Shape s = GetParam();
  testing_support::TempDir dir;
  for (unsigned seed = 1; seed <= 4; ++seed) {
    const Animation a = randomAnimation(s.width, s.height, s.names, seed, s.ping);
    Bytes palette(flc::kPaletteBytes);
    // Neighbouring bytes differ by 7 modulo 256, so a palette read back shifted or with its
    // channels swapped would not match.
    for (std::size_t k = 0; k < palette.size(); ++k)
      palette[k] = static_cast<std::uint8_t>(k * 7 + seed);
    writeAnimation(dir.file("r.flc"), a, palette);
    // Must be fresh for each seed, since decodeFlc appends to `frames` and never clears them.
    DecodedFlc decoded;
    ASSERT_TRUE(decodeFlc(testing_support::readBytes(dir.file("r.flc")), decoded)) << seed;
    EXPECT_EQ(decoded.width, s.width);
    EXPECT_EQ(decoded.height, s.height);
    // The ring frame is in the file but not in this count: 6 ping-pong names give 10 here against
    // 11 decoded frames.
    EXPECT_EQ(decoded.frames_field, a.ping ? 2 * s.names - 2 : s.names);
    EXPECT_EQ(decoded.palette, palette);
    // Stops the test on a mismatch, so the loop below cannot index past the decoded frames.
    ASSERT_EQ(decoded.frames.size(), a.written.size());
    for (std::size_t f = 0; f < a.written.size(); ++f)
      EXPECT_EQ(decoded.frames[f], a.written[f]) << seed << " frame " << f;
  }
}

TEST_P(RoundTrip, EveryShownGifFrameDecodesAsWritten) {
  const Shape s = GetParam();
  testing_support::TempDir dir;
  for (unsigned seed = 1; seed <= 3; ++seed) {
    const Animation a = randomAnimation(s.width, s.height, s.names, seed, s.ping);
    const Bytes palette = noiseFrame(flc::kPaletteBytes, seed);
    gif_test::writeGifAnimation(dir.file("r.gif"), a, palette);
    gif_test::DecodedGif decoded;
    ASSERT_TRUE(gif_test::decodeGif(testing_support::readBytes(dir.file("r.gif")), decoded))
        << seed;
    EXPECT_EQ(decoded.width, s.width);
    EXPECT_EQ(decoded.height, s.height);
    EXPECT_EQ(decoded.palette, palette);
    EXPECT_EQ(decoded.loop_count, 0);
    const std::vector<Bytes> shown = gif_test::shownFrames(a);
    ASSERT_EQ(decoded.frames.size(), shown.size());
    for (std::size_t f = 0; f < shown.size(); ++f) {
      EXPECT_EQ(decoded.frames[f], shown[f]) << seed << " frame " << f;
      // randomAnimation leaves the delay at its default of 60 milliseconds, which is 6 in GIF's
      // hundredths of a second.
      EXPECT_EQ(decoded.images[f].delay, 6);
      // Disposal 1 leaves the image in place for the next one to draw over.
      EXPECT_EQ(decoded.images[f].disposal, 1);
    }
  }
}

// Width 1 has no whole word, so its FLC delta changes travel only as last-byte words; widths from
// 300 up exceed what one skip byte can hold.
INSTANTIATE_TEST_SUITE_P(Shapes, RoundTrip,
                         ::testing::Values(Shape{1, 1, 1, false}, Shape{1, 7, 5, false},
                                           Shape{2, 3, 6, true}, Shape{3, 5, 6, false},
                                           Shape{5, 1, 4, true}, Shape{17, 9, 12, false},
                                           Shape{300, 4, 8, false}, Shape{301, 6, 8, true},
                                           Shape{640, 3, 5, false}, Shape{160, 120, 4, false}),
                         [](const auto& info) {
                           // GoogleTest needs unique names of letters, digits and underscores;
                           // `names` is left out, so shapes differing only there would clash.
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height) +
                                  (info.param.ping ? "Ping" : "");
                         });

}  // namespace

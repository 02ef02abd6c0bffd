// The GIF writer: the name rule, the delay, the changed rectangle, the file's
// records byte by byte on a tiny animation, whole animations read back with
// our own GIF reader, and the same save safety as the FLC.
#include "framlet/writers/gif_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "tests/framlet/writers/flc_test_support.h"
#include "tests/framlet/writers/gif_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace flc_test;
using gif_test::DecodedGif;
using gif_test::writeGifAnimation;
using testing_support::readBytes;
using testing_support::TempDir;

TEST(GifName, EndsInDotGifInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {"morph.gif", true},        {"MORPH.GIF", true},      {"a.Gif", true},      {".gif", true},
      {"dir.gif/out.flc", false}, {"morph.gif.flc", false}, {"morph.flc", false}, {"gif", false},
      {"morphgif", false},        {"morph.gi", false},      {"", false},
  };
  for (const auto& [name, gif] : cases) EXPECT_EQ(flc::IsGifName(name), gif) << name;
}

TEST(GifDelay, HundredthsRoundedAtLeastTwoAndFittingTheField) {
  const std::pair<std::int32_t, int> cases[] = {
      {60, 6},
      {100, 10},
      {1, 2},
      {4, 2},
      {14, 2},
      {15, 2},
      {24, 2},
      {25, 3},
      {0, 2},
      {-50, 2},
      {655350, 65535},
      {655354, 65535},
      {INT32_MAX, 65535},
  };
  for (const auto& [ms, hundredths] : cases)
    EXPECT_EQ(flc::GifDelayHundredths(ms), hundredths) << ms;
}

struct RectCase {
  const char* what;
  std::vector<std::pair<int, int>> changed;  // (x, y) on a 7 x 5 frame
  flc::GifRect expected;
};

TEST(ChangedRectangle, BoundsEveryChangedPixel) {
  const RectCase cases[] = {
      {"nothing: the top-left pixel alone", {}, {0, 0, 1, 1}},
      {"one pixel", {{3, 2}}, {3, 2, 1, 1}},
      {"opposite corners", {{0, 0}, {6, 4}}, {0, 0, 7, 5}},
      {"left on a low line, right on a high one", {{1, 3}, {5, 1}}, {1, 1, 5, 3}},
      {"last column only", {{6, 0}, {6, 4}}, {6, 0, 1, 5}},
  };
  constexpr int kWidth = 7, kHeight = 5;
  for (const RectCase& c : cases) {
    const Bytes before(kWidth * kHeight, 9);
    Bytes now = before;
    for (const auto& [x, y] : c.changed) now[static_cast<std::size_t>(y * kWidth + x)] = 1;
    const flc::GifRect r = flc::ChangedRectangle(now.data(), before.data(), kWidth, kHeight);
    EXPECT_EQ(
        (std::vector<int>{r.left, r.top, r.width, r.height}),
        (std::vector<int>{c.expected.left, c.expected.top, c.expected.width, c.expected.height}))
        << c.what;
  }
}

// Codes LSB first: 9 bits each from a clear code, then one more bit once
// the decoder would have defined code 511.
std::vector<int> unpackCodes(const Bytes& data) {
  Bytes stream;
  std::size_t at = 1;  // past the code size
  for (int length = data[at++]; length > 0; length = data[at++]) {
    stream.insert(
        stream.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
        data.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(length)));
    at += static_cast<std::size_t>(length);
  }
  std::vector<int> codes;
  std::uint64_t bits = 0;
  int count = 0;
  for (const std::uint8_t b : stream) {
    bits |= std::uint64_t{b} << count;
    count += 8;
    while (count >= 9 && codes.size() < 16) {
      codes.push_back(static_cast<int>(bits & 0x1FF));
      bits >>= 9;
      count -= 9;
    }
  }
  return codes;
}

TEST(GifLzw, AFourPixelLineAsTheFormatSpellsIt) {
  // 5 5 5 200: clear, 5, then "5 5" is new code 258, then 200, end.
  const Bytes line = {5, 5, 5, 200};
  Bytes out;
  flc::EncodeGifImageData(line.data(), 4, {0, 0, 4, 1}, out);
  EXPECT_EQ(out[0], 8);  // the code size that holds 200
  EXPECT_EQ(unpackCodes(out), (std::vector<int>{256, 5, 258, 200, 257}));
  EXPECT_EQ(out.back(), 0);           // the terminator
  EXPECT_EQ(out[1], out.size() - 3);  // one sub-block holds it all
}

// The lengths at which a line of `line` ends just as the decoder, on the
// last code, defines the last code of the width and widens: its end code is
// one bit wider, and where the narrower one would have ended on a byte
// boundary that bit is not there to be read as padding.  Found by following
// the format's table rules over every prefix of the line.
std::vector<int> lengthsEndingOnAWidthStep(const Bytes& line) {
  std::unordered_map<std::uint32_t, int> strings;
  int nextCode = 258, codeBits = 9, prefix = line[0];
  std::uint64_t bits = 9;  // the opening clear
  std::vector<int> lengths;
  for (std::size_t n = 1; n < line.size(); ++n) {
    const std::uint32_t key = static_cast<std::uint32_t>(prefix) << 8 | line[n];
    if (const auto found = strings.find(key); found != strings.end()) {
      prefix = found->second;
    } else {
      bits += static_cast<std::uint64_t>(codeBits);
      if (nextCode < 4096) {
        strings[key] = nextCode;
        if (nextCode == 1 << codeBits) ++codeBits;
        ++nextCode;
      } else {
        bits += static_cast<std::uint64_t>(codeBits);  // the clear
        strings.clear();
        nextCode = 258;
        codeBits = 9;
      }
      prefix = line[n];
    }
    // Ending after pixel n: its last code, then an end code of codeBits + 1.
    const std::uint64_t last = bits + static_cast<std::uint64_t>(codeBits);
    if (nextCode == 1 << codeBits && codeBits < 12 && (last + codeBits) % 8 == 0)
      lengths.push_back(static_cast<int>(n + 1));
  }
  return lengths;
}

TEST(GifLzw, AnEndCodeAfterAWidthStepIsReadAtTheWiderWidth) {
  const Bytes noise = noiseFrame(40000, 5);
  const std::vector<int> lengths = lengthsEndingOnAWidthStep(noise);
  ASSERT_FALSE(lengths.empty());
  for (const int width : lengths) {
    Bytes out;
    flc::EncodeGifImageData(noise.data(), width, {0, 0, width, 1}, out);
    gif_test::detail::Cursor cursor{out};
    Bytes pixels;
    ASSERT_TRUE(gif_test::detail::decodeImage(cursor, {0, 0, width, 1}, pixels)) << width;
    ASSERT_EQ(pixels, Bytes(noise.begin(), noise.begin() + width)) << width;
  }
}

TEST(GifFile, TinyAnimationRecordByRecord) {
  TempDir dir;
  const std::string path = dir.file("t.gif");
  // Two 2 x 1 frames (the second changes its right pixel), and the ring.
  const Animation a{2, 1, {{1, 2}, {1, 3}, {1, 2}}, 2, false, 100};
  const Bytes palette = writeGifAnimation(path, a);
  const Bytes f = readBytes(path);
  Bytes expected = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0xF7, 0, 0};
  expected.insert(expected.end(), palette.begin(), palette.end());
  const Bytes rest = {
      0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0, 0x21,
      0xF9, 4, 0x04, 10, 0, 0, 0,       // do not dispose, 10
                                        // hundredths
      0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0,  // the whole frame
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  ASSERT_GT(f.size(), expected.size());
  EXPECT_EQ(Bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
  DecodedGif decoded;
  ASSERT_TRUE(gif_test::decodeGif(f, decoded));
  ASSERT_EQ(decoded.images.size(), 2u);  // no ring frame
  const gif_test::GifImage& second = decoded.images[1];
  EXPECT_EQ((std::vector<int>{second.left, second.top, second.width, second.height}),
            (std::vector<int>{1, 0, 1, 1}));
  EXPECT_EQ(decoded.frames, gif_test::shownFrames(a));
  EXPECT_EQ(f.back(), 0x3B);
}

// The first frame through the reader framlet loads GIF frames with: its
// colours and pixels, a 0 byte where the code stream starts over, and a
// frame so noisy that the table fills and clears many times.
TEST(GifRoundTrip, FirstFrameLoadsWithTheFrameReader) {
  TempDir dir;
  const Bytes noise = noiseFrame(300 * 200, 7);
  const Bytes palette = noiseFrame(flc::kPaletteBytes, 8);
  writeGifAnimation(dir.file("n.gif"), {300, 200, {noise, noise}, 1}, palette);
  Bytes pixels(noise.size(), 0), loaded(flc::kPaletteBytes, 0);
  flc::ImageInfo info;
  ASSERT_EQ(flc::LoadGIF(readBytes(dir.file("n.gif")), pixels.data(), info, loaded.data()),
            flc::GifResult::kOk);
  EXPECT_EQ(info.width, 300);
  EXPECT_EQ(info.height, 200);
  EXPECT_EQ(pixels, noise);
  EXPECT_EQ(loaded, palette);
}

// With a TV type the GIF's table is the FLC's reduced palette of the same
// run, and a resaved (quantized) palette lands in the table as in the FLC.
TEST(GifFile, ColourTableIsTheFlcsPalette) {
  TempDir dir;
  Bytes palette(flc::kPaletteBytes);
  for (std::size_t k = 0; k < palette.size(); ++k)
    palette[k] = static_cast<std::uint8_t>(255 - k % 251);
  flc::TvSettings tv;
  tv.type = flc::TV_PAL;
  const Animation a = randomAnimation(6, 4, 3, 5);
  const Bytes flcPalette = writeAnimation(dir.file("a.flc"), a, palette, tv);
  const Bytes gifPalette = writeGifAnimation(dir.file("a.gif"), a, palette, tv);
  ASSERT_NE(flcPalette, palette);
  EXPECT_EQ(gifPalette, flcPalette);
  DecodedGif decoded;
  ASSERT_TRUE(gif_test::decodeGif(readBytes(dir.file("a.gif")), decoded));
  EXPECT_EQ(decoded.palette, flcPalette);

  const Bytes quantized(flc::kPaletteBytes, 0x42);
  writeGifAnimation(dir.file("q.gif"), a, palette, {}, quantized);
  DecodedGif resaved;
  ASSERT_TRUE(gif_test::decodeGif(readBytes(dir.file("q.gif")), resaved));
  EXPECT_EQ(resaved.palette, quantized);
  EXPECT_EQ(resaved.frames, gif_test::shownFrames(a));  // the frames still follow
  flc::GifWriter never;
  EXPECT_EQ(flc::ResaveGifPalette(never, flc_test::toPalette(quantized)),
            flc::ResaveResult::kSeekFailed);
  flc::FinishGif(never);  // nothing opened: nothing happens
}

// The table fits the colours the header says the frames use, a later
// frame's still pixels become an index past the frame's own (one past a
// full table), and a frame with indices beyond the table carries a table of
// its own: every frame still shows as written.
TEST(GifFile, TablesFitTheColoursAndStillPixelsAreTransparent) {
  TempDir dir;
  const Bytes palette = noiseFrame(flc::kPaletteBytes, 4);
  struct Case {
    const char* what;
    int entries;  // in the header
    int colours;  // in the frames
    int table;    // expected
  };
  const Case cases[] = {
      {"16 colours", 16, 16, 16},
      {"5 colours", 5, 5, 8},
      {"2 colours", 2, 2, 2},
      {"frames beyond the table", 4, 40, 4},
  };
  for (const Case& c : cases) {
    const Animation a = randomAnimation(23, 9, 4, 11);
    Animation limited = a;
    for (Bytes& frame : limited.written)
      for (std::uint8_t& v : frame) v = static_cast<std::uint8_t>(v % c.colours);
    const std::string path = dir.file("t.gif");
    writeGifAnimation(path, limited, palette, {}, {}, c.entries);
    DecodedGif decoded;
    ASSERT_TRUE(gif_test::decodeGif(readBytes(path), decoded)) << c.what;
    EXPECT_EQ(decoded.table_entries, c.table) << c.what;
    EXPECT_EQ(decoded.palette, Bytes(palette.begin(), palette.begin() + 3 * c.table)) << c.what;
    EXPECT_EQ(decoded.frames, gif_test::shownFrames(limited)) << c.what;
    bool transparent = false, ownTable = false;
    for (const gif_test::GifImage& image : decoded.images) {
      transparent = transparent || image.transparent >= 0;
      ownTable = ownTable || image.own_table;
    }
    EXPECT_TRUE(transparent) << c.what;
    EXPECT_EQ(ownTable, c.colours > c.table) << c.what;
  }
}

// A later frame is never larger than its rectangle with every pixel coded
// as itself: a pan over a sky, whose still pixels are the sky's own short
// runs (so the frame is coded both ways), comes out so; a still background
// between two changing squares takes the transparent index and far less.
// The frames show as written either way.
TEST(GifFile, StillPixelsTakeTheCodingThatIsSmaller) {
  constexpr int kWidth = 160, kHeight = 100, kFrames = 4;
  const std::pair<const char*, std::vector<Bytes>> cases[] = {
      {"a pan over a sky", gif_test::skyPan(kWidth, kHeight, kFrames, 3)},
      {"a still background", gif_test::stillBackground(kWidth, kHeight, kFrames, 4)},
  };
  constexpr std::size_t kImageRecords = 8 + 10;  // graphic control, image descriptor
  for (const auto& [what, images] : cases) {
    for (std::size_t f = 1; f < images.size(); ++f) {
      Bytes records;
      flc::AppendGifLaterFrame(images[f].data(), images[f - 1].data(), kWidth, kHeight,
                               flc::kPaletteEntries, records);
      const flc::GifRect rect =
          flc::ChangedRectangle(images[f].data(), images[f - 1].data(), kWidth, kHeight);
      Bytes plain;
      flc::EncodeGifImageData(images[f].data(), kWidth, rect, plain);
      EXPECT_LE(records.size(), kImageRecords + plain.size()) << what << ", frame " << f;
      if (std::string(what) == "a still background") {
        EXPECT_LT(records.size(), plain.size() / 2) << what << ", frame " << f;
      }
    }
    TempDir dir;
    const Animation a = flc_test::inWritingOrder(kWidth, kHeight, images, true);
    writeGifAnimation(dir.file("s.gif"), a);
    DecodedGif decoded;
    ASSERT_TRUE(gif_test::decodeGif(readBytes(dir.file("s.gif")), decoded)) << what;
    EXPECT_EQ(decoded.frames, gif_test::shownFrames(a)) << what;
  }
}

TEST(GifFile, TargetIsReplacedOnlyWhenFinished) {
  TempDir dir;
  const std::string path = dir.file("keep.gif");
  testing_support::writeBytes(path, {1, 2, 3});
  const flc::Palette palette = flc_test::toPalette(greyPalette());
  flc::GifWriter writer;
  const Animation a{4, 4, {Bytes(16, 3), Bytes(16, 3)}, 1};
  flc::StartGif(writer, flc_test::header(path, a));
  Bytes unused;
  flc::WriteGifFrame(writer, frameSource(a, 0, palette, unused));
  EXPECT_EQ(readBytes(path), (Bytes{1, 2, 3}));
  EXPECT_EQ(folderEntries(dir.path()).size(), 2u);  // and the temporary beside it
  flc::FinishGif(writer);
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"keep.gif"});
  DecodedGif decoded;
  EXPECT_TRUE(gif_test::decodeGif(readBytes(path), decoded));
}

using GifFileDeathTest = ::testing::Test;

TEST(GifFileDeathTest, WriteFailureKeepsTheEarlierFile) {
  TempDir dir;
  const std::string path = dir.file("good.gif");
  testing_support::writeBytes(path, {7, 7, 7});
  const Bytes noise = noiseFrame(320 * 200, 3);
  const auto writeWithLimit = [&] {
    limitFileSize(20000);
    writeGifAnimation(path, {320, 200, {noise, noise}, 1});
  };
  EXPECT_EXIT(flc_test::asProgram(writeWithLimit), ::testing::ExitedWithCode(2),
              "^fatal: write failure on " + path + "\n$");
  EXPECT_EQ(readBytes(path), (Bytes{7, 7, 7}));
  EXPECT_EQ(folderEntries(dir.path()), std::vector<std::string>{"good.gif"});
}

TEST(GifFileDeathTest, UnableToCreate) {
  TempDir dir;
  const std::string path = dir.file("no/such/folder/x.gif");
  EXPECT_EXIT(flc_test::asProgram([&] {
                writeGifAnimation(path, {2, 1, {{1, 2}, {1, 2}}, 1});
              }),
              ::testing::ExitedWithCode(2),
              "^fatal: unable to create " + path + " \\(no such folder\\)\n$");
}

}  // namespace

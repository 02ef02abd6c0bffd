/*
 * Follows overlay text from its item string to the dots in an indexed frame. An item reads
 * X,Y,'text',SIZE with an optional START,DELTA pair, or names a file of such lines after an @. The
 * helper draw runs the whole path of reading, formatting and drawing, while shown stops at the
 * formatted text. Frames start at index 0 and the test palette makes kInk the brightest entry, so
 * ink can be counted or two frames compared.
 */
#include "framlet/imaging/text_overlay.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framlet/core/tracked.h"
#include "framlet/imaging/builtin_font.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kInk = 15;  // the only white entry of the test palette

// One byte per pixel, rows without padding, all zero at first. at() does not check its arguments,
// so callers must stay inside the frame.
struct Frame {
  int width, height;
  std::vector<std::uint8_t> pixels;
  Frame(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h) {}
  int at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  // Counts only kInk, so it suits drawings made with testPalette; a palette with another brightest
  // entry needs a comparison of the pixels.
  int inked() const {
    int n = 0;
    for (auto p : pixels) n += p == kInk;
    return n;
  }
};

// Reds run from 0 to 199 with green and blue at zero, so nothing rivals the white entry. White is
// set after the loop, which would otherwise overwrite it.
std::vector<std::uint8_t> testPalette() {
  std::vector<std::uint8_t> palette(768);
  for (int i = 0; i < 256; ++i) palette[3 * i] = static_cast<std::uint8_t>(i % 200);
  palette[3 * kInk] = palette[3 * kInk + 1] = palette[3 * kInk + 2] = 255;
  return palette;
}

// One entry read and drawn, as the pipeline does it.
flc::TextItemResult draw(const std::string& item, Frame& frame, int frameIndex = 0,
                         const std::vector<std::uint8_t>& palette = testPalette()) {
  std::vector<flc::TextItem> items;
  const flc::TextItemResult result = flc::ReadTextItems(item, items);
  // Drawing goes ahead whatever the result was, so items read before a faulty line still appear;
  // the item file tests depend on this.
  flc::DrawTextItems(items, frame.pixels.data(), frame.width, frame.height, palette.data(),
                     frameIndex);
  return result;
}

std::string shown(const std::string& item, int frameIndex) {
  flc::TextItem parsed;
  // EXPECT, because ASSERT needs a function returning void. The limit of 1000 characters below is
  // longer than any text passed here.
  EXPECT_EQ(flc::ParseTextItem(item.c_str(), parsed), flc::TextItemResult::kOk) << item;
  return flc::OverlayText(parsed, frameIndex, 1000);
}

TEST(TextOverlay, RunningValueAtFramesZeroAndThree) {
  const std::string item = "10,10,'time %5.2f',DOUBLE,0.0,0.1";
  // The value is START + DELTA * frame, here 0.0 + 0.1 * 3 = 0.30. Width 5 pads it with one blank,
  // which follows the blank already in the text.
  EXPECT_EQ(shown(item, 0), "time  0.00");
  EXPECT_EQ(shown(item, 3), "time  0.30");
  Frame formatted(200, 50), literal(200, 50);
  EXPECT_EQ(draw(item, formatted, 3), flc::TextItemResult::kOk);
  draw("10,10,'time  0.30',DOUBLE", literal);
  EXPECT_EQ(formatted.pixels, literal.pixels);
  EXPECT_GT(formatted.inked(), 0);
}

// Accepted formats give what printf gives for the same conversion.
TEST(TextOverlay, ConversionFormatsLikePrintf) {
  struct Case {
    const char* format;
    const char* start;
    const char* delta;
    int frame;
  };
  // Some rows sit on rounding edges: 2.5 without decimals gives 2 but 3.5 gives 4, as ties go to
  // even, and 1 + 0.0005 at three decimals depends on the exact double. The value must therefore
  // be computed as in the snprintf call, not by repeated addition.
  const Case cases[] = {
      {"%f", "6.1", ".05", 2}, {"%5.2f", "6.1", ".05", 7},   {"%.0f", "2.5", "0", 0},
      {"%.f", "3.5", "0", 0},  {"%8.3f", "1", "0.0005", 1},  {"%08.3f", "12.5", "1", 0},
      {"%0f", "1.25", "0", 0}, {"%1.1f", "123.456", "0", 0}, {"x%%y%6.2fz%%", "1", "1", 1},
      {"%3f", "0", "0", 0},    {"%.20f", "0.1", "0", 0},     {"%2.1f%%", "99.95", "0", 0},
  };
  for (const Case& c : cases) {
    const std::string item =
        std::string("1,1,'") + c.format + "',NORMAL," + c.start + "," + c.delta;
    char expected[256];
    std::snprintf(expected, sizeof expected, c.format,
                  std::strtod(c.start, nullptr) + std::strtod(c.delta, nullptr) * c.frame);
    EXPECT_EQ(shown(item, c.frame), expected) << c.format;
  }
}

// The text is the user's: anything but exactly one %w.pf (and "%%") is shown
// as written, and no sequence can make it reach printf.
TEST(TextOverlay, OtherPercentUseIsShownAsWritten) {
  const char* texts[] = {"100%",  "%d",   "%s%s%s%n", "%5.2f %f", "%-5.2f", "%+f",
                         "%5.2e", "%5.2", "%%%",      "%*f",      "%1$f"};
  // Each text runs with a value, which would be 1 + 2 * 4 = 9, and without one; neither may change
  // a character.
  for (const char* text : texts) {
    EXPECT_EQ(shown(std::string("5,5,'") + text + "',NORMAL,1,2", 4), text);
    EXPECT_EQ(shown(std::string("5,5,'") + text + "',NORMAL", 4), text);
  }
  EXPECT_EQ(shown("5,5,'%5.2f',NORMAL,1", 0), "%5.2f");  // DELTA missing
}

// With START and DELTA the text is a format even without a conversion, so
// its "%%" are single percent signs; without them it is shown as written.
TEST(TextOverlay, PercentPairsWithoutAConversion) {
  // The value 1 + 2 * 3 = 7 has no conversion to fill and so does not appear.
  EXPECT_EQ(shown("5,5,'50%% off',NORMAL,1,2", 3), "50% off");
  EXPECT_EQ(shown("5,5,'%%',NORMAL,1,2", 0), "%");
  EXPECT_EQ(shown("5,5,'50%% off',NORMAL", 3), "50%% off");
}

TEST(TextOverlay, HugeFieldWidthsCostOnlyWhatIsVisible) {
  flc::TextItem item;
  ASSERT_EQ(flc::ParseTextItem("0,0,'a%99999999999999.99999999999f',NORMAL,1,0", item),
            flc::TextItemResult::kOk);
  // The limit of 12 leaves the letter and 11 blanks of padding; the digits would come only after
  // the full width, which is too large for 32 bits.
  EXPECT_EQ(flc::OverlayText(item, 0, 12), "a" + std::string(11, ' '));
  ASSERT_EQ(flc::ParseTextItem("0,0,'%.5000f',NORMAL,1.5,0", item), flc::TextItemResult::kOk);
  EXPECT_EQ(flc::OverlayText(item, 0, 4000), "1.5" + std::string(3997, '0'));
  Frame frame(40, 20);
  // The 7 lies far beyond the 40 columns, so the ink can only come from the padding zeros.
  EXPECT_EQ(draw("0,0,'%099999999999999.3f',DOUBLE,7,0", frame), flc::TextItemResult::kOk);
  EXPECT_GT(frame.inked(), 0);  // zeros all across
}

TEST(TextOverlay, ItemFieldsAndTheirFaults) {
  struct Case {
    const char* item;
    flc::TextItemResult result;
    int x = 0, y = 0;
    const char* text = "";
    bool doubled = false, hasValue = false;
  };
  // A comma inside the quotes belongs to the text, either kind of quote works, and a final newline
  // is accepted. START without DELTA parses but sets no value. Numbers take no sign or exponent,
  // so -5, +5 and 1e3 are malformed.
  const Case cases[] = {
      {"5,5,'x',normal", flc::TextItemResult::kOk, 5, 5, "x", false, false},
      {"5,5,'x',DoUbLe", flc::TextItemResult::kOk, 5, 5, "x", true, false},
      {"450,420,'TimeStep %5.2f',DOUBLE,6.1,.05", flc::TextItemResult::kOk, 450, 420,
       "TimeStep %5.2f", true, true},
      {"1,2,'a, b',NORMAL,1.", flc::TextItemResult::kOk, 1, 2, "a, b", false, false},
      {"1,2,\"dq\",NORMAL\n", flc::TextItemResult::kOk, 1, 2, "dq", false, false},
      {"5,5,'x',BIG", flc::TextItemResult::kMalformed},
      {"-5,5,'x',NORMAL", flc::TextItemResult::kMalformed},
      {"5,+5,'x',NORMAL", flc::TextItemResult::kMalformed},
      {"5,5,'x'", flc::TextItemResult::kMalformed},
      {"5,5", flc::TextItemResult::kMalformed},
      {"5", flc::TextItemResult::kMalformed},
      {"", flc::TextItemResult::kMalformed},
      {"5,5,'x',NORMAL,1.2.3,1", flc::TextItemResult::kMalformed},
      {"5,5,'x',NORMAL,1,-1", flc::TextItemResult::kMalformed},
      {"5,5,'x',NORMAL,1e3,1", flc::TextItemResult::kMalformed},
      {"5x,5,'x',NORMAL", flc::TextItemResult::kMalformed},
  };
  for (const Case& c : cases) {
    flc::TextItem item;
    ASSERT_EQ(flc::ParseTextItem(c.item, item), c.result) << c.item;
    // After a failed parse the fields are not compared.
    if (c.result != flc::TextItemResult::kOk) continue;
    EXPECT_EQ(item.x, c.x) << c.item;
    EXPECT_EQ(item.y, c.y) << c.item;
    EXPECT_EQ(item.text, c.text) << c.item;
    EXPECT_EQ(item.double_size, c.doubled) << c.item;
    EXPECT_EQ(item.has_value, c.hasValue) << c.item;
  }
}

TEST(TextOverlay, FullBlockFillsItsCellFromTheOrigin) {
  Frame frame(20, 20);
  // 0xDB is negative where char is signed, so the glyph lookup has to treat it as the unsigned
  // value 219.
  ASSERT_EQ(draw("0,0,'\xDB',NORMAL", frame), flc::TextItemResult::kOk);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      ASSERT_EQ(frame.at(x, y), x < 8 && y < 16 ? kInk : 0) << x << "," << y;
}

TEST(TextOverlay, LetterAStartsOnRowTwo) {
  Frame frame(8, 16);
  draw("0,0,'A',NORMAL", frame);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(frame.at(x, 0) + frame.at(x, 1), 0);
  // The top bit of a row is its leftmost dot: 0x10 is 0x80 >> 3, hence x = 3.
  EXPECT_EQ(frame.at(3, 2), kInk);  // row 2 is 0x10
  EXPECT_EQ(frame.at(2, 2), 0);
  const std::uint8_t* glyph = flc::kBuiltinFont + 'A' * 16;
  const std::uint8_t rows[16] = {0,    0,    0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                 0xC6, 0xC6, 0xC6, 0xC6, 0,    0,    0,    0};
  for (int r = 0; r < 16; ++r) EXPECT_EQ(glyph[r], rows[r]) << "row " << r;
}

TEST(TextOverlay, SizeDecidesTheDotsAndTheAdvance) {
  Frame normal(64, 40), lower(64, 40), doubled(64, 40), big(64, 40), negative(64, 40);
  EXPECT_EQ(draw("5,5,'x',NORMAL", normal), flc::TextItemResult::kOk);
  EXPECT_EQ(draw("5,5,'x',normal", lower), flc::TextItemResult::kOk);
  EXPECT_EQ(draw("5,5,'x',double", doubled), flc::TextItemResult::kOk);
  EXPECT_EQ(draw("5,5,'x',BIG", big), flc::TextItemResult::kMalformed);
  EXPECT_EQ(draw("-5,5,'x',NORMAL", negative), flc::TextItemResult::kMalformed);
  EXPECT_GT(normal.inked(), 0);
  EXPECT_EQ(normal.pixels, lower.pixels);
  // Doubling turns each dot into four; smoothing may add more, so the count is a lower bound.
  EXPECT_GE(doubled.inked(), 4 * normal.inked());
  EXPECT_EQ(big.inked(), 0);
  EXPECT_EQ(negative.inked(), 0);

  Frame two(64, 40), second(64, 40);
  draw("0,0,'1A',DOUBLE", two);
  draw("16,0,'A',DOUBLE", second);
  for (int y = 0; y < 40; ++y)
    for (int x = 32; x < 64; ++x) ASSERT_EQ(two.at(x, y), second.at(x, y));
}

TEST(TextOverlay, TextIsCutAtTheFrameEdges) {
  Frame wide(100, 20), narrow(21, 20);
  // Ten letters span columns 3 to 82 and fit the wide frame. The narrow one cuts the third letter,
  // which starts at 19, after two columns. A dot wrapping past the right edge would turn up in
  // columns 0 to 2 of the next row and differ.
  draw("3,6,'AAAAAAAAAA',NORMAL", wide);
  draw("3,6,'AAAAAAAAAA',NORMAL", narrow);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 21; ++x) ASSERT_EQ(narrow.at(x, y), wide.at(x, y)) << x << "," << y;
  Frame corner(10, 10);
  EXPECT_EQ(draw("5,5,'\xDB',DOUBLE", corner), flc::TextItemResult::kOk);
  // The 16 by 32 block starts at 5,5 in a 10 by 10 frame, leaving 5 * 5 dots.
  EXPECT_EQ(corner.inked(), 25);
}

// At double size a diagonal must stay connected through edges: no two inked
// dots may meet only at a corner.
TEST(TextOverlay, DoubleSlashHasNoCornerOnlySteps) {
  Frame frame(16, 32);
  draw("0,0,'/',DOUBLE", frame);
  int smoothing = 0;
  for (int y = 0; y + 1 < 32; ++y)
    for (int x = 0; x + 1 < 16; ++x) {
      // The window slides over each 2 by 2 group; ink on just one of its diagonals is a
      // corner-only step.
      const bool a = frame.at(x, y), b = frame.at(x + 1, y), c = frame.at(x, y + 1),
                 d = frame.at(x + 1, y + 1);
      EXPECT_FALSE(a && d && !b && !c) << x << "," << y;
      EXPECT_FALSE(b && c && !a && !d) << x << "," << y;
    }
  const std::uint8_t* glyph = flc::kBuiltinFont + '/' * 16;
  // Frame dot x, y comes from glyph row y / 2 and bit x / 2, so ink over a clear bit was added by
  // smoothing.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 16; ++x) smoothing += frame.at(x, y) && !(glyph[y / 2] & (0x80 >> (x / 2)));
  EXPECT_GT(smoothing, 0);  // plain doubling alone would leave corner-only steps
}

TEST(TextOverlay, BrightestEntryPrefersTheLowerIndex) {
  std::vector<std::uint8_t> palette(768);
  // Entries 7 and 15 tie at white, and the pure red 254 at index 200 must not win by coming last.
  for (int i : {7, 15}) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = 255;
  palette[3 * 200] = 254;
  EXPECT_EQ(flc::BrightestEntry(palette.data()), 7);
  EXPECT_EQ(flc::BrightestEntry(std::vector<std::uint8_t>(768).data()), 0);
  Frame frame(8, 16);
  draw("0,0,'\xDB',NORMAL", frame, 0, palette);
  EXPECT_EQ(frame.pixels, std::vector<std::uint8_t>(8 * 16, 7));
}

TEST(TextOverlay, PlotDotDropsPointsOutsideTheFrame) {
  Frame frame(4, 3);
  // One point lies just past each edge. Unchecked, 4,0 would land on pixel 0,1 and 0,3 on index
  // 12, one past the buffer; only 3,2, the last pixel, may be set.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {3, 2}})
    flc::PlotDot(frame.pixels.data(), 4, 3, x, y, kInk);
  EXPECT_EQ(frame.inked(), 1);
  EXPECT_EQ(frame.at(3, 2), kInk);
}

TEST(TextOverlay, ItemFileDrawsUpToItsFirstMalformedLine) {
  testing_support::TempDir dir;
  const std::string file = dir.file("items.txt");
  const std::string text = "# comment\n\n0,0,'\xDB',NORMAL\n8,0,'x',BIG\n16,0,'\xDB',NORMAL\n";
  testing_support::writeBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
  for (int frameIndex : {0, 1, 2}) {
    Frame frame(32, 16);
    // The comment and the blank line are skipped, the block at x = 0 is drawn, and BIG stops the
    // reading before the block at x = 16.
    EXPECT_EQ(draw("@" + file, frame, frameIndex), flc::TextItemResult::kMalformed);
    EXPECT_EQ(frame.inked(), 8 * 16) << "first line only, frame " << frameIndex;
    EXPECT_EQ(frame.at(0, 0), kInk);
    EXPECT_EQ(frame.at(16, 0), 0);
    // The list of tracked files must be empty again, so the item file is closed on the malformed
    // path too.
    EXPECT_EQ(flc::TrackedFileHead(), nullptr);
  }
  Frame frame(32, 16);
  EXPECT_EQ(draw("@" + dir.file("missing.txt"), frame), flc::TextItemResult::kCannotOpen);
  EXPECT_EQ(frame.inked(), 0);
}

// A DOS editor's CR LF reads as LF: "NORMAL\r" would be no size at all.
TEST(TextOverlay, ItemFileLinesEachTakeTheirOwnSizeAndValue) {
  testing_support::TempDir dir;
  const std::string file = dir.file("items.txt");
  for (const std::string lineEnd : {"\n", "\r\n"}) {
    // DOUBLE comes before NORMAL and a line with a value before one without, so settings carried
    // over between lines would show. At frame 2 the middle line gives 1 + 1 * 2 = 3, matching the
    // literal drawn below.
    const std::string text = "0,0,'\xDB',DOUBLE" + lineEnd + "20,0,'%1.0f',NORMAL,1,1" + lineEnd +
                             "30,0,'\xDB',NORMAL" + lineEnd;
    testing_support::writeBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    Frame fromFile(40, 32), direct(40, 32);
    EXPECT_EQ(draw("@" + file, fromFile, 2), flc::TextItemResult::kOk);
    draw("0,0,'\xDB',DOUBLE", direct);
    draw("20,0,'3',NORMAL", direct);
    draw("30,0,'\xDB',NORMAL", direct);
    EXPECT_EQ(fromFile.pixels, direct.pixels) << (lineEnd.size() == 2 ? "CR LF" : "LF");
  }
}

}  // namespace

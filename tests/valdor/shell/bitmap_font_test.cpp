#include "valdor/shell/bitmap_font.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/test_support.h"
#include "tests/valdor/engine/stop_fixture.h"
#include "tests/valdor/shell/shell_fixture.h"
#include "valdor/shell/editing_display.h"

namespace {

using morph::BitmapFont;
using shell_test::HeadlessShell;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::uint8_t kFg = 14;
constexpr std::uint8_t kBg = 1;

struct Text : HeadlessShell {
  BitmapFont font;
  Text() {
    std::fill(shell.display.videoMemory.begin(), shell.display.videoMemory.end(), kUntouched);
  }
  void glyphRow(unsigned code, int row, std::uint8_t bits) { font.glyphs[16 * code + row] = bits; }
  std::uint8_t at(int x, int y) const { return morph::pixelAt(shell, x, y); }
};

TEST_F(Text, OkAt300CoversItsTwoCellsAndNothingElse) {
  for (int r = 0; r < 16; ++r) {
    glyphRow('O', r, 0x3C);
    glyphRow('K', r, 0xC3);
  }
  morph::drawText(shell, font, 10, 14, 300, 300, "OK", kFg, kBg, 0);
  int minX = 9999, maxX = -1, minY = 9999, maxY = -1;
  for (int y = 280; y < 330; ++y) {
    for (int x = 280; x < 340; ++x) {
      if (at(x, y) == kUntouched) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  EXPECT_EQ(minX, 301);
  EXPECT_EQ(maxX, 320);
  EXPECT_EQ(minY, 300);
  EXPECT_EQ(maxY, 313);
  // 0x3C: bits 5..2 at cell columns 5..8; the K's 0xC3 bits 7, 6, 1, 0 at 3, 4, 9, 10.
  const std::uint8_t oRow[] = {kBg, kBg, kBg, kBg, kFg, kFg, kFg, kFg, kBg, kBg};
  const std::uint8_t kRow[] = {kBg, kBg, kFg, kFg, kBg, kBg, kBg, kBg, kFg, kFg};
  for (int column = 1; column <= 10; ++column) {
    EXPECT_EQ(at(300 + column, 305), oRow[column - 1]) << column;
    EXPECT_EQ(at(310 + column, 313), kRow[column - 1]) << column;
  }
}

struct BoldCase {
  std::uint8_t bits;
  std::uint8_t bold;
  const char* cells;  // cell columns 1..10: '#' ink, '.' background
};

TEST_F(Text, BitsLandInCellColumnsThreeToTenAndBoldInksOneToTheLeft) {
  const BoldCase cases[] = {
      {0x80, 0, "..#......."}, {0x80, 1, ".##......."}, {0x01, 0, ".........#"},
      {0x01, 1, "........##"}, {0xFF, 1, ".#########"}, {0x81, 1, ".##.....##"},
      {0x80, 2, "..#......."},  // only 1 is bold
  };
  for (const BoldCase& c : cases) {
    glyphRow('x', 0, c.bits);
    morph::drawText(shell, font, 10, 14, 0, 0, "x", kFg, kBg, c.bold);
    std::string got;
    for (int column = 1; column <= 10; ++column) got += at(column, 0) == kFg ? '#' : '.';
    EXPECT_EQ(got, c.cells) << int(c.bits) << " bold " << int(c.bold);
    EXPECT_EQ(at(0, 0), kUntouched);
  }
}

TEST_F(Text, CodesAbove127UseTheirOwnGlyph) {
  glyphRow(130, 3, 0x10);  // "é" in code page 437
  glyphRow(130 - 128, 3, 0xFF);
  morph::drawText(shell, font, 10, 14, 20, 40, "\x82", kFg, kBg, 0);
  for (int column = 1; column <= 10; ++column)
    EXPECT_EQ(at(20 + column, 43), column == 6 ? kFg : kBg) << column;
}

// Names reach the screens as the system gives them, in UTF-8.
TEST(CodePage437, UserTextKeepsTheGlyphsTheFontsHaveAndMarksTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"tga\\photo1.tga", "tga\\photo1.tga"},                    // ASCII as it is
      {"phot\xC3\xA9", "phot\x82"},                              // é
      {"\xC3\xA8\xC3\xA0\xC3\xA7\xC3\x87", "\x8A\x85\x87\x80"},  // è à ç Ç
      {"\xC3\x9F\xC2\xB0\xC2\xA0", "\xE1\xF8\xFF"},              // ß ° and the no-break space
      {"\xE2\x96\x91\xCE\xB1\xE2\x88\x9E", "\xB0\xE0\xEC"},      // a shade, alpha, infinity
      {"\xE6\x97\xA5\xE6\x9C\xAC.tga", "??.tga"},                // no glyph: one mark a character
      {"\xF0\x9F\x98\x80x", "?x"},                               // four bytes, one character
      {"\xA9\xC3(",
       "?"
       "?("},                   // a lone continuation byte, a lead without its follower
      {"\xC0\xAF", "??"},       // an overlong "/" is no character
      {"\xED\xA0\x80", "???"},  // a surrogate half either
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(morph::toCodePage437(in), out) << in;
}

TEST_F(Text, EmptyTextDrawsNothingAndErasingPaintsEveryCellPixel) {
  morph::drawText(shell, font, 10, 14, 20, 40, "", kFg, kBg, 1);
  EXPECT_EQ(
      std::count(shell.display.videoMemory.begin(), shell.display.videoMemory.end(), kUntouched),
      platform::kVideoMemoryBytes);
  glyphRow('A', 0, 0xFF);
  morph::drawText(shell, font, 10, 14, 20, 40, "AAA", 0, 0, 1);
  const auto painted =
      platform::kVideoMemoryBytes -
      std::count(shell.display.videoMemory.begin(), shell.display.videoMemory.end(), kUntouched);
  EXPECT_EQ(painted, 3 * 10 * 14);
}

// --- the font files ---------------------------------------------------------

const std::string kFontDir = std::string(SUITE_SOURCE_DIR) + "/data/fnt/";

TEST(FontFiles, ThreeFullFontsWithTheVgaGlyphsInBigserif) {
  for (const char* name : {"italics.fnt", "thin.fnt", "bigserif.fnt"})
    EXPECT_EQ(readBytes(kFontDir + name).size(), 4096u) << name;
  const auto serif = readBytes(kFontDir + "bigserif.fnt");
  const std::vector<std::uint8_t> vgaA = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                          0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<std::uint8_t>(serif.begin() + 16 * 'A', serif.begin() + 16 * 'A' + 16),
            vgaA);
  // The other two are different faces of the same letters.
  for (const char* name : {"italics.fnt", "thin.fnt"}) {
    const auto face = readBytes(kFontDir + name);
    EXPECT_NE(std::vector<std::uint8_t>(face.begin() + 16 * 'A', face.begin() + 16 * 'A' + 16),
              vgaA)
        << name;
  }
}

// The italic font is the upright one leaning right: every row is the same
// row moved right, never losing ink, and no row moves less than a row below
// it, or strokes bend ("KORVA" read as "XORVA" when the arms of K moved less
// than its middle).
TEST(ShippedFonts, ItalicRowsLeanOneWayAndKeepTheirInk) {
  const std::string folder = std::string(SUITE_SOURCE_DIR) + "/data/fnt/";
  const auto upright = readBytes(folder + "bigserif.fnt");
  const auto italic = readBytes(folder + "italics.fnt");
  ASSERT_EQ(upright.size(), 4096u);
  ASSERT_EQ(italic.size(), 4096u);
  for (unsigned code = 0; code < 256; ++code) {
    if (code >= 176 && code < 224) continue;  // box drawing joins its neighbours upright
    int below = 0;                            // the shift of the nearest inked row further down
    for (int row = 15; row >= 0; --row) {
      const unsigned from = upright[16 * code + row], to = italic[16 * code + row];
      if (from == 0) {
        EXPECT_EQ(to, 0u) << code << " row " << row;
        continue;
      }
      int shift = 0;
      while (shift < 8 && (from >> shift) != to) ++shift;
      ASSERT_LT(shift, 8) << "glyph " << code << " row " << row << " is not its upright row moved";
      EXPECT_EQ(from & ((1u << shift) - 1), 0u) << "ink lost: glyph " << code << " row " << row;
      EXPECT_GE(shift, below) << "glyph " << code << " row " << row << " leans back";
      below = shift;
    }
  }
}

// Runs in a fresh folder with a "fnt" sub-folder, then goes back.
struct FontFolder : ::testing::Test {
  TempDir dir;
  std::filesystem::path previous = std::filesystem::current_path();
  FontFolder() {
    std::filesystem::create_directory(dir.file("fnt"));
    std::filesystem::current_path(dir.path());
  }
  ~FontFolder() override { std::filesystem::current_path(previous); }
};

TEST_F(FontFolder, ReadsTheDosNameFromTheCurrentFolder) {
  std::vector<std::uint8_t> bytes(4100);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  writeBytes(dir.file("fnt/mine.fnt"), bytes);
  BitmapFont font;
  ASSERT_EQ(morph::readFontFile("fnt\\mine.fnt", font), morph::FontResult::kLoaded);
  EXPECT_TRUE(std::equal(font.glyphs.begin(), font.glyphs.end(), bytes.begin()));

  writeBytes(dir.file("fnt/short.fnt"), std::vector<std::uint8_t>(4095, 1));
  EXPECT_EQ(morph::readFontFile("fnt\\short.fnt", font), morph::FontResult::kTooShort);
  EXPECT_EQ(morph::readFontFile("fnt\\nothere.fnt", font), morph::FontResult::kNotFound);
}

TEST_F(FontFolder, TheCurrentFolderComesFirstThenTheBuiltDataFolder) {
  const auto shipped =
      testing_support::readBytes(std::string(SUITE_SOURCE_DIR) + "/data/fnt/italics.fnt");
  ASSERT_EQ(shipped.size(), 4096u);
  const std::vector<std::uint8_t> mine(4096, 0x5A);
  writeBytes(dir.file("fnt/italics.fnt"), mine);
  BitmapFont font;
  ASSERT_EQ(morph::readFontFile("fnt\\italics.fnt", font), morph::FontResult::kLoaded);
  EXPECT_TRUE(std::equal(font.glyphs.begin(), font.glyphs.end(), mine.begin()));
  // Without one here, the copy the build put beside the programs is found.
  std::filesystem::remove(dir.file("fnt/italics.fnt"));
  ASSERT_EQ(morph::readFontFile("fnt\\italics.fnt", font), morph::FontResult::kLoaded);
  EXPECT_TRUE(std::equal(font.glyphs.begin(), font.glyphs.end(), shipped.begin()));
}

TEST_F(FontFolder, MissingFontEndsWithItsMessageAndShortFontWithStop100) {
  writeBytes(dir.file("fnt/short.fnt"), std::vector<std::uint8_t>(100, 1));
  BitmapFont font;
  testing::internal::CaptureStderr();
  EXPECT_EQ(morph::tryLoadFont("fnt\\nothere.fnt", font), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Font fnt\\nothere.fnt not found\n");
  const auto stop = engine_fixtures::stopOf([&] { morph::tryLoadFont("fnt\\short.fnt", font); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->exitStatus, 100);
  EXPECT_EQ(stop->message,
            "Runtime error 100\nvaldor: cannot read fnt\\short.fnt: the file ends too early\n");
}

}  // namespace

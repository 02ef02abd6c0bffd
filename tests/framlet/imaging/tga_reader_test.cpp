// TGA reader on hand-made files: 18-byte headers spelled out field by field.
#include "framlet/imaging/tga_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/framlet/imaging/loader_fixture.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using flc::TgaResult;
using Loaded = loader_fixture::Loaded<TgaResult>;
constexpr TgaResult kOk = TgaResult::kOk;
using testing_support::TempDir;
using testing_support::writeBytes;

struct TgaLayout {
  int idLength = 0;
  int mapType = 0;
  int type = 2;
  int mapFirst = 0, mapLength = 0, mapBits = 0;
  int width = 2, height = 2;
  int depth = 24;
  int descriptor = 0x20;  // top to bottom unless a test says otherwise
};

Bytes tgaBytes(const TgaLayout& s, const Bytes& body) {
  Bytes out = {static_cast<std::uint8_t>(s.idLength), static_cast<std::uint8_t>(s.mapType),
               static_cast<std::uint8_t>(s.type)};
  for (const int v : {s.mapFirst, s.mapLength}) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  out.push_back(static_cast<std::uint8_t>(s.mapBits));
  for (const int v : {123, 45, s.width, s.height}) {  // x and y origins are ignored
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  out.push_back(static_cast<std::uint8_t>(s.depth));
  out.push_back(static_cast<std::uint8_t>(s.descriptor));
  out.insert(out.end(), s.idLength, 'i');
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Loaded load(const TempDir&, const Bytes& file, std::size_t bufferBytes, std::uint8_t fill = 0xEE) {
  return loader_fixture::loadBytes(flc::LoadTGA, file, bufferBytes, fill);
}

// The bound of a whole file of `bytes`, from the parse of its header.
std::uint64_t mostPixels(const Bytes& bytes) {
  flc::ByteReader reader;
  flc::AttachBytes(reader, bytes);
  flc::TgaStart start;
  if (flc::ReadTgaStart(reader, start) == flc::TgaResult::kHeaderShort) return 0;
  return flc::TgaMostPixels(start, bytes.size());
}

Loaded load(const TempDir& dir, const TgaLayout& layout, const Bytes& body) {
  const std::size_t pixelBytes = layout.depth <= 8 ? 1 : 3;
  return load(dir, tgaBytes(layout, body), pixelBytes * layout.width * layout.height);
}

// The bound that lets a hostile header be refused must never be below what
// the densest file of those bytes really gives: whole run packets of 128
// elements, or uncompressed elements (8 pixels to a byte at depth 1).  It
// may be above it by at most one packet.
TEST(TgaReader, MostPixelsCoverTheDensestFileOfTheirBytes) {
  TempDir dir;
  struct Case {
    const char* name;
    int type, depth;
    Bytes body;
    std::uint64_t densest;
  };
  const Case cases[] = {
      {"24-bit, uncompressed", 2, 24, Bytes(30, 7), 10},
      {"24-bit, three full runs", 10, 24, {0xFF, 1, 2, 3, 0xFF, 1, 2, 3, 0xFF, 1, 2, 3}, 3 * 128},
      {"8-bit, two full runs", 11, 8, {0xFF, 9, 0xFF, 9}, 2 * 128},
      {"1-bit, uncompressed", 3, 1, Bytes(5, 0xAA), 40},
      {"1-bit, two full runs", 11, 1, {0xFF, 0xAA, 0xFF, 0x55}, 2 * 128 * 8},
  };
  for (const Case& c : cases) {
    const TgaLayout layout{.type = c.type, .width = 1, .height = 1, .depth = c.depth};
    const std::uint64_t most = mostPixels(tgaBytes(layout, c.body));
    EXPECT_GE(most, c.densest) << c.name;
    EXPECT_LE(most, c.densest + 128 * (c.depth == 1 ? 8 : 1)) << c.name;
  }
  EXPECT_EQ(mostPixels(Bytes(10, 0)), 0u);
}

TEST(TgaReader, RowOrderAndMirrorFollowTheDescriptorBits) {
  TempDir dir;
  // 3 × 3 8-bit pixels 0..8 as stored; odd sizes keep the middle row and column.
  const Bytes stored = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    int descriptor;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {0x00, {6, 7, 8, 3, 4, 5, 0, 1, 2}},  // bottom-up: flipped
      {0x20, {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // top-down: as stored
      {0x30, {2, 1, 0, 5, 4, 3, 8, 7, 6}},  // top-down right-to-left: mirrored only
      {0x10, {8, 7, 6, 5, 4, 3, 2, 1, 0}},  // bottom-up right-to-left: both
      {0xCF, {6, 7, 8, 3, 4, 5, 0, 1, 2}},  // other bits are ignored
  };
  for (const Case& c : cases) {
    const TgaLayout layout{
        .type = 3, .width = 3, .height = 3, .depth = 8, .descriptor = c.descriptor};
    const Loaded got = load(dir, layout, stored);
    ASSERT_EQ(got.result, kOk);
    EXPECT_EQ(got.pixels, c.expected) << "descriptor " << c.descriptor;
  }
}

TEST(TgaReader, TrueColourBottomUpComesOutTopFirstAsRgb) {
  TempDir dir;
  TgaLayout layout;
  layout.descriptor = 0;
  layout.width = 3;  // odd width: the mirror keeps the middle pixel's bytes in order
  const Bytes body = {1,  2,  3,  4,  5,  6,  7,  8,  9,    // bottom row, B G R
                      11, 12, 13, 14, 15, 16, 17, 18, 19};  // top row
  Loaded got = load(dir, layout, body);
  ASSERT_EQ(got.result, kOk);
  EXPECT_EQ(got.width, 3);
  EXPECT_EQ(got.height, 2);
  EXPECT_EQ(got.pixels, (Bytes{13, 12, 11, 16, 15, 14, 19, 18, 17, 3, 2, 1, 6, 5, 4, 9, 8, 7}));
  layout.descriptor = 0x30;
  got = load(dir, layout, body);
  EXPECT_EQ(got.pixels, (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1, 19, 18, 17, 16, 15, 14, 13, 12, 11}));
  // True colour gets the grey ramp whatever the file holds.
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(got.palette[3 * i], i);
    ASSERT_EQ(got.palette[3 * i + 2], i);
  }
}

TEST(TgaReader, ElementsOfEveryDepth) {
  TempDir dir;
  struct Case {
    const char* name;
    int depth;
    Bytes body;
    Bytes expected;
  };
  const std::vector<Case> cases = {
      {"16-bit 0x7FFF and red only", 16, {0xFF, 0x7F, 0x00, 0x7C}, {248, 248, 248, 248, 0, 0}},
      {"16-bit: bit 15 ignored, green, blue", 16, {0xE0, 0x83, 0x1F, 0x00}, {0, 248, 0, 0, 0, 248}},
      {"15-bit reads like 16", 15, {0xFF, 0x7F, 0x00, 0x7C}, {248, 248, 248, 248, 0, 0}},
      {"24-bit", 24, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
      {"32-bit drops alpha", 32, {1, 2, 3, 99, 4, 5, 6, 0}, {3, 2, 1, 6, 5, 4}},
  };
  for (const Case& c : cases) {
    const TgaLayout layout{.width = 2, .height = 1, .depth = c.depth};
    const Loaded got = load(dir, tgaBytes(layout, c.body), 6);
    ASSERT_EQ(got.result, kOk) << c.name;
    EXPECT_EQ(got.pixels, c.expected) << c.name;
  }
}

// Long rows go through the wide swap: every length around its step of five
// pixels must come out whole, with not a byte written past the image.
TEST(TgaReader, TrueColourRowsOfEveryLengthSwapToRgbAndStopAtTheImage) {
  TempDir dir;
  for (int width = 1; width <= 40; ++width) {
    const TgaLayout layout{.width = width, .height = 1, .depth = 24};
    Bytes body, expected;
    for (int x = 0; x < width; ++x) {
      const auto b = static_cast<std::uint8_t>(3 * x), g = static_cast<std::uint8_t>(b + 1),
                 r = static_cast<std::uint8_t>(b + 2);
      body.insert(body.end(), {b, g, r});
      expected.insert(expected.end(), {r, g, b});
    }
    const std::size_t imageBytes = expected.size();
    expected.insert(expected.end(), 16, 0xEE);
    const Loaded got = load(dir, tgaBytes(layout, body), expected.size());
    ASSERT_EQ(got.result, kOk) << width;
    EXPECT_EQ(got.pixels, expected) << width << " pixels, " << imageBytes << " bytes";
  }
}

TEST(TgaReader, OneBitImageReadsPackedBitsRunningAcrossRows) {
  TempDir dir;
  TgaLayout layout{.type = 3, .width = 10, .height = 2, .depth = 1};
  // 20 bits in 3 bytes, most significant first; the second row starts at bit 10.
  const Bytes body = {0b10110000, 0b01111111, 0b11110000, 0xAB /* not image data */};
  const Loaded got = load(dir, layout, body);
  ASSERT_EQ(got.result, kOk);
  EXPECT_EQ(got.pixels, (Bytes{1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(Bytes(got.palette.begin(), got.palette.begin() + 6), (Bytes{0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(got.palette[6], 0x77);

  // The same bits run-length encoded: a raw packet of 1, a run of 2 bytes.
  layout.type = 11;
  const Loaded rle = load(dir, layout, {0x00, 0b10110000, 0x81, 0xFF});
  EXPECT_EQ(rle.pixels, (Bytes{1, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST(TgaReader, RunLengthPacketsRunAcrossRowsAndStopAtTheImage) {
  TempDir dir;
  TgaLayout layout{.type = 10, .width = 4, .height = 3};
  // 0x85: one element six times; 0x05: six elements; 12 pixels over 3 rows.
  const Bytes body = {0x85, 1,  2,  3,  0x05, 10, 11, 12, 20, 21, 22, 30,
                      31,   32, 40, 41, 42,   50, 51, 52, 60, 61, 62};
  const Loaded got = load(dir, layout, body);
  ASSERT_EQ(got.result, kOk);
  Bytes expected;
  for (int i = 0; i < 6; ++i) expected.insert(expected.end(), {3, 2, 1});
  for (int v = 10; v <= 60; v += 10)
    expected.insert(expected.end(), {std::uint8_t(v + 2), std::uint8_t(v + 1), std::uint8_t(v)});
  EXPECT_EQ(got.pixels, expected);

  // A packet that passes the end of the image: the excess is dropped.
  layout.type = 9;
  layout.depth = 8;
  layout.width = 3;
  layout.height = 1;
  const Loaded over = load(dir, tgaBytes(layout, {0x01, 7, 8, 0xFF, 9}), 3 + 8);
  ASSERT_EQ(over.result, kOk);
  EXPECT_EQ(over.pixels, (Bytes{7, 8, 9, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(TgaReader, ColourMaps) {
  TempDir dir;
  TgaLayout layout{.mapType = 1, .type = 1, .width = 2, .height = 1, .depth = 8};
  const Bytes pixels = {5, 200};

  // 256 24-bit entries from index 0, stored B G R.
  Bytes map;
  for (int i = 0; i < 256; ++i)
    map.insert(map.end(), {std::uint8_t(i), std::uint8_t(i / 2), std::uint8_t(255 - i)});
  layout.mapLength = 256;
  layout.mapBits = 24;
  layout.idLength = 3;
  Bytes body = map;
  body.insert(body.end(), pixels.begin(), pixels.end());
  Loaded got = load(dir, layout, body);
  ASSERT_EQ(got.result, kOk);
  EXPECT_EQ(got.pixels, pixels);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(got.palette[3 * i], 255 - i);
    ASSERT_EQ(got.palette[3 * i + 1], i / 2);
    ASSERT_EQ(got.palette[3 * i + 2], i);
  }

  // 16 16-bit entries from index 16: entries 16..31 only.
  layout.idLength = 0;
  layout.mapFirst = 16;
  layout.mapLength = 16;
  layout.mapBits = 16;
  body.assign(32, 0);
  for (int i = 0; i < 16; ++i) body[2 * i + 1] = 0x7C;  // red only
  body.insert(body.end(), pixels.begin(), pixels.end());
  got = load(dir, layout, body);
  EXPECT_EQ(got.pixels, pixels);
  EXPECT_EQ(Bytes(got.palette.begin(), got.palette.begin() + 6), (Bytes{0, 0, 0, 255, 255, 255}));
  EXPECT_EQ(got.palette[6], 0x77);
  EXPECT_EQ(got.palette[3 * 15 + 2], 0x77);
  EXPECT_EQ(Bytes(got.palette.begin() + 48, got.palette.begin() + 51), (Bytes{248, 0, 0}));
  EXPECT_EQ(Bytes(got.palette.begin() + 93, got.palette.begin() + 96), (Bytes{248, 0, 0}));
  EXPECT_EQ(got.palette[96], 0x77);

  // Entries at 256 and above are read and dropped.
  layout.mapFirst = 250;
  layout.mapLength = 10;
  layout.mapBits = 24;
  body.assign(30, 9);
  body.insert(body.end(), pixels.begin(), pixels.end());
  got = load(dir, layout, body);
  EXPECT_EQ(got.pixels, pixels);
  EXPECT_EQ(got.palette[3 * 255], 9);

  // 32-bit entries are stepped over, the palette keeps its defaults.
  layout.mapFirst = 0;
  layout.mapLength = 3;
  layout.mapBits = 32;
  body.assign(12, 1);
  body.insert(body.end(), pixels.begin(), pixels.end());
  got = load(dir, layout, body);
  EXPECT_EQ(got.pixels, pixels);
  EXPECT_EQ(Bytes(got.palette.begin(), got.palette.begin() + 7),
            (Bytes{0, 0, 0, 255, 255, 255, 0x77}));
}

TEST(TgaReader, ThirtyTwoBitsLoadLikeTwentyFour) {
  TempDir dir;
  TgaLayout layout24;
  layout24.width = 3;
  layout24.height = 2;
  layout24.descriptor = 0;
  TgaLayout layout32 = layout24;
  layout32.depth = 32;
  Bytes body24, body32;
  for (int i = 0; i < 6; ++i) {
    const Bytes bgr = {std::uint8_t(i * 40), std::uint8_t(i * 7), std::uint8_t(250 - i)};
    body24.insert(body24.end(), bgr.begin(), bgr.end());
    body32.insert(body32.end(), bgr.begin(), bgr.end());
    body32.push_back(std::uint8_t(i * 51));
  }
  const Loaded a = load(dir, layout24, body24);
  const Loaded b = load(dir, layout32, body32);
  ASSERT_EQ(b.result, kOk);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.palette, b.palette);
}

TEST(TgaReader, FilesThatEndEarly) {
  TempDir dir;
  // Single-byte reads past the end give 255.
  TgaLayout layout;
  layout.width = 2;
  layout.height = 1;
  Loaded got = load(dir, tgaBytes(layout, {1, 2, 3, 4}), 6);
  ASSERT_EQ(got.result, kOk);
  EXPECT_EQ(got.pixels, (Bytes{3, 2, 1, 255, 255, 4}));
  layout.type = 10;
  got = load(dir, tgaBytes(layout, {}), 6);
  EXPECT_EQ(got.pixels, Bytes(6, 255));
  layout.depth = 16;
  got = load(dir, tgaBytes(layout, {0x00}), 6);
  EXPECT_EQ(got.pixels, (Bytes{248, 248, 248, 248, 248, 248}));
  // The 8-bit block read leaves the rest of the buffer as it was.
  layout.type = 3;
  layout.depth = 8;
  layout.width = 4;
  got = load(dir, tgaBytes(layout, {9, 8}), 4);
  EXPECT_EQ(got.pixels, (Bytes{9, 8, 0xEE, 0xEE}));
}

TEST(TgaReader, ResultCodesAndProbe) {
  TempDir dir;
  TgaLayout layout;
  const Bytes body(12, 1);
  struct Case {
    const char* name;
    Bytes bytes;
    TgaResult probe;
    TgaResult load;
    int depth;
  };
  const auto with = [&](auto change) {
    TgaLayout s = layout;
    change(s);
    return tgaBytes(s, body);
  };
  const Bytes whole = tgaBytes(layout, body);
  const std::vector<Case> cases = {
      {"17 header bytes", Bytes(whole.begin(), whole.begin() + 17), TgaResult::kHeaderShort,
       TgaResult::kHeaderShort, -1},
      {"24-bit", tgaBytes(layout, body), kOk, kOk, 24},
      {"16 reported as 24", with([](TgaLayout& s) { s.depth = 16; }), kOk, kOk, 24},
      {"15 reported as 24", with([](TgaLayout& s) { s.depth = 15; }), kOk, kOk, 24},
      {"32", with([](TgaLayout& s) { s.depth = 32; }), kOk, kOk, 32},
      {"1", with([](TgaLayout& s) {
         s.depth = 1;
         s.type = 3;
       }),
       kOk, kOk, 1},
      {"depth 7 not read", with([](TgaLayout& s) { s.depth = 7; }), kOk, TgaResult::kUnsupported,
       7},
      {"depth 64 not read", with([](TgaLayout& s) { s.depth = 64; }), kOk, TgaResult::kUnsupported,
       64},
      {"type 0", with([](TgaLayout& s) { s.type = 0; }), TgaResult::kUnsupported,
       TgaResult::kUnsupported, -1},
      {"type 4", with([](TgaLayout& s) { s.type = 4; }), TgaResult::kUnsupported,
       TgaResult::kUnsupported, -1},
      {"type 32", with([](TgaLayout& s) { s.type = 32; }), TgaResult::kUnsupported,
       TgaResult::kUnsupported, -1},
      {"larger than the buffer", with([](TgaLayout& s) { s.width = 3; }), kOk,
       TgaResult::kLargerThanBuffer, 24},
  };
  for (const Case& c : cases) {
    flc::ImageInfo info{-1, -1, -1};
    EXPECT_EQ(flc::GetTGAInfo(c.bytes, info), c.probe) << c.name;
    EXPECT_EQ(info.depth, c.depth) << c.name;
    const Loaded got = load(dir, c.bytes, 12);
    EXPECT_EQ(got.result, c.load) << c.name;
    if (c.load != kOk && c.load != TgaResult::kHeaderShort) {
      // Black and white go into entries 0 and 1 before anything is tested.
      EXPECT_EQ(Bytes(got.palette.begin(), got.palette.begin() + 6),
                (Bytes{0, 0, 0, 255, 255, 255}))
          << c.name;
    }
  }
}

}  // namespace

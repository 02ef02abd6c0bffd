// GIF reader on hand-made byte streams: every field is spelled out so each
// fixture shows the one thing it tests.
#include "framlet/imaging/gif_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/framlet/imaging/loader_fixture.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using flc::GifResult;
using flc::LzwResult;
using Loaded = loader_fixture::Loaded<GifResult>;
constexpr GifResult kOk = GifResult::kOk;
using testing_support::TempDir;
using testing_support::writeBytes;

// LSB-first code packer.
struct CodePacker {
  // Completed bytes only. Up to seven bits can still wait in `pending`, so the stream is whole
  // only after finish().
  Bytes bytes;
  std::uint32_t pending = 0;
  int pendingBits = 0;
  // `code` must fit in `bits`, since nothing masks it and a stray high bit would spill into the
  // next code. Codes 4, 1, 6 at 3 bits: 4 | 1 << 3 is 0x0C with 6 bits held; 6 << 6 raises it to
  // 0x18C with 9 bits, so 0x8C goes out and a single 1 bit stays pending. At most 7 leftover bits
  // meet a 12-bit code, well within the 32-bit accumulator.
  void put(int code, int bits) {
    pending |= static_cast<std::uint32_t>(code) << pendingBits;
    pendingBits += bits;
    while (pendingBits >= 8) {
      bytes.push_back(static_cast<std::uint8_t>(pending));
      pending >>= 8;
      pendingBits -= 8;
    }
  }
  // Pads the last partial byte with zero bits at the top. A stream that ends on a byte boundary
  // gets no extra byte, which the test of an end code on the last data bit depends on.
  Bytes finish() {
    if (pendingBits > 0) bytes.push_back(static_cast<std::uint8_t>(pending));
    pendingBits = 0;
    return bytes;
  }
};

// Data sub-blocks of at most `blockSize` bytes, then the zero terminator.
Bytes subBlocks(const Bytes& data, std::size_t blockSize = 255, bool terminate = true) {
  // `blockSize` must be 1 to 255: zero would keep `at` from advancing, and a larger value would
  // not fit the length byte. Empty data yields just the terminator. Three bytes at size 2 become
  // 2, a, b, 1, c, 0.
  Bytes out;
  for (std::size_t at = 0; at < data.size(); at += blockSize) {
    const std::size_t n = std::min(blockSize, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + at, data.begin() + at + n);
  }
  if (terminate) out.push_back(0);
  return out;
}

// Three bytes an entry, red, green, blue. The seed shifts red and green, so the global table (seed
// 10) and the local one (seed 100) differ at every index and a test can tell which one supplied an
// entry. Sums above 255 wrap in the cast; zero entries give an empty table.
Bytes colourTable(int entries, int seed) {
  Bytes table;
  for (int i = 0; i < entries; ++i) {
    table.push_back(static_cast<std::uint8_t>(i + seed));
    table.push_back(static_cast<std::uint8_t>(2 * i + seed));
    table.push_back(static_cast<std::uint8_t>(255 - i));
  }
  return table;
}

// The size field of a GIF table flag byte: n stands for 2 << n entries, so 4 gives 1, 16 gives 3
// and 256 gives 7. Pass powers of two from 2 to 256; for another count the field would promise
// more entries than colourTable() writes.
int tableBits(int entries) {
  int n = 0;
  while ((2 << n) < entries) ++n;
  return n;
}

// The defaults describe a 4x2 image with four global colours, whose 8 pixels exactly fill the
// default buffer of load(). `data` starts empty, so a test that wants pixels must supply
// sub-blocks.
struct GifLayout {
  std::string signature = "GIF89a";
  int globalEntries = 4;  // 0: no global table
  Bytes extensions;
  int left = 0, top = 0;
  int width = 4, height = 2;
  bool interlaced = false;
  int localEntries = 0;
  int minCodeSize = 2;
  Bytes data;  // the sub-blocks after the code size byte
  bool trailer = true;
};

// Writes the parts in file order. The tests cut files at sums of the part sizes: 13 header bytes
// (6 signature, 4 screen size, 3 flags, background and aspect), 3 per global entry, then 10 for
// the image separator and descriptor. With four global colours the code size byte is therefore at
// offset 13 + 12 + 10 = 35, if there are no extensions and no local table.
Bytes gifBytes(const GifLayout& layout) {
  Bytes out(layout.signature.begin(), layout.signature.end());
  // GIF stores 16-bit fields low byte first; the cast drops the higher bits.
  const auto le16 = [&](int v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  le16(layout.width);  // screen size: read and ignored
  le16(layout.height);
  // Bit 7 announces a global table and the low three bits carry its size: four entries give 0x81,
  // no table gives 0.
  out.push_back(
      layout.globalEntries ? static_cast<std::uint8_t>(0x80 | tableBits(layout.globalEntries)) : 0);
  out.push_back(0);  // background index
  out.push_back(0);  // aspect
  const Bytes global = colourTable(layout.globalEntries, 10);
  out.insert(out.end(), global.begin(), global.end());
  out.insert(out.end(), layout.extensions.begin(), layout.extensions.end());
  // Image separator; the nine descriptor bytes follow.
  out.push_back(0x2C);
  le16(layout.left);
  le16(layout.top);
  le16(layout.width);
  le16(layout.height);
  // Bit 7 for a local table, bit 6 for interlacing, the low three bits for the table size: an
  // interlaced image with 16 local entries has 0xC3.
  out.push_back(
      static_cast<std::uint8_t>((layout.localEntries ? 0x80 | tableBits(layout.localEntries) : 0) |
                                (layout.interlaced ? 0x40 : 0)));
  const Bytes local = colourTable(layout.localEntries, 100);
  out.insert(out.end(), local.begin(), local.end());
  out.push_back(static_cast<std::uint8_t>(layout.minCodeSize));
  out.insert(out.end(), layout.data.begin(), layout.data.end());
  if (layout.trailer) out.push_back(0x3B);
  return out;
}

// Literal codes for `pixels` at code size 2 (clear 4, end 5), a clear code
// first, following the decoder's widening as each literal defines an entry.
Bytes literalStream(const Bytes& pixels, bool endCode = true) {
  CodePacker packer;
  // 4 and 5 are taken by clear and end, so 6 is the first free entry, and codes start one bit
  // wider than the code size.
  int nextFree = 6, bits = 3;
  packer.put(4, bits);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    packer.put(pixels[i], bits);
    // The first literal after a clear has no predecessor and defines nothing. The second makes
    // nextFree 7 and the third makes it 8, so the fourth literal is the first written with 4 bits.
    // Widening one code early or late would misalign everything after it. At 4096 the table is
    // full and the width stays 12.
    if (i > 0 && nextFree < 4096 && ++nextFree == (1 << bits) && bits < 12) ++bits;
  }
  if (endCode) packer.put(5, bits);
  return subBlocks(packer.finish());
}

// `bufferBytes` may exceed the image, and bytes the reader leaves alone keep `fill`, which is how
// tests see both overruns and early ends. 0xEE lies outside the small pixel values most fixtures
// use.
Loaded load(const TempDir&, const Bytes& file, std::size_t bufferBytes = 8,
            std::uint8_t fill = 0xEE) {
  return loader_fixture::loadBytes(flc::LoadGIF, file, bufferBytes, fill);
}

// A size of -1 means that nothing was reported: either the probe failed, or it succeeded on a file
// with no image.
struct Probed {
  GifResult result{};
  int width = -1, height = -1, colours = -1;
};

Probed probe(const TempDir&, const Bytes& file) {
  Probed out;
  flc::ImageInfo info{-1, -1, -1};
  out.result = flc::GetGIFInfo(file, info);
  if (out.result == GifResult::kOk) {
    out.width = info.width;
    out.height = info.height;
    // `depth` holds the number of colours here, not bits per pixel: a four-entry table reports 4.
    out.colours = info.depth;
  }
  return out;
}

TEST(GifReader, DecodesLiteralsWithOffsetsIgnoredAndGlobalPalette) {
  TempDir dir;
  GifLayout layout;
  layout.left = 7;  // offsets place nothing: the image starts at the buffer's origin
  layout.top = 3;
  const Bytes pixels = {0, 1, 2, 3, 3, 2, 1, 0};
  layout.data = literalStream(pixels);
  const Loaded got = load(dir, gifBytes(layout));
  ASSERT_EQ(got.result, kOk);
  EXPECT_EQ(got.width, 4);
  EXPECT_EQ(got.height, 2);
  EXPECT_EQ(got.pixels, pixels);
  const Bytes global = colourTable(4, 10);
  EXPECT_TRUE(std::equal(global.begin(), global.end(), got.palette.begin()));
  // Four entries of three bytes fill 0 to 11, so 12 is the first byte past the table.
  EXPECT_EQ(got.palette[12], 0x77) << "entries no table covers keep their bytes";

  const Probed info = probe(dir, gifBytes(layout));
  EXPECT_EQ(info.result, kOk);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.colours, 4);
}

TEST(GifReader, ExtensionsBeforeTheImageAreSkipped) {
  TempDir dir;
  GifLayout plain;
  plain.data = literalStream({1, 1, 2, 2, 3, 3, 0, 0});
  GifLayout extended = plain;
  // A graphic control block, a comment split over two sub-blocks and an application block with no
  // data: skipping must follow the length bytes up to a zero, and must cope with that zero coming
  // first.
  extended.extensions = {0x21, 0xF9, 4, 0x00, 10,  0,   0, 0,            // graphic control
                         0x21, 0xFE, 3, 'a',  'b', 'c', 2, 'd', 'e', 0,  // comment, two sub-blocks
                         0x21, 0xFF, 0};                                 // empty application block
  const Loaded a = load(dir, gifBytes(plain));
  const Loaded b = load(dir, gifBytes(extended));
  ASSERT_EQ(b.result, kOk);
  EXPECT_EQ(a.pixels, b.pixels);
  const Probed info = probe(dir, gifBytes(extended));
  EXPECT_EQ(info.result, kOk);
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 2);
}

TEST(GifReader, RepeatedStringsAndTheCodeDefinedByItsOwnUse) {
  TempDir dir;
  // 1, then code 6 (not yet defined: "1 1"), then 6 again ("1 1"), then 7
  // ("1 1 1" defined from 6 + its first byte), then literal 2.
  CodePacker packer;
  packer.put(4, 3);
  packer.put(1, 3);
  packer.put(6, 3);  // defines 6 = 1 1
  packer.put(6, 3);  // defines 7 = 1 1 1, next free 8: codes widen to 4 bits
  packer.put(7, 4);
  packer.put(2, 4);
  packer.put(5, 4);
  GifLayout layout;
  layout.width = 10;
  layout.height = 1;
  layout.data = subBlocks(packer.finish());
  const Loaded got = load(dir, gifBytes(layout), 10);
  ASSERT_EQ(got.result, kOk);
  // The codes expand to 1 + 2 + 2 + 3 + 1 = 9 pixels in a 10-byte row, so the last byte shows that
  // the end code stopped the output.
  EXPECT_EQ(got.pixels, (Bytes{1, 1, 1, 1, 1, 1, 1, 1, 2, 0xEE}));
}

TEST(GifReader, InterlacedRowsComeOutInImageOrder) {
  TempDir dir;
  // Ten rows give each of the four passes at least one row. With two rows the passes starting at
  // rows 4 and 2 are empty and must be skipped without using up stream data.
  for (const int height : {2, 10}) {
    // Row r of the stream carries the value r; rows then land 0,8 / 4 / 2,6 / odd.
    Bytes stream;
    for (int r = 0; r < height; ++r) stream.insert(stream.end(), 2, static_cast<std::uint8_t>(r));
    GifLayout layout;
    layout.globalEntries = 16;
    layout.minCodeSize = 4;
    layout.width = 2;
    layout.height = height;
    layout.interlaced = true;
    CodePacker packer;
    // At code size 4, clear is 16, end is 17 and the first free entry is 18. The 20 literals of
    // the taller image take nextFree to 37, passing 32, so the width grows from 5 to 6 bits on the
    // way; 4096 is far off and needs no guard.
    int nextFree = 18, bits = 5;
    packer.put(16, bits);
    for (std::size_t i = 0; i < stream.size(); ++i) {
      packer.put(stream[i], bits);
      if (i > 0 && ++nextFree == (1 << bits)) ++bits;
    }
    packer.put(17, bits);
    layout.data = subBlocks(packer.finish());
    const Loaded got = load(dir, gifBytes(layout), 2 * height);
    ASSERT_EQ(got.result, kOk);
    const std::vector<int> rowOrder =
        height == 2 ? std::vector<int>{0, 1} : std::vector<int>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int r = 0; r < height; ++r) {
      EXPECT_EQ(got.pixels[2 * rowOrder[r]], r) << "height " << height << ", stream row " << r;
      EXPECT_EQ(got.pixels[2 * rowOrder[r] + 1], r);
    }
  }
}

TEST(GifReader, LocalTableOverridesTheStartOfTheGlobalOne) {
  TempDir dir;
  struct Case {
    int global, local, colours;
  };
  // The colour count comes from the local table whether it is the smaller or the larger one. With
  // 256 global and 16 local entries, palette entries 16 to 255 must still be the global ones.
  for (const Case c : {Case{256, 16, 16}, Case{16, 256, 256}}) {
    GifLayout layout;
    layout.globalEntries = c.global;
    layout.localEntries = c.local;
    layout.data = literalStream({0, 1, 2, 3, 0, 1, 2, 3});
    const Probed info = probe(dir, gifBytes(layout));
    EXPECT_EQ(info.colours, c.colours);
    const Loaded got = load(dir, gifBytes(layout));
    ASSERT_EQ(got.result, kOk);
    const Bytes local = colourTable(c.local, 100);
    const Bytes global = colourTable(c.global, 10);
    EXPECT_TRUE(std::equal(local.begin(), local.end(), got.palette.begin()));
    if (c.global > c.local) {
      EXPECT_TRUE(std::equal(global.begin() + local.size(), global.end(),
                             got.palette.begin() + local.size()));
    }
  }
}

TEST(GifReader, FullTableKeepsTwelveBitCodesWithoutAClear) {
  TempDir dir;
  // Code size 8: literals L0, L1, ... each define entry 258 + (i - 1) =
  // L(i-1) L(i).  After 3838 literals the table is full; codes stay 12 bits.
  constexpr int kLiterals = 5000;
  Bytes literals(kLiterals);
  for (int i = 0; i < kLiterals; ++i)
    literals[i] = static_cast<std::uint8_t>((i * 37 + i / 7) & 0xFF);
  CodePacker packer;
  // Smallest width that can hold nextFree itself, capped at 12: 258 gives 9 bits, 511 still 9, 512
  // gives 10. This agrees with the step-by-step widening in literalStream().
  const auto widthFor = [](int nextFree) {
    int bits = 0;
    while ((1 << bits) <= nextFree) ++bits;
    return std::min(bits, 12);
  };
  int nextFree = 258;
  for (int i = 0; i < kLiterals; ++i) {
    packer.put(literals[i], widthFor(nextFree));
    // Once full, the table takes no more entries, so the later literals must leave entries 300 and
    // 4095 as they were.
    if (i > 0 && nextFree < 4096) ++nextFree;
  }
  // Guards the fixture: with fewer literals the table would not be full and the two codes below
  // would test something else.
  ASSERT_EQ(nextFree, 4096);
  // Entry 258 + k is L(k) L(k+1), so 4095 gives k = 3837 and 300 gives k = 42. Each code yields
  // two pixels, hence the width of kLiterals + 4.
  packer.put(4095, 12);  // = L3837 L3838
  packer.put(300, 12);   // = L42 L43
  packer.put(257, 12);
  GifLayout layout;
  layout.globalEntries = 256;
  layout.minCodeSize = 8;
  layout.width = kLiterals + 4;
  layout.height = 1;
  layout.data = subBlocks(packer.finish());
  const Loaded got = load(dir, gifBytes(layout), kLiterals + 4);
  ASSERT_EQ(got.result, kOk);
  Bytes expected = literals;
  expected.insert(expected.end(), {literals[3837], literals[3838], literals[42], literals[43]});
  EXPECT_EQ(got.pixels, expected);
}

TEST(GifReader, EndingsThatAreSuccess) {
  TempDir dir;
  // A file that ends right after its colour table: probe keeps the caller's
  // size, load writes nothing.
  GifLayout layout;
  Bytes file = gifBytes(layout);
  // 13 header bytes and four 3-byte colours; the image separator is the first byte cut off.
  file.resize(13 + 12);
  const Probed info = probe(dir, file);
  EXPECT_EQ(info.result, kOk);
  EXPECT_EQ(info.width, -1);
  EXPECT_EQ(info.colours, 4);
  Loaded got = load(dir, file);
  EXPECT_EQ(got.result, kOk);
  EXPECT_EQ(got.width, -1);
  EXPECT_EQ(got.pixels, Bytes(8, 0xEE));

  // The trailer where the image should be.
  file.push_back(0x3B);
  got = load(dir, file);
  EXPECT_EQ(got.result, kOk);
  EXPECT_EQ(got.pixels, Bytes(8, 0xEE));

  // The end code before the last pixel: the rest keeps its bytes.
  layout.data = literalStream({3, 2, 1});
  got = load(dir, gifBytes(layout));
  EXPECT_EQ(got.result, kOk);
  EXPECT_EQ(got.pixels, (Bytes{3, 2, 1, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));

  // The end code's last bit is the last bit of the data; no terminator.
  layout.data = literalStream({3, 2, 1});
  layout.data.pop_back();
  layout.trailer = false;
  got = load(dir, gifBytes(layout));
  EXPECT_EQ(got.result, kOk);
}

// What bounds a frame's size is its image data alone: a comment before it
// and the bytes after it do not count, a last sub-block cut short counts
// what is there, and the reader is back at the code size byte after, from
// a file as from memory.
TEST(GifReader, ImageDataBytesCountOnlyTheCodeStream) {
  TempDir dir;
  GifLayout layout;
  // The comment's 200 bytes dwarf the image data, so counting them by mistake could not go
  // unnoticed.
  layout.extensions = {0x21, 0xFE, 200};
  layout.extensions.insert(layout.extensions.end(), 200, 'c');
  layout.extensions.push_back(0);
  const Bytes pixels = {0, 1, 2, 3, 3, 2, 1, 0};
  const Bytes stream = literalStream(pixels);
  // Stripping one byte at each end works because the stream is short enough for a single
  // sub-block: 3 + 9 + 20 + 4 = 36 bits, five bytes.
  const Bytes codes(stream.begin() + 1, stream.end() - 1);  // its one sub-block's data
  layout.data = subBlocks(codes, 1);                        // one-byte sub-blocks, several
  const std::uint64_t dataBytes = codes.size();
  Bytes cut = gifBytes(layout);
  // Each of the five data bytes sits in a block of its own. Removing five file bytes takes the
  // trailer, the terminator, the fifth block's data and length, and the fourth block's data, so
  // three data bytes remain to be counted.
  cut.resize(cut.size() - 5);  // the trailer, the terminator and three one-byte blocks
  struct Case {
    const char* what;
    Bytes file;
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"whole", gifBytes(layout), dataBytes},
      {"cut", cut, dataBytes - 2},  // two blocks' data gone (the third lost its length byte)
  };
  for (const Case& c : cases) {
    writeBytes(dir.file("c.gif"), c.file);
    // Both sources get the same bytes, so a count that rewinds properly in memory but not in a
    // file shows up here.
    for (const bool fromFile : {false, true}) {
      auto reader = std::make_unique<flc::ByteReader>();
      std::FILE* file = nullptr;
      if (fromFile) {
        file = std::fopen(dir.file("c.gif").c_str(), "rb");
        ASSERT_NE(file, nullptr);
        flc::AttachReader(*reader, file);
      } else {
        flc::AttachBytes(*reader, c.file);
      }
      flc::GifStart start;
      Bytes palette(768);
      ASSERT_EQ(flc::ReadGifStart(*reader, start, palette.data()), kOk);
      // Must come between the two reads: it counts from where ReadGifStart() left the reader, and
      // the decode after it works only if the count restored that position.
      EXPECT_EQ(flc::GifImageDataBytes(*reader), c.bytes) << c.what << fromFile;
      Bytes decoded(8, 0xEE);
      const GifResult result = flc::ReadGifImage(*reader, start, decoded.data(), decoded.size());
      // The cut stream is used for its count alone; its decode result is left open.
      if (c.bytes == dataBytes) {
        EXPECT_EQ(result, kOk) << c.what << fromFile;
        EXPECT_EQ(decoded, pixels) << c.what << fromFile;
      }
      if (file) std::fclose(file);
    }
  }
}

TEST(GifReader, PixelsPastTheImageAreDropped) {
  TempDir dir;
  for (const bool interlaced : {false, true}) {
    GifLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.interlaced = interlaced;
    layout.data = literalStream(Bytes(40, 2));  // long runs, far past 6 pixels
    // Ten spare bytes after the 6 pixels catch writes past the image that a buffer of exact size
    // could not show.
    const Loaded got = load(dir, gifBytes(layout), 6 + 10);
    ASSERT_EQ(got.result, kOk);
    EXPECT_EQ(Bytes(got.pixels.begin(), got.pixels.begin() + 6), Bytes(6, 2));
    EXPECT_EQ(Bytes(got.pixels.begin() + 6, got.pixels.end()), Bytes(10, 0xEE)) << interlaced;
  }
}

TEST(GifReader, ResultCodes) {
  TempDir dir;
  GifLayout good;
  good.data = literalStream({0, 1, 2, 3, 0, 1, 2, 3});
  const Bytes file = gifBytes(good);
  // Changes a copy of the good layout, so each case differs from a decodable file in one respect.
  const auto with = [&](auto change) {
    GifLayout layout = good;
    change(layout);
    return gifBytes(layout);
  };
  const auto cut = [&](std::size_t size) { return Bytes(file.begin(), file.begin() + size); };
  // Packs explicit code and width pairs, with no automatic widening, so that streams no encoder
  // would produce can be written.
  const auto codes = [](std::initializer_list<std::pair<int, int>> list) {
    CodePacker packer;
    for (const auto& [code, bits] : list) packer.put(code, bits);
    return packer.finish();
  };
  Bytes withLocal8 = with([](GifLayout& s) { s.localEntries = 8; });
  withLocal8.resize(13 + 12 + 10 + 20);  // 20 of the local table's 24 bytes
  // The two results differ wherever the fault lies in something the probe does not check, such as
  // the colour tables, the code size byte or the code stream.
  struct Case {
    const char* name;
    Bytes bytes;
    GifResult probe;
    GifResult load;
  };
  const std::vector<Case> cases = {
      {"12 header bytes", cut(12), GifResult::kHeaderShort, GifResult::kHeaderShort},
      {"signature", with([](GifLayout& s) { s.signature = "GIF88a"; }), GifResult::kBadSignature,
       GifResult::kBadSignature},
      {"global table short", cut(13 + 5), kOk, GifResult::kGlobalTableShort},
      {"descriptor short", cut(13 + 12 + 1 + 8), GifResult::kDescriptorShort,
       GifResult::kDescriptorShort},
      {"local table short", withLocal8, kOk, GifResult::kLocalTableShort},
      {"no code size byte", cut(13 + 12 + 10), kOk, GifResult::kNoCodeSize},
      {"code size 1", with([](GifLayout& s) { s.minCodeSize = 1; }), kOk, GifResult::kDecodeFailed},
      {"code size 9", with([](GifLayout& s) { s.minCodeSize = 9; }), kOk, GifResult::kDecodeFailed},
      {"zero-length sub-block mid-stream", with([&](GifLayout& s) {
         // The three codes take 9 bits, so two one-byte blocks. The zero inserted at index 2 comes
         // right after the first block, when the third code still needs its last bit.
         s.data = subBlocks(codes({{4, 3}, {1, 3}, {2, 3}}), 1);
         s.data.insert(s.data.begin() + 2, 0);
       }),
       kOk, GifResult::kDecodeFailed},
      {"data ends while codes are needed", with([&](GifLayout& s) {
         // Six bits of codes fill one byte; the next code would need a ninth bit, and the
         // terminator comes instead.
         s.data = subBlocks(codes({{4, 3}, {1, 3}}));
       }),
       kOk, GifResult::kDecodeFailed},
      {"short sub-block", with([&](GifLayout& s) {
         // The length byte promises 10 bytes and two follow before the file ends.
         s.data = {10, 0x0C, 0x02};
         s.trailer = false;
       }),
       kOk, GifResult::kDecodeFailed},
      {"code above next free", with([&](GifLayout& s) {
         // The literal right after a clear defines nothing, so the next free entry is still 6 and
         // 7 is out of reach.
         s.data = subBlocks(codes({{4, 3}, {1, 3}, {7, 3}}));
       }),
       kOk, GifResult::kDecodeFailed},
      {"next free with no previous", with([&](GifLayout& s) {
         // 6 equals the next free entry, which is legal only as the previous string plus its first
         // pixel, and after the clear there is no previous string.
         s.data = subBlocks(codes({{4, 3}, {6, 3}}));
       }),
       kOk, GifResult::kDecodeFailed},
      {"next free after a clear", with([&](GifLayout& s) {
         // The 1 before the clear must not count as the previous code.
         s.data = subBlocks(codes({{1, 3}, {4, 3}, {6, 3}}));
       }),
       kOk, GifResult::kDecodeFailed},
      {"image larger than the buffer", with([](GifLayout& s) { s.width = 5; }), kOk,
       GifResult::kLargerThanBuffer},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(probe(dir, c.bytes).result, c.probe) << c.name;
    EXPECT_EQ(load(dir, c.bytes).result, c.load) << c.name;
  }
}

// Calls the decoder directly, because the loader folds all of these failures into kDecodeFailed
// and hides which one occurred. The bad code sizes come with no data at all, so the size must be
// judged before missing data is reported.
TEST(GifReader, DecodeLzwResultCodes) {
  TempDir dir;
  struct Case {
    const char* name;
    int minCodeSize;
    Bytes data;
    LzwResult result;
  };
  CodePacker zeroThenMore;
  zeroThenMore.put(4, 3);
  const std::vector<Case> cases = {
      {"size 1", 1, {}, LzwResult::kBadCodeSize},
      {"size 9", 9, {}, LzwResult::kBadCodeSize},
      {"no data", 2, {0}, LzwResult::kDataMissing},
      {"code above next free", 2, subBlocks({0x3C}), LzwResult::kCodeTooLarge},  // clear, 7
      {"next free first", 2, subBlocks({0x06}),
       LzwResult::kNoPrevious},  // 6 as the very first code
      {"end at once", 2, subBlocks({0x05}), LzwResult::kEndCode},
  };
  for (const Case& c : cases) {
    flc::ByteReader reader;
    flc::AttachBytes(reader, c.data);
    Bytes pixels(4);
    flc::GifImageDescriptor descriptor{2, 2, false};
    EXPECT_EQ(flc::DecodeLZW(reader, pixels, descriptor, c.minCodeSize), c.result) << c.name;
  }
}

}  // namespace

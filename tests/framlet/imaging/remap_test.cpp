/*
 * Holds the four remap operations, which turn true-colour or paletted pixels into one-byte
 * indices, to the lookup tables they read. The fixture scans and quantizes a noise image to get a
 * cell table, then builds an inverse map from an unrelated palette. Results of the Remap pair are
 * compared with the cell table and those of the InvRemap pair with the inverse map, pixel by
 * pixel. Other tests require the same indices in place and on several threads, and no output at
 * low depths.
 */
#include "framlet/imaging/remap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "framlet/core/tracked.h"
#include "framlet/imaging/inverse_map.h"

namespace {

using flc::ColourState;

// 85 pixels is no multiple of 2, 4, 8 or 16, so code working in blocks of such a size also has to
// handle a remainder.
constexpr int kWidth = 17, kHeight = 5;

// The unsigned state wraps modulo 2^32 and each byte is its top eight bits, the better mixed end
// of such a generator. A seed gives the same bytes on each run, so a failing pixel can be
// reproduced.
std::vector<std::uint8_t> noise(std::size_t bytes, std::uint32_t seed) {
  std::vector<std::uint8_t> out(bytes);
  for (auto& b : out) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return out;
}

// One state with a quantized cell table and an inverse map of another
// palette, so each pair of operations can be checked against its table.
struct Remap : ::testing::Test {
  ColourState state;
  std::vector<std::uint8_t> palette = noise(768, 99);
  // The scan has to come first, since quantizing without scanned pixels fails. EXPECT is used
  // because GoogleTest's ASSERT macros do not compile in a constructor.
  Remap() {
    const auto image = noise(3 * 400, 5);
    flc::ScanRGBImage(state, image.data(), 400, 1, 24);
    EXPECT_EQ(flc::QuantizeColors(state, 16), flc::QuantizeResult::kOk);
    EXPECT_EQ(flc::InvRGBMapFromBytes(state, noise(768, 3).data()), flc::InvRGBMapResult::kOk);
  }
  ~Remap() override {
    flc::TrackedFree(state.cell_table);
    flc::TrackedFree(state.inverse_map);
  }
  int cellEntry(int r, int g, int b) const { return state.cell_table[flc::CellIndex(r, g, b)]; }
  int mapEntry(int r, int g, int b) const {
    return flc::InvRGBLookup(r, g, b, state.inverse_map, 5);
  }
};

TEST_F(Remap, TrueColourPixelsTakeTheirTablesEntry) {
  for (int depth : {24, 32}) {
    const std::size_t stride = depth == 32 ? 4 : 3;
    const auto pixels = noise(stride * kWidth * kHeight, 11);
    std::vector<std::uint8_t> cell(kWidth * kHeight), map(kWidth * kHeight);
    flc::RemapRGBImage(state, pixels.data(), kWidth, kHeight, depth, cell.data());
    flc::InvRemapRGBImage(state, pixels.data(), kWidth, kHeight, depth, map.data());
    for (std::size_t i = 0; i < cell.size(); ++i) {
      const std::uint8_t* p = &pixels[stride * i];
      ASSERT_EQ(cell[i], cellEntry(p[0], p[1], p[2])) << "depth " << depth << " pixel " << i;
      ASSERT_EQ(map[i], mapEntry(p[0], p[1], p[2])) << "depth " << depth << " pixel " << i;
    }
  }
}

// Every value of every channel, at each place of a block of pixels: with
// a table whose entries tell the cells apart, each pixel must find its own.
TEST_F(Remap, EveryColourFindsItsOwnCell) {
  // A step of one cell changes the byte by 131 or 132 in blue, 227 or 228 in green (33 cells) and
  // 71 or 72 in red (1089 cells), modulo 256, so an index off by one on an axis shows.
  for (int cell = 0; cell < flc::kCellCount; ++cell)
    state.cell_table[cell] = static_cast<std::uint8_t>(cell * 131 + cell / 256);
  std::vector<std::uint8_t> pixels;
  // The three rotations take each pair of channels through all 65536 values while the third is one
  // of five; 7 and 8 lie on either side of a cell boundary. Each b adds 15 pixels, an odd number,
  // so its colours shift within a power-of-two block.
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c : {0, 7, 8, 135, 255}) {
        for (const auto& rgb : {std::array{a, b, c}, std::array{c, a, b}, std::array{b, c, a}})
          for (int v : rgb) pixels.push_back(static_cast<std::uint8_t>(v));
      }
  const std::size_t count = pixels.size() / 3 - 5;  // a count that leaves a partial block
  std::vector<std::uint8_t> cells(count);
  flc::RemapRGBImage(state, pixels.data(), static_cast<int>(count), 1, 24, cells.data());
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &pixels[3 * i];
    ASSERT_EQ(cells[i], cellEntry(p[0], p[1], p[2])) << "pixel " << i;
  }
}

TEST_F(Remap, PalettedPixelsTakeTheirEntrysColour) {
  const auto pixels = noise(kWidth * kHeight, 13);
  std::vector<std::uint8_t> cell(pixels.size()), map(pixels.size());
  flc::RemapPalettedImage(state, pixels.data(), kWidth, kHeight, palette.data(), cell.data());
  flc::InvRemapPalettedImage(state, pixels.data(), kWidth, kHeight, palette.data(), map.data());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // The pixel value selects a triple of the source palette, and that colour, not the value
    // itself, is looked up.
    const std::uint8_t* c = &palette[3 * pixels[i]];
    ASSERT_EQ(cell[i], cellEntry(c[0], c[1], c[2]));
    ASSERT_EQ(map[i], mapEntry(c[0], c[1], c[2]));
  }
}

TEST_F(Remap, InPlaceEqualsASeparateBuffer) {
  using RgbOp =
      void (*)(const ColourState&, const std::uint8_t*, int, int, int, std::uint8_t*, int);
  using IndexedOp = void (*)(const ColourState&, const std::uint8_t*, int, int, const std::uint8_t*,
                             std::uint8_t*);
  for (RgbOp op : {RgbOp{flc::RemapRGBImage}, RgbOp{flc::InvRemapRGBImage}}) {
    for (int depth : {24, 32}) {
      auto pixels = noise((depth == 32 ? 4 : 3) * kWidth * kHeight, 17);
      std::vector<std::uint8_t> separate(kWidth * kHeight);
      // The separate buffer is filled first because the in-place call overwrites its own source.
      // One thread is requested: a later band's indices would land on source pixels an earlier
      // band may not have read yet.
      op(state, pixels.data(), kWidth, kHeight, depth, separate.data(), 1);
      op(state, pixels.data(), kWidth, kHeight, depth, pixels.data(), 1);
      // Only the first 85 bytes now hold indices; the rest is leftover source, so the vectors are
      // not compared whole.
      EXPECT_TRUE(std::equal(separate.begin(), separate.end(), pixels.begin())) << depth;
    }
  }
  for (IndexedOp op : {IndexedOp{flc::RemapPalettedImage}, IndexedOp{flc::InvRemapPalettedImage}}) {
    auto pixels = noise(kWidth * kHeight, 19);
    std::vector<std::uint8_t> separate(pixels.size());
    op(state, pixels.data(), kWidth, kHeight, palette.data(), separate.data());
    op(state, pixels.data(), kWidth, kHeight, palette.data(), pixels.data());
    EXPECT_EQ(separate, pixels);
  }
}

// Sizes that split into one, two and several uneven bands.
TEST_F(Remap, TrueColourBandsOnThreadsGiveTheOneThreadIndices) {
  // The heights 7, 409 and 719 divide by none of the thread counts, and 16 threads exceed the 7
  // rows of the smallest image.
  for (const auto& [width, height] :
       {std::pair{301, 7}, std::pair{641, 409}, std::pair{1283, 719}}) {
    for (int depth : {24, 32}) {
      const std::size_t count = static_cast<std::size_t>(width) * height;
      const auto pixels = noise((depth == 32 ? 4 : 3) * count, 29);
      std::vector<std::uint8_t> alone(count), cells(count), map(count), mapAlone(count);
      flc::RemapRGBImage(state, pixels.data(), width, height, depth, alone.data(), 1);
      flc::InvRemapRGBImage(state, pixels.data(), width, height, depth, mapAlone.data(), 1);
      for (int threads : {2, 3, 16}) {
        flc::RemapRGBImage(state, pixels.data(), width, height, depth, cells.data(), threads);
        flc::InvRemapRGBImage(state, pixels.data(), width, height, depth, map.data(), threads);
        ASSERT_EQ(cells, alone) << width << "x" << height << " depth " << depth << ", " << threads;
        ASSERT_EQ(map, mapAlone) << width << "x" << height << " depth " << depth << ", " << threads;
      }
    }
  }
}

TEST_F(Remap, DepthBelow24LeavesTheOutputAlone) {
  const auto pixels = noise(3 * kWidth * kHeight, 23);
  // Both calls share this buffer, so a single byte written by either one breaks the final
  // comparison.
  std::vector<std::uint8_t> out(kWidth * kHeight, 0xAB);
  flc::RemapRGBImage(state, pixels.data(), kWidth, kHeight, 16, out.data());
  flc::InvRemapRGBImage(state, pixels.data(), kWidth, kHeight, 8, out.data());
  EXPECT_EQ(out, std::vector<std::uint8_t>(kWidth * kHeight, 0xAB));
}

}  // namespace

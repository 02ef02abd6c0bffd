// The LZW codec of GIF image data: a few streams spelled out byte by byte
// (one of them the worked example of a widely read GIF walkthrough, made by
// another encoder), then round trips of frames chosen to meet every code
// width step, a full table and every minimum code size.
#include "framlet/imaging/lzw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encoded(const Bytes& pixels, int width, int height, int codeSize) {
  Bytes out;
  flc::EncodeLzw({pixels.data(), static_cast<std::size_t>(width), width, height}, codeSize, out);
  return out;
}

// The decoded pixels, or an empty buffer when the stream did not end with
// its end code after exactly every pixel.
Bytes decoded(const Bytes& stream, int width, int height, int codeSize) {
  auto reader = std::make_unique<flc::ByteReader>();
  flc::AttachBytes(*reader, stream);
  Bytes pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  bool filled = false;
  const flc::LzwResult result =
      flc::DecodeLZW(*reader, pixels, {width, height, false}, codeSize, &filled);
  if (result != flc::LzwResult::kEndCode || !filled) return {};
  return pixels;
}

struct Golden {
  const char* what;
  Bytes pixels;
  int width;
  int codeSize;
  Bytes stream;  // sub-blocks and terminator
};

TEST(LzwGolden, StreamsAsTheFormatSpellsThem) {
  const Golden cases[] = {
      // Clear 256, then 5, "5 5" as the new code 258, 7, end 257: five
      // 9-bit codes, 45 bits in 6 bytes.
      {"four pixels at code size 8",
       {5, 5, 5, 7},
       4,
       8,
       {6, 0x00, 0x0B, 0x08, 0x3C, 0x10, 0x10, 0}},
      // Clear 4, 0 (defines 6), 1 (7), 2 (8), which fills the 3-bit codes:
      // 3 and 0 go out in 4 bits, and so does the end code 5.
      {"a width step inside", {0, 1, 2, 3, 0}, 5, 2, {3, 0x44, 0x34, 0x50, 0}},
      // Clear 4, 0, 1, then the last code 2: the decoder defines code 8 on
      // it and widens, so the end code 5 is 4 bits wide (0101 in bits
      // 12..15), not 3.
      {"a width step on the last code", {0, 1, 2}, 3, 2, {2, 0x44, 0x54, 0}},
      // The 10 x 10 four-colour example of the walkthrough: its 36 codes, 22
      // bytes, as another encoder wrote them.
      {"the walkthrough's example",
       {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1,
        2, 2, 2, 2, 2, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2,
        2, 2, 2, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 2,
        1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1},
       10,
       2,
       {22,   0x8C, 0x2D, 0x99, 0x87, 0x2A, 0x1C, 0xDC, 0x33, 0xA0, 0x02, 0x75,
        0xEC, 0x95, 0xFA, 0xA8, 0xDE, 0x60, 0x8C, 0x04, 0x91, 0x4C, 0x01, 0}},
  };
  for (const Golden& c : cases) {
    const int height = static_cast<int>(c.pixels.size()) / c.width;
    EXPECT_EQ(encoded(c.pixels, c.width, height, c.codeSize), c.stream) << c.what;
    EXPECT_EQ(decoded(c.stream, c.width, height, c.codeSize), c.pixels) << c.what;
  }
}

TEST(LzwCodeSize, TheSmallestHoldingTheHighestIndex) {
  const std::pair<int, int> cases[] = {{0, 2}, {1, 2},  {3, 2},  {4, 3},   {7, 3},
                                       {8, 4}, {15, 4}, {16, 5}, {128, 8}, {255, 8}};
  for (const auto& [highest, bits] : cases)
    EXPECT_EQ(flc::LzwCodeSizeFor(highest), bits) << highest;
}

// Noise over every value makes a code of nearly every pixel: one row of
// each length up to 1200 ends once on every code width's last code, and
// the large frame fills the table and clears it many times.
TEST(LzwRoundTrip, NoiseOfEveryLengthAndAFullTable) {
  std::mt19937 random(11);
  Bytes row(1200);
  for (std::uint8_t& v : row) v = static_cast<std::uint8_t>(random());
  for (int width = 1; width <= static_cast<int>(row.size()); ++width) {
    const Bytes line(row.begin(), row.begin() + width);
    ASSERT_EQ(decoded(encoded(line, width, 1, 8), width, 1, 8), line) << width;
  }
  Bytes big(320 * 200);
  for (std::uint8_t& v : big) v = static_cast<std::uint8_t>(random() % (1 + random() % 256));
  EXPECT_EQ(decoded(encoded(big, 320, 200, 8), 320, 200, 8), big);
}

// Every minimum code size, over runs and noise of the values it holds, and
// strides wider than the rows (a rectangle inside a frame).
TEST(LzwRoundTrip, EveryCodeSizeAndRectanglesInsideAFrame) {
  std::mt19937 random(9);
  for (int codeSize = 2; codeSize <= 8; ++codeSize) {
    for (int n = 0; n < 60; ++n) {
      const int width = 1 + static_cast<int>(random() % 300);
      const int height = 1 + static_cast<int>(random() % 30);
      const unsigned values = 1u << (random() % static_cast<unsigned>(codeSize) + 1);
      Bytes frame(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
      for (std::size_t i = 0; i < frame.size();) {
        const std::size_t run = random() % 3 == 0 ? 1 + random() % 200 : 1;
        const auto value = static_cast<std::uint8_t>(random() % values);
        for (std::size_t k = 0; k < run && i < frame.size(); ++k, ++i) frame[i] = value;
      }
      ASSERT_EQ(decoded(encoded(frame, width, height, codeSize), width, height, codeSize), frame)
          << codeSize << ": " << width << " x " << height;
      const int left = static_cast<int>(random() % static_cast<unsigned>(width));
      const int inner = width - left;
      Bytes out;
      flc::EncodeLzw({frame.data() + left, static_cast<std::size_t>(width), inner, height},
                     codeSize, out);
      Bytes expected;
      for (int y = 0; y < height; ++y)
        expected.insert(expected.end(), frame.begin() + y * width + left,
                        frame.begin() + (y + 1) * width);
      ASSERT_EQ(decoded(out, inner, height, codeSize), expected) << codeSize;
    }
  }
}

}  // namespace

namespace {

// A frame drawn over the one before: a still pixel may come out as the
// still index (the frame before shows through) or as itself, never as
// anything else, and only below the literal limit as itself.
TEST(LzwStill, StillPixelsShowTheFrameBefore) {
  std::mt19937 random(21);
  for (int n = 0; n < 40; ++n) {
    const int width = 1 + static_cast<int>(random() % 120);
    const int height = 1 + static_cast<int>(random() % 20);
    const int codeSize = 2 + static_cast<int>(random() % 7);
    const int colours = 1 << codeSize;
    const int still = static_cast<int>(random() % static_cast<unsigned>(colours));
    const int limit = 1 + static_cast<int>(random() % static_cast<unsigned>(colours));
    Bytes previous(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    Bytes current(previous.size());
    for (std::size_t i = 0; i < previous.size(); ++i) {
      previous[i] = static_cast<std::uint8_t>(random() % static_cast<unsigned>(colours));
      // Runs of still pixels between changed ones, which never take the still index.
      const bool changes = random() % 4 == 0;
      current[i] = changes ? static_cast<std::uint8_t>(random() % static_cast<unsigned>(colours))
                           : previous[i];
      if (changes && current[i] == still)
        current[i] = static_cast<std::uint8_t>((still + 1) % colours);
      if (changes && current[i] == previous[i]) previous[i] ^= 1;
    }
    Bytes out;
    flc::EncodeLzw({current.data(), static_cast<std::size_t>(width), width, height},
                   {previous.data(), still, limit}, codeSize, out);
    const Bytes shown = decoded(out, width, height, codeSize);
    ASSERT_EQ(shown.size(), current.size()) << n;
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const bool isStill = current[i] == previous[i];
      if (shown[i] == still && isStill) continue;  // the frame before shows
      ASSERT_EQ(shown[i], current[i]) << n << " at " << i;
      if (isStill) {
        ASSERT_LT(shown[i], limit) << n << " at " << i;
      }
    }
  }
}

// Where a still pixel's own index continues the picture's strings (a
// pattern with still pixels strewn over it) it is coded as itself, and
// where the frame before is noise that stayed it is the still index: the
// stream comes out smaller than both the one with every still pixel made
// the still index and the one with every pixel as itself.
TEST(LzwStill, EachStillPixelTakesTheIndexThatCodesShorter) {
  constexpr int kWidth = 96, kHeight = 32, kHalf = kWidth / 2, kCodeSize = 4;
  constexpr std::uint8_t kStill = 0;  // no pixel shows it
  std::mt19937 random(5);
  Bytes current(kWidth * kHeight), previous(current.size()), asStill(current.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * kWidth + x);
      if (x < kHalf) {
        current[i] = static_cast<std::uint8_t>(1 + x % 6);  // one pattern, row after row
        const bool still = random() % 3 != 0;
        previous[i] = still ? current[i] : static_cast<std::uint8_t>(7 + random() % 5);
      } else {
        current[i] = static_cast<std::uint8_t>(1 + random() % 12);  // noise, all still
        previous[i] = current[i];
      }
      asStill[i] = current[i] == previous[i] ? kStill : current[i];
    }
  }
  Bytes either;
  flc::EncodeLzw({current.data(), kWidth, kWidth, kHeight},
                 {previous.data(), kStill, 1 << kCodeSize}, kCodeSize, either);
  const Bytes shown = decoded(either, kWidth, kHeight, kCodeSize);
  ASSERT_EQ(shown.size(), current.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == kStill) {
      ASSERT_EQ(current[i], previous[i]) << i;
    } else {
      ASSERT_EQ(shown[i], current[i]) << i;
    }
  }
  const std::size_t allStill = encoded(asStill, kWidth, kHeight, kCodeSize).size();
  const std::size_t allOwn = encoded(current, kWidth, kHeight, kCodeSize).size();
  EXPECT_LT(either.size(), allStill);
  EXPECT_LT(either.size(), allOwn);
}

}  // namespace

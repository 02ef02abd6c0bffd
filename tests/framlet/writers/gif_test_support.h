// What the GIF writer's tests share: writing a frame sequence the way the
// pipeline does, and a strict reader of the whole animation that decodes
// every image with our own GIF reader's LZW decoder and lays it over the
// frame before, as "do not dispose" asks.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "framlet/imaging/byte_reader.h"
#include "framlet/imaging/gif_reader.h"
#include "framlet/writers/gif_writer.h"
#include "tests/framlet/writers/flc_test_support.h"

namespace gif_test {

using flc_test::Animation;
using flc_test::Bytes;

// The GIF of the frames, written as the pipeline would; returns the palette
// as the writer left it.  `resave`, when not empty, is the quantized palette
// given to ResaveGifPalette before the finish.
// `paletteEntries` is what the header says the frames use.
inline Bytes writeGifAnimation(const std::string& path, const Animation& a,
                               const Bytes& palette = flc_test::greyPalette(),
                               const flc::TvSettings& tv = {}, const Bytes& resave = {},
                               int paletteEntries = flc::kPaletteEntries) {
  flc::GifWriter writer;
  flc::AnimationHeader header = flc_test::header(path, a);
  header.palette_entries = paletteEntries;
  flc::StartGif(writer, header);
  flc::Palette finished = flc_test::finishedPalette(palette, tv);
  Bytes unused;
  for (std::size_t k = 0; k < a.written.size(); ++k) {
    flc::WriteGifFrame(writer, flc_test::frameSource(a, k, finished, unused));
  }
  if (!resave.empty()) {
    finished = flc_test::toPalette(resave);
    flc::ResaveGifPalette(writer, finished);
  }
  flc::FinishGif(writer);
  return flc_test::bytesOf(finished);
}

// The frames a GIF animation shows: ring frame dropped, with ping-pong the
// way back included.
inline std::vector<Bytes> shownFrames(const Animation& a) {
  return std::vector<Bytes>(a.written.begin(), a.written.end() - 1);
}

// Two kinds of frames whose still pixels want different codings.  A pan
// over a sky: the upper half runs of 2 to 12 pixels of a few colours, the
// lower half noise, one pixel further along each frame, so that the still
// pixels are the sky's, in short runs of one colour.  A still background:
// noise that stays, between two squares in opposite corners that change
// colour with every frame.
inline std::vector<Bytes> skyPan(int width, int height, int frames, unsigned seed) {
  std::mt19937 random(seed);
  const int stripWidth = width + frames;
  Bytes strip(static_cast<std::size_t>(stripWidth) * static_cast<std::size_t>(height));
  // The sky's rows are one row of runs, each row starting a little further.
  Bytes sky(static_cast<std::size_t>(stripWidth + height));
  for (std::size_t x = 0; x < sky.size();) {
    const std::size_t run = 2 + random() % 11;
    const auto colour = static_cast<std::uint8_t>(40 + random() % 8);
    for (std::size_t k = 0; k < run && x < sky.size(); ++k) sky[x++] = colour;
  }
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = strip.data() + static_cast<std::size_t>(y * stripWidth);
    if (y < height / 2) {
      std::memcpy(row, sky.data() + y % 3, static_cast<std::size_t>(stripWidth));
    } else {
      for (int x = 0; x < stripWidth; ++x) row[x] = static_cast<std::uint8_t>(random() % 16);
    }
  }
  std::vector<Bytes> images;
  for (int f = 0; f < frames; ++f) {
    Bytes& image = images.emplace_back(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y)
      std::memcpy(image.data() + static_cast<std::size_t>(y * width),
                  strip.data() + static_cast<std::size_t>(y * stripWidth + f),
                  static_cast<std::size_t>(width));
  }
  return images;
}

inline std::vector<Bytes> stillBackground(int width, int height, int frames, unsigned seed) {
  std::mt19937 random(seed);
  Bytes background(static_cast<std::size_t>(width * height));
  for (std::uint8_t& v : background) v = static_cast<std::uint8_t>(random() % 32);
  std::vector<Bytes> images;
  for (int f = 0; f < frames; ++f) {
    Bytes& image = images.emplace_back(background);
    for (int y = 0; y < height / 4; ++y) {
      for (int x = 0; x < width / 4; ++x) {
        image[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>(32 + f);
        image[static_cast<std::size_t>((height - 1 - y) * width + width - 1 - x)] =
            static_cast<std::uint8_t>(64 + f);
      }
    }
  }
  return images;
}

struct GifImage {
  int left = 0, top = 0, width = 0, height = 0;
  int delay = -1;  // hundredths, from the graphic control before it
  int disposal = -1;
  int transparent = -1;  // the index drawn as "as the frame before", or -1
  int code_size = 0;
  bool own_table = false;
};

struct DecodedGif {
  int width = 0, height = 0;
  int loop_count = -1;  // -1 without the loop extension
  int table_entries = 0;
  Bytes palette;  // the global table's entries
  std::vector<GifImage> images;
  std::vector<Bytes> frames;  // each image laid over the frame before
};

namespace detail {

struct Cursor {
  const Bytes& data;
  std::size_t at = 0;
  bool ok = true;
  int byte() {
    if (at >= data.size()) {
      ok = false;
      return 0;
    }
    return data[at++];
  }
  int word() {
    const int lo = byte();
    return lo | (byte() << 8);
  }
  bool expect(std::initializer_list<int> bytes) {
    for (const int b : bytes)
      if (byte() != b) ok = false;
    return ok;
  }
};

// The sub-blocks after the code size byte, through our own decoder; the
// cursor moves past the terminator.  `highest` is the largest index the
// image may hold.
inline bool decodeImage(Cursor& c, const GifImage& image, Bytes& pixels, int highest = 255) {
  const int codeSize = c.byte();
  const std::size_t start = c.at;
  for (int length = c.byte(); length > 0 && c.ok; length = c.byte())
    c.at += static_cast<std::size_t>(length);
  if (!c.ok || c.at > c.data.size()) return false;
  Bytes blocks(c.data.begin() + static_cast<std::ptrdiff_t>(start),
               c.data.begin() + static_cast<std::ptrdiff_t>(c.at));
  auto reader = std::make_unique<flc::ByteReader>();
  flc::AttachBytes(*reader, blocks);
  pixels.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
  const flc::GifImageDescriptor descriptor{image.width, image.height, false};
  const flc::LzwResult result = flc::DecodeLZW(*reader, pixels, descriptor, codeSize);
  // The code size is the smallest that holds every index and the
  // transparent one; no index lies beyond what the tables allow.
  int used = std::max(image.transparent, 0);
  for (const std::uint8_t p : pixels) used = std::max<int>(used, p);
  int fits = 2;
  while (fits < 8 && used >= 1 << fits) ++fits;
  return used <= highest && codeSize == fits && result == flc::LzwResult::kEndCode;
}

}  // namespace detail

// Strict: only the records our writer makes, in its order, and every image
// inside the screen.
inline bool decodeGif(const Bytes& data, DecodedGif& out) {
  detail::Cursor c{data};
  if (!c.expect({'G', 'I', 'F', '8', '9', 'a'})) return false;
  out.width = c.word();
  out.height = c.word();
  const int packed = c.byte();
  if ((packed & 0xF8) != 0xF0 || !c.expect({0, 0})) return false;
  out.table_entries = 2 << (packed & 7);
  for (int k = 0; k < 3 * out.table_entries; ++k)
    out.palette.push_back(static_cast<std::uint8_t>(c.byte()));
  Bytes screen(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
  GifImage next;
  for (;;) {
    const int introducer = c.byte();
    if (!c.ok) return false;
    if (introducer == 0x3B) return c.at == data.size();
    if (introducer == 0x21) {
      const int label = c.byte();
      if (label == 0xFF) {
        if (!c.expect({11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1}))
          return false;
        out.loop_count = c.word();
        if (!c.expect({0})) return false;
      } else if (label == 0xF9) {
        if (!c.expect({4})) return false;
        const int packed = c.byte();
        next.disposal = (packed >> 2) & 7;
        next.delay = c.word();
        const int transparent = c.byte();
        if ((packed & ~0x1D) != 0 || !c.expect({0})) return false;
        if (packed & 1) next.transparent = transparent;
      } else {
        return false;
      }
      continue;
    }
    if (introducer != 0x2C) return false;
    next.left = c.word();
    next.top = c.word();
    next.width = c.word();
    next.height = c.word();
    const int imagePacked = c.byte();
    if ((imagePacked != 0 && imagePacked != 0x87) || next.width < 1 || next.height < 1 ||
        next.left + next.width > out.width || next.top + next.height > out.height) {
      return false;
    }
    // A table of its own holds the whole palette; pixels then index it.
    next.own_table = imagePacked == 0x87;
    if (next.own_table) c.at += 768;
    const int entries = next.own_table ? 256 : out.table_entries;
    // Only the transparent index may lie past the table, by one.
    const int highest = std::max(entries - 1, next.transparent);
    if (next.transparent > entries) return false;
    Bytes pixels;
    next.code_size = c.at < data.size() ? data[c.at] : 0;
    if (!detail::decodeImage(c, next, pixels, highest)) return false;
    for (int y = 0; y < next.height; ++y) {
      for (int x = 0; x < next.width; ++x) {
        const std::uint8_t p = pixels[static_cast<std::size_t>(y * next.width + x)];
        if (p == next.transparent) continue;  // the frame before shows through
        screen[static_cast<std::size_t>((next.top + y) * out.width + next.left + x)] = p;
      }
    }
    out.images.push_back(next);
    out.frames.push_back(screen);
    next = GifImage{};
  }
}

}  // namespace gif_test

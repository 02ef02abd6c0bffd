// What the whole-program tests of framlet's build share: small image writers
// (TGA, GIF, PPM for ImageMagick), the two independent FLC decoders (ffmpeg
// and Pillow), and the small models the tests compute expected frames from:
// the frame sampler's generator, the nearest-entry palette map and the
// console font's glyphs.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/flc_decoders.h"
#include "tests/support/test_support.h"

namespace flc_fixture {

using testing_support::readBytes;
using testing_support::runProgram;
using testing_support::TempDir;
using testing_support::writeBytes;
using Bytes = std::vector<std::uint8_t>;

inline std::string framlet() { return testing_support::programPath("framlet"); }

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A true-colour picture, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Picture() = default;
  Picture(int w, int h, Rgb fill = {})
      : width(w), height(h), pixels(static_cast<std::size_t>(w * h), fill) {}
  Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
  const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  bool operator==(const Picture&) const = default;
};

inline void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline unsigned get16(const Bytes& data, std::size_t at) { return data[at] | (data[at + 1] << 8); }
inline unsigned get32(const Bytes& data, std::size_t at) {
  return get16(data, at) | (get16(data, at + 2) << 16);
}

// A 24-bit uncompressed TGA (type 2) as valdor writes its frames: 18-byte
// header, blue, green, red per pixel, rows bottom first unless `topFirst`.
inline void writeTga24(const std::string& path, const Picture& picture, bool topFirst = false) {
  constexpr std::uint8_t kTypeTrueColour = 2;
  constexpr std::uint8_t kDepth = 24;
  constexpr std::uint8_t kTopFirstBit = 0x20;
  Bytes out = {0, 0, kTypeTrueColour, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put16(out, static_cast<unsigned>(picture.width));
  put16(out, static_cast<unsigned>(picture.height));
  out.push_back(kDepth);
  out.push_back(topFirst ? kTopFirstBit : 0);
  for (int row = 0; row < picture.height; ++row) {
    const int y = topFirst ? row : picture.height - 1 - row;
    for (int x = 0; x < picture.width; ++x) {
      const Rgb& c = picture.at(x, y);
      out.insert(out.end(), {c.b, c.g, c.r});
    }
  }
  writeBytes(path, out);
}

// A binary PPM, the plainest input ImageMagick takes.
inline void writePpm(const std::string& path, const Picture& picture) {
  const std::string head =
      "P6 " + std::to_string(picture.width) + " " + std::to_string(picture.height) + " 255\n";
  Bytes out(head.begin(), head.end());
  for (const Rgb& c : picture.pixels) out.insert(out.end(), {c.r, c.g, c.b});
  writeBytes(path, out);
}

// A GIF with a global table of 2^bits entries and one image of the given
// indices.  The code stream keeps its width fixed by sending a clear code
// before the table would grow, so no compression is needed to be valid.
inline Bytes makeGif(int width, int height, const std::vector<Rgb>& table, int bits,
                     const Bytes& indices, int codeSizeByte = -1) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, static_cast<unsigned>(width));
  put16(out, static_cast<unsigned>(height));
  out.push_back(static_cast<std::uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
  out.push_back(0);
  out.push_back(0);
  for (int i = 0; i < (1 << bits); ++i) {
    const Rgb c = i < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(i)] : Rgb{};
    out.insert(out.end(), {c.r, c.g, c.b});
  }
  out.push_back(0x2C);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<unsigned>(width));
  put16(out, static_cast<unsigned>(height));
  out.push_back(0);
  const int minimum = bits < 2 ? 2 : bits;
  out.push_back(static_cast<std::uint8_t>(codeSizeByte >= 0 ? codeSizeByte : minimum));
  const unsigned clear = 1u << minimum;
  const int codeWidth = minimum + 1;
  Bytes stream;
  std::uint32_t accumulator = 0;
  int held = 0;
  auto emit = [&](unsigned code) {
    accumulator |= code << held;
    held += codeWidth;
    while (held >= 8) {
      stream.push_back(static_cast<std::uint8_t>(accumulator & 0xFF));
      accumulator >>= 8;
      held -= 8;
    }
  };
  unsigned sinceClear = 0;
  emit(clear);
  for (std::uint8_t index : indices) {
    if (sinceClear == clear - 2) {
      emit(clear);
      sinceClear = 0;
    }
    emit(index);
    ++sinceClear;
  }
  emit(clear + 1);
  if (held > 0) stream.push_back(static_cast<std::uint8_t>(accumulator & 0xFF));
  for (std::size_t at = 0; at < stream.size(); at += 255) {
    const std::size_t length = std::min<std::size_t>(255, stream.size() - at);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), stream.begin() + static_cast<long>(at),
               stream.begin() + static_cast<long>(at + length));
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

// The global colour table of a GIF written by another tool, as 256 entries.
inline std::vector<Rgb> gifGlobalTable(const std::string& path) {
  const Bytes data = readBytes(path);
  constexpr std::size_t kTableStart = 13;
  std::vector<Rgb> table(256);
  const int entries = 2 << (data[10] & 7);
  for (int i = 0; i < entries; ++i) {
    const std::size_t at = kTableStart + 3 * static_cast<std::size_t>(i);
    table[static_cast<std::size_t>(i)] = {data[at], data[at + 1], data[at + 2]};
  }
  return table;
}

// Runs a tool given by absolute path and returns its standard output.
inline std::string tool(const std::vector<std::string>& command, const std::string& dir) {
  const std::vector<std::string> args(command.begin() + 1, command.end());
  const auto result = runProgram(command[0], args, dir);
  EXPECT_EQ(result.exitCode, 0) << command[0] << ": " << result.err;
  return result.out;
}

inline std::vector<Picture> splitFrames(const std::string& raw, int width, int height) {
  const std::size_t frameBytes = static_cast<std::size_t>(width * height * 3);
  std::vector<Picture> frames;
  for (std::size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
    Picture picture(width, height);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
      picture.pixels[i] = {static_cast<std::uint8_t>(raw[at + 3 * i]),
                           static_cast<std::uint8_t>(raw[at + 3 * i + 1]),
                           static_cast<std::uint8_t>(raw[at + 3 * i + 2])};
    }
    frames.push_back(picture);
  }
  return frames;
}

// What a decoder printed, once it is seen to have succeeded.
inline std::string decoded(const testing_support::RunResult& result, const char* decoder) {
  EXPECT_EQ(result.exitCode, 0) << decoder << ": " << result.err;
  return result.out;
}

// Every frame ffmpeg decodes, the ring frame included.
inline std::vector<Picture> decodeWithFfmpeg(const std::string& flc, int width, int height) {
  return splitFrames(decoded(flc_decoders::ffmpegRgb(flc, "."), flc_decoders::kFfmpeg), width,
                     height);
}

// Pillow's frames: as many as the header's frame count (the ring frame not
// counted), in the palette of frame 1.
inline std::vector<Picture> decodeWithPillow(const std::string& flc, int width, int height) {
  return splitFrames(decoded(flc_decoders::pillowRgb(flc, "."), flc_decoders::kPython), width,
                     height);
}

// Both decoders against the frames framlet meant to write, ring frame last.
// ffmpeg misplaces the last pixel of odd-width lines, so odd widths are
// checked with Pillow alone.
inline void expectDecodedFrames(const std::string& flc, const std::vector<Picture>& expected) {
  ASSERT_FALSE(expected.empty());
  const int width = expected[0].width;
  const int height = expected[0].height;
  const std::vector<Picture> pillow = decodeWithPillow(flc, width, height);
  ASSERT_EQ(pillow.size(), expected.size() - 1) << "Pillow frame count";
  for (std::size_t i = 0; i < pillow.size(); ++i)
    EXPECT_TRUE(pillow[i] == expected[i]) << "Pillow frame " << i;
  if (width % 2 != 0) return;
  const std::vector<Picture> ffmpeg = decodeWithFfmpeg(flc, width, height);
  ASSERT_EQ(ffmpeg.size(), expected.size()) << "ffmpeg frame count";
  for (std::size_t i = 0; i < ffmpeg.size(); ++i)
    EXPECT_TRUE(ffmpeg[i] == expected[i]) << "ffmpeg frame " << i;
}

// The animation's palette as stored in its first frame's COLOR_256 chunk.
inline std::vector<Rgb> flcPalette(const std::string& flc) {
  constexpr std::size_t kPaletteAt = 154;
  const Bytes data = readBytes(flc);
  std::vector<Rgb> palette(256);
  for (std::size_t i = 0; i < 256; ++i)
    palette[i] = {data[kPaletteAt + 3 * i], data[kPaletteAt + 3 * i + 1],
                  data[kPaletteAt + 3 * i + 2]};
  return palette;
}

// The frame sampler's generator: which frames of a forward sequence of n
// the sampling pass loads at `percent`.
inline std::vector<int> sampledFrames(int count, int percent, bool ping) {
  std::uint32_t state = 1;
  auto draw = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<int>(static_cast<double>((state >> 16) & 0x7FFF) / 32767.0 * 100.0);
  };
  std::vector<int> loaded;
  int visits = count + (ping && count > 2 ? count - 2 : 0) + 1;
  for (int visit = 0; visit < visits; ++visit) {
    const int p = draw();
    const bool forward = visit < count;
    if (forward && (loaded.empty() || p <= percent)) loaded.push_back(visit);
  }
  return loaded;
}

// The palette entry nearest to the centre of the 5-bit cell of a colour,
// the lower index on ties: how a palette file's frames are remapped.
inline int nearestEntry(const std::vector<Rgb>& palette, Rgb colour) {
  const int cr = (colour.r >> 3) * 8 + 4, cg = (colour.g >> 3) * 8 + 4,
            cb = (colour.b >> 3) * 8 + 4;
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < 256; ++i) {
    const Rgb& e = palette[static_cast<std::size_t>(i)];
    const long d =
        long(e.r - cr) * (e.r - cr) + long(e.g - cg) * (e.g - cg) + long(e.b - cb) * (e.b - cb);
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// The console's 8 x 16 font, the glyphs framlet's overlays are drawn with.
inline const std::array<std::uint8_t, 4096>& consoleFont() {
  static std::array<std::uint8_t, 4096> font = [] {
    std::array<std::uint8_t, 4096> glyphs{};
    std::FILE* pipe = ::popen("gzip -dc /usr/share/consolefonts/default8x16.psf.gz", "r");
    std::uint8_t header[4] = {};
    if (pipe && std::fread(header, 1, 4, pipe) == 4) {
      if (std::fread(glyphs.data(), 1, glyphs.size(), pipe) != glyphs.size()) glyphs.fill(0);
    }
    if (pipe) ::pclose(pipe);
    return glyphs;
  }();
  return font;
}

// Text as an overlay draws it, every dot in `colour`, cut at the edges.
inline void drawText(Picture& picture, int x, int y, const std::string& text, bool doubled,
                     Rgb colour) {
  const auto& font = consoleFont();
  auto plot = [&](int px, int py) {
    if (px >= 0 && py >= 0 && px < picture.width && py < picture.height)
      picture.at(px, py) = colour;
  };
  int pen = x;
  for (unsigned char ch : text) {
    if (ch == '\n') continue;
    auto bit = [&](int r, int c) {
      return (font[ch * 16u + static_cast<unsigned>(r)] & (0x80 >> c)) != 0;
    };
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 8; ++c) {
        if (!bit(r, c)) continue;
        if (!doubled) {
          plot(pen + c, y + r);
          continue;
        }
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) plot(pen + 2 * c + dx, y + 2 * r + dy);
      }
    }
    if (doubled) {
      for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 7; ++c) {
          if (bit(r, c) && bit(r + 1, c + 1)) {
            plot(pen + 2 * c + 2, y + 2 * r + 1);
            plot(pen + 2 * c + 1, y + 2 * r + 2);
          }
          if (bit(r, c + 1) && bit(r + 1, c)) {
            plot(pen + 2 * c + 1, y + 2 * r + 1);
            plot(pen + 2 * c + 2, y + 2 * r + 2);
          }
        }
      }
    }
    pen += doubled ? 16 : 8;
  }
}

}  // namespace flc_fixture

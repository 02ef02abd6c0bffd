// The scans must leave the moment tables exactly as adding one pixel at a
// time does: the integer tables are order-free, but the squares are a float
// rounded at every addition, so any change in which values reach a cell, or
// in their order, shows in its bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framlet/imaging/quantizer.h"
#include "framlet/imaging/tga_reader.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The plain scan: one pixel at a time, the square summed in integers and
// converted to float, then added to the cell.
void addPixel(flc::MomentTables& m, int r, int g, int b) {
  const int cell = flc::CellIndex(r, g, b);
  m.weight[cell] += 1;
  m.red[cell] += r;
  m.green[cell] += g;
  m.blue[cell] += b;
  m.squares[cell] += static_cast<float>(r * r + g * g + b * b);
}

void referenceRGBScan(flc::MomentTables& m, const Bytes& pixels, std::size_t stride) {
  for (std::size_t i = 0; i + stride <= pixels.size(); i += stride)
    addPixel(m, pixels[i], pixels[i + 1], pixels[i + 2]);
}

void referencePalettedScan(flc::MomentTables& m, const Bytes& pixels, const Bytes& palette) {
  for (const std::uint8_t index : pixels)
    addPixel(m, palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]);
}

template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

void expectSameTables(const flc::MomentTables& got, const flc::MomentTables& want,
                      const std::string& what) {
  EXPECT_TRUE(sameBits(got.weight, want.weight)) << what << ": weights";
  EXPECT_TRUE(sameBits(got.red, want.red)) << what << ": red sums";
  EXPECT_TRUE(sameBits(got.green, want.green)) << what << ": green sums";
  EXPECT_TRUE(sameBits(got.blue, want.blue)) << what << ": blue sums";
  EXPECT_TRUE(sameBits(got.squares, want.squares)) << what << ": squares";
}

struct Frame {
  std::string name;
  Bytes pixels;  // 3 bytes a pixel
  int width, height;
};

Bytes loadPhotograph(const char* name) {
  std::ifstream in(std::string(SUITE_SOURCE_DIR) + "/data/" + name, std::ios::binary);
  const Bytes file{std::istreambuf_iterator<char>(in), {}};
  flc::ImageInfo info;
  Bytes pixels(3 * 320 * 200), palette(flc::kPaletteBytes);
  if (flc::LoadTGA(file, pixels.data(), info, palette.data(), pixels.size()) != flc::TgaResult::kOk)
    return {};
  return pixels;
}

std::uint32_t nextSeed(std::uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

// Synthetic frames for what photographs rarely hold: a run of one bright
// colour long enough to carry its cell's float sum past 2^24 inside the run,
// noise where the cell changes at nearly every pixel next to smooth stretches
// (so both ways of scanning meet in one frame), and runs that stop at the
// frame's last pixel at sizes that are no multiple of anything.
std::vector<Frame> syntheticFrames() {
  std::vector<Frame> frames;
  auto add = [&](std::string name, int width, int height, auto colour) {
    Frame f{std::move(name), {}, width, height};
    for (int i = 0; i < width * height; ++i) {
      const auto [r, g, b] = colour(i);
      f.pixels.insert(f.pixels.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                       static_cast<std::uint8_t>(b)});
    }
    frames.push_back(std::move(f));
  };
  struct Rgb {
    int r, g, b;
  };
  add("one bright run", 600, 7, [](int) { return Rgb{255, 250, 249}; });
  add("bright runs in one cell with changing values", 1000, 3, [](int i) {
    return Rgb{248 + i % 8, 255 - i % 5, 250 + i % 3};
  });
  std::uint32_t seed = 7;
  add("noise then smooth, by turns", 4099, 3, [&](int i) {
    const int v = static_cast<int>(nextSeed(seed) >> 24);
    if ((i / 1500) % 2 == 0) return Rgb{v, v ^ 0x55, 255 - v};
    return Rgb{i / 64 % 256, 128, 200};
  });
  add("short runs", 13, 11, [](int i) { return Rgb{i / 3 * 8 % 256, 0, i / 5 * 8 % 256}; });
  add("one pixel", 1, 1, [](int) { return Rgb{17, 34, 51}; });
  return frames;
}

TEST(ScanIdentity, RGBScansMatchOnePixelAtATime) {
  std::vector<Frame> frames = syntheticFrames();
  for (const char* name : {"photo1.tga", "photo2.tga"}) {
    Bytes photo = loadPhotograph(name);
    ASSERT_EQ(photo.size(), 3u * 320 * 200) << name;
    frames.push_back({name, std::move(photo), 320, 200});
  }
  // Every frame several times into the same tables, so the later scans add
  // to sums already past 2^24, where each float addition rounds.
  flc::ColourState scanned, scanned32;
  flc::MomentTables want;
  for (int pass = 0; pass < 6; ++pass)
    for (const Frame& f : frames) {
      Bytes padded;  // the 32-bit layout with a changing fourth byte
      for (std::size_t i = 0; i < f.pixels.size(); i += 3)
        padded.insert(padded.end(), {f.pixels[i], f.pixels[i + 1], f.pixels[i + 2],
                                     static_cast<std::uint8_t>(i * 7)});
      flc::ScanRGBImage(scanned, f.pixels.data(), f.width, f.height, 24);
      flc::ScanRGBImage(scanned32, padded.data(), f.width, f.height, 32);
      referenceRGBScan(want, f.pixels, 3);
      expectSameTables(scanned.moments, want, f.name + ", pass " + std::to_string(pass));
      expectSameTables(scanned32.moments, want, f.name + ", 32-bit, pass " + std::to_string(pass));
    }
}

TEST(ScanIdentity, PalettedScansMatchOnePixelAtATime) {
  // Neighbouring entries share cells with different values, so runs of one
  // cell mix entries; index runs and noise alternate.
  Bytes palette(flc::kPaletteBytes);
  for (int k = 0; k < flc::kPaletteEntries; ++k) {
    palette[3 * k] = static_cast<std::uint8_t>(255 - k / 4);
    palette[3 * k + 1] = static_cast<std::uint8_t>(k % 2 == 0 ? 250 : 7);
    palette[3 * k + 2] = static_cast<std::uint8_t>(k);
  }
  std::uint32_t seed = 11;
  Bytes pixels(5003 * 2);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = (i / 2000) % 2 == 0 ? static_cast<std::uint8_t>(i / 40 * 2)
                                    : static_cast<std::uint8_t>(nextSeed(seed) >> 24);
  flc::ColourState scanned;
  flc::MomentTables want;
  for (int pass = 0; pass < 40; ++pass) {
    flc::ScanPalettedImage(scanned, pixels.data(), 5003, 2, palette.data());
    referencePalettedScan(want, pixels, palette);
  }
  expectSameTables(scanned.moments, want, "paletted");
}

}  // namespace

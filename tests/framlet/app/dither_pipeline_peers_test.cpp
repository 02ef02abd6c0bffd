// Dithered runs decoded by ffmpeg and Pillow hold exactly the frames the
// dithering meant: with a palette file the palette is known, so the
// expected frames are the dither's own indices shown in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framlet/imaging/dither.h"
#include "framlet/imaging/nearest_colour_map.h"
#include "tests/e2e/flc_fixture.h"

namespace {

using namespace flc_fixture;

// A 6 x 6 x 6 cube and 40 greys: every entry distinct.
std::vector<flc::Rgb> cubePalette() {
  // The cube gives 6 * 6 * 6 = 216 entries and the greys 40 more, 256 in all: as many as a
  // one-byte index can name.
  std::vector<flc::Rgb> palette;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        palette.push_back({static_cast<std::uint8_t>(51 * r), static_cast<std::uint8_t>(51 * g),
                           static_cast<std::uint8_t>(51 * b)});
  for (int k = 0; k < 40; ++k) {
    // Runs from 3 to 3 + 6 * 39 = 237, so the cast to a byte loses nothing.
    const auto v = static_cast<std::uint8_t>(3 + 6 * k);
    palette.push_back({v, v, v});
  }
  return palette;
}

// Ramps the cube bands on, and a patch that changes from frame to frame.
Picture sourceFrame(int width, int height, int k) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The 12 x 12 patch moves 8 columns a frame, so neighbouring frames overlap by 4 columns. At
      // k = 2 it covers columns 16 to 27, still inside the 48 the test uses.
      const bool patch = x >= 8 * k && x < 8 * k + 12 && y >= 4 && y < 16;
      picture.at(x, y) = {static_cast<std::uint8_t>(x * 255 / width),
                          static_cast<std::uint8_t>(patch ? 200 : y * 255 / height),
                          static_cast<std::uint8_t>((x + 2 * y) % 256)};
    }
  return picture;
}

// Calls the dither directly and looks each index up in the map's entries. The test thus checks
// that the program dithers, encodes and stores the frames as this call does, not how good the
// dither looks.
Picture meant(const Picture& source, const flc::NearestColourMap& map, flc::DitherKind kind) {
  std::vector<std::uint8_t> rgb;
  // Packed as three bytes a pixel with no gap between pixels, the layout handed to the dither.
  for (const Rgb& c : source.pixels) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  std::vector<std::uint8_t> indices(source.pixels.size());
  flc::DitherRGBImage(map, flc::MakeDitherPlan(map, kind), rgb.data(), source.width, source.height,
                      indices.data());
  Picture out(source.width, source.height);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const flc::Rgb& e = map.entries[indices[i]];
    out.pixels[i] = {e.red, e.green, e.blue};
  }
  return out;
}

TEST(DitherPipelinePeers, DecodedFramesAreTheDithersOwn) {
  TempDir dir;
  const int w = 48, h = 32;
  const std::vector<flc::Rgb> palette = cubePalette();
  Bytes file;
  // Three raw bytes an entry, 768 in all, in the same order as the entries the map is built from.
  for (const flc::Rgb& e : palette) file.insert(file.end(), {e.red, e.green, e.blue});
  writeBytes(dir.file("cube.pal"), file);
  std::vector<Picture> frames;
  for (int k = 0; k < 3; ++k) {
    frames.push_back(sourceFrame(w, h, k));
    // One-digit names keep sorted order and frame order the same when "f?.tga" is expanded.
    writeTga24(dir.file("f" + std::to_string(k) + ".tga"), frames.back());
  }
  flc::NearestColourMap map;
  flc::BuildNearestColourMap(map, palette.data(), static_cast<int>(palette.size()));
  // "--best" is paired with kNone: its frames must equal a plain mapping without any dithering.
  const struct {
    const char* option;
    flc::DitherKind kind;
  } cases[] = {{"--dither=ordered", flc::DitherKind::kOrdered},
               {"--dither=fs", flc::DitherKind::kFloydSteinberg},
               {"--best", flc::DitherKind::kNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const auto result =
        runProgram(framlet(), {"-q", c.option, "-p", "cube", "-o", "d", "f?.tga"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<Picture> expected;
    for (const Picture& frame : frames) expected.push_back(meant(frame, map, c.kind));
    // A FLC ends with a ring frame that leads back to the first, so three sources decode to four
    // pictures.
    expected.push_back(expected[0]);
    expectDecodedFrames(dir.file("d.flc"), expected);
  }
}

}  // namespace

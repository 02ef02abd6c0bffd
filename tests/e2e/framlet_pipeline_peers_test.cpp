// Whole-program builds on real inputs, each FLC decoded by ffmpeg and by
// Pillow and compared pixel for pixel with the frames framlet meant to write.
// The expected frames come from small models here, not from framlet's code:
// the TGA scenes use colours that each sit alone in a 5-bit cell, so the
// quantized palette holds them exactly and every frame must come back as
// drawn; a palette file is modelled by its nearest-entry rule; overlays by
// the console font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/flc_fixture.h"

namespace {

using namespace flc_fixture;

// Multiples of 8, each in a cell of its own; white is the one brightest, so
// overlays are drawn in it.
const std::vector<Rgb> kScene = {
    {8, 16, 24},  {200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {128, 128, 128}, {248, 248, 248},
    {96, 0, 160}, {240, 200, 0}, {0, 120, 120}, {64, 32, 16},  {176, 88, 232},  {16, 224, 104},
};

// Frame k of a moving pattern; every frame holds every scene colour, so any
// sample of the frames sees them all.
Picture sceneFrame(int width, int height, int k) {
  Picture picture(width, height);
  const int n = static_cast<int>(kScene.size());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.at(x, y) = kScene[static_cast<std::size_t>((x / 2 + y / 3 + k * 5) % n)];
  return picture;
}

std::vector<std::string> writeSceneTgas(const TempDir& dir, int count, int width, int height) {
  std::vector<std::string> names;
  for (int k = 0; k < count; ++k) {
    names.push_back("f" + std::to_string(k) + ".tga");
    writeTga24(dir.file(names.back()), sceneFrame(width, height, k), k % 2 == 1);
  }
  return names;
}

TEST(FramletPeers, ValdorFramesAreSampledQuantizedAndDecodeAsDrawn) {
  TempDir dir;
  writeSceneTgas(dir, 3, 320, 200);
  const auto result = runProgram(framlet(), {"-o", "anim", "f*.tga"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The sampling pass loads what the generator picks; then every frame and the ring.
  const std::string scan = "Scanning colors...\n";
  std::string expected = "Sampling 10% of images (random)...\n";
  for (int k : sampledFrames(3, 10, false))
    expected += "Loading ./f" + std::to_string(k) + ".tga...320x200x24\n" + scan;
  expected += "Quantizing to 256 colors...\n";
  for (int k : {0, 1, 2, 0})
    expected += "Loading ./f" + std::to_string(k) + ".tga...320x200x24\nRemapping colors...\n";
  expected += "Done!\n";
  EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
  expectDecodedFrames(dir.file("anim.flc"), {sceneFrame(320, 200, 0), sceneFrame(320, 200, 1),
                                             sceneFrame(320, 200, 2), sceneFrame(320, 200, 0)});
}

TEST(FramletPeers, PingPongWithDelayAndFullSampling) {
  TempDir dir;
  writeSceneTgas(dir, 4, 40, 24);
  const auto result = runProgram(
      framlet(), {"-q", "-i", "-z100", "-d100", "-o", "pp", "f0.tga", "f1.tga", "f2.tga", "f3.tga"},
      dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "");
  const Bytes flc = readBytes(dir.file("pp.flc"));
  EXPECT_EQ(get16(flc, 6), 6u);     // frames: 2n - 2
  EXPECT_EQ(get32(flc, 16), 100u);  // speed
  std::vector<Picture> expected;
  for (int k : {0, 1, 2, 3, 2, 1, 0}) expected.push_back(sceneFrame(40, 24, k));
  expectDecodedFrames(dir.file("pp.flc"), expected);
}

TEST(FramletPeers, FullSamplingLoadsEveryForwardFrameOnce) {
  TempDir dir;
  writeSceneTgas(dir, 3, 40, 24);
  const auto result = runProgram(framlet(), {"-i", "-z100", "-o", "pp", "f*.tga"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::string expected = "Sampling 100% of images...\n";
  for (int k : {0, 1, 2})
    expected += "Loading ./f" + std::to_string(k) + ".tga...40x24x24\nScanning colors...\n";
  expected += "Quantizing to 256 colors...\n";
  for (int k : {0, 1, 2, 1, 0})
    expected += "Loading ./f" + std::to_string(k) + ".tga...40x24x24\nRemapping colors...\n";
  EXPECT_NE(result.out.find(expected + "Done!\n"), std::string::npos) << result.out;
}

// 256 distinct colours, so the GIF tools keep a table of exactly 256 entries.
Picture gifScene(int width, int height, int k) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int i = (x + y * width + k * 37) % 256;
      picture.at(x, y) = {static_cast<std::uint8_t>((i % 16) * 16 + 8),
                          static_cast<std::uint8_t>((i / 16) * 16 + 4),
                          static_cast<std::uint8_t>((i * 37) % 256)};
    }
  }
  return picture;
}

// Frames 0 and 1 from ImageMagick, frame 2 from gifsicle given frame 0's table.
std::vector<Picture> writeToolGifs(const TempDir& dir, int width, int height) {
  std::vector<Picture> frames;
  for (int k = 0; k < 3; ++k) {
    frames.push_back(gifScene(width, height, k));
    writePpm(dir.file("s" + std::to_string(k) + ".ppm"), frames.back());
  }
  for (int k = 0; k < 2; ++k)
    tool({"/usr/bin/convert", "s" + std::to_string(k) + ".ppm", "g" + std::to_string(k) + ".gif"},
         dir.path());
  tool({"/usr/bin/convert", "s2.ppm", "raw2.gif"}, dir.path());
  tool({"/usr/bin/gifsicle", "--use-colormap=g0.gif", "raw2.gif", "-o", "g2.gif"}, dir.path());
  return frames;
}

TEST(FramletPeers, ToolGifsShareTheFirstPaletteInOnePass) {
  TempDir dir;
  const auto frames = writeToolGifs(dir, 32, 16);
  const auto result =
      runProgram(framlet(), {"-o", "anim", "-s", "saved", "g0", "g1", "g2"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.find("Sampling"), std::string::npos);
  EXPECT_EQ(result.out.find("Remapping"), std::string::npos);
  expectDecodedFrames(dir.file("anim.flc"), {frames[0], frames[1], frames[2], frames[0]});
  // -s saves the animation's palette: frame 0's table.
  const Bytes saved = readBytes(dir.file("saved.pal"));
  ASSERT_EQ(saved.size(), 768u);
  const auto table = gifGlobalTable(dir.file("g0.gif"));
  for (std::size_t i = 0; i < 256; ++i)
    EXPECT_EQ((Rgb{saved[3 * i], saved[3 * i + 1], saved[3 * i + 2]}), table[i]);
  // Quantized instead: each of the 256 colours sits in a cell of its own, so
  // the quantizer gives each its own entry and the frames still come back as drawn.
  const auto quantized =
      runProgram(framlet(), {"-q", "-k", "-o", "quant", "g0", "g1", "g2"}, dir.path());
  ASSERT_EQ(quantized.exitCode, 0) << quantized.err;
  expectDecodedFrames(dir.file("quant.flc"), {frames[0], frames[1], frames[2], frames[0]});
}

// Without -k a frame whose table differs from the first frame's keeps its
// indices and is shown in the first frame's colours.
TEST(FramletPeers, AFrameWithAnotherPaletteKeepsItsIndicesInTheFirstFramesColours) {
  TempDir dir;
  constexpr int kWidth = 8;
  constexpr int kHeight = 4;
  std::vector<Rgb> first(256);
  std::vector<Rgb> other(256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    first[static_cast<std::size_t>(i)] = {v, static_cast<std::uint8_t>(255 - v), 64};
    other[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(255 - v), v, 200};
  }
  Bytes a;
  Bytes b;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    a.push_back(static_cast<std::uint8_t>(i * 5));
    b.push_back(static_cast<std::uint8_t>(i * 7 + 3));
  }
  writeBytes(dir.file("a.gif"), makeGif(kWidth, kHeight, first, 8, a));
  writeBytes(dir.file("b.gif"), makeGif(kWidth, kHeight, other, 8, b));
  const auto result = runProgram(framlet(), {"-q", "-o", "anim", "a", "b"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto shown = [&](const Bytes& indices) {
    Picture picture(kWidth, kHeight);
    for (std::size_t i = 0; i < indices.size(); ++i) picture.pixels[i] = first[indices[i]];
    return picture;
  };
  expectDecodedFrames(dir.file("anim.flc"), {shown(a), shown(b), shown(a)});
}

// Television-safe palettes change colours, never indices: each TV frame is
// the plain run's frame with every index shown in the TV palette.
TEST(FramletPeers, NtscAndPalChangeOnlyThePalette) {
  TempDir dir;
  const auto frames = writeToolGifs(dir, 32, 16);
  ASSERT_EQ(runProgram(framlet(), {"-q", "-o", "plain", "g0", "g1", "g2"}, dir.path()).exitCode, 0);
  const auto plainPalette = flcPalette(dir.file("plain.flc"));
  for (const char* type : {"1", "2"}) {
    const std::string name = std::string("tv") + type;
    const auto result = runProgram(
        framlet(), {"-q", std::string("-v") + type, "-o", name, "g0", "g1", "g2"}, dir.path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto tvPalette = flcPalette(dir.file(name + ".flc"));
    EXPECT_NE(tvPalette, plainPalette) << "saturated entries are hot on " << name;
    std::vector<Picture> expected;
    for (int k : {0, 1, 2, 0}) {
      Picture picture = frames[static_cast<std::size_t>(k)];
      for (Rgb& pixel : picture.pixels) {
        std::size_t index = 0;
        while (plainPalette[index] != pixel) ++index;
        pixel = tvPalette[index];
      }
      expected.push_back(picture);
    }
    expectDecodedFrames(dir.file(name + ".flc"), expected);
  }
}

TEST(FramletPeers, PaletteFileRemapsEveryFrameToItsNearestEntries) {
  TempDir dir;
  std::vector<Rgb> palette(256);
  Bytes file;
  std::uint32_t seed = 7;
  for (std::size_t i = 0; i < 256; ++i) {
    seed = seed * 1664525u + 1013904223u;
    palette[i] = {static_cast<std::uint8_t>(seed >> 24), static_cast<std::uint8_t>(seed >> 16),
                  static_cast<std::uint8_t>(seed >> 8)};
    file.insert(file.end(), {palette[i].r, palette[i].g, palette[i].b});
  }
  writeBytes(dir.file("fixed.pal"), file);
  std::vector<Picture> sources;
  for (int k = 0; k < 3; ++k) {
    Picture picture(24, 12);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 24; ++x)
        picture.at(x, y) = {static_cast<std::uint8_t>(x * 10 + k * 3),
                            static_cast<std::uint8_t>(y * 20), static_cast<std::uint8_t>(k * 90)};
    writeTga24(dir.file("p" + std::to_string(k) + ".tga"), picture);
    sources.push_back(picture);
  }
  const auto result = runProgram(
      framlet(), {"-p", "fixed", "-o", "anim", "p0.tga", "p1.tga", "p2.tga"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // One pass: no sampling, no quantizing.
  EXPECT_NE(result.out.find("Generating inverse palette from fixed.pal...\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Sampling"), std::string::npos);
  EXPECT_EQ(result.out.find("Quantizing"), std::string::npos);
  std::vector<Picture> expected;
  for (int k : {0, 1, 2, 0}) {
    Picture picture = sources[static_cast<std::size_t>(k)];
    for (Rgb& pixel : picture.pixels)
      pixel = palette[static_cast<std::size_t>(nearestEntry(palette, pixel))];
    expected.push_back(picture);
  }
  expectDecodedFrames(dir.file("anim.flc"), expected);
}

// A running time stamp and a doubled label; the ring frame is frame index 0.
TEST(FramletPeers, TextItemsAreStampedInTheBrightestColour) {
  TempDir dir;
  writeSceneTgas(dir, 3, 96, 40);
  const auto result = runProgram(framlet(),
                                 {"-q", "-z100", "-o", "anim", "-t", "2,1,'t=%4.1f',NORMAL,1.0,0.5",
                                  "-t", "40,6,'A/',DOUBLE", "f*.tga"},
                                 dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const Rgb white = {248, 248, 248};
  std::vector<Picture> expected;
  for (int k : {0, 1, 2, 0}) {
    Picture picture = sceneFrame(96, 40, k);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "t=%4.1f", 1.0 + 0.5 * k);
    drawText(picture, 2, 1, stamp, false, white);
    drawText(picture, 40, 6, "A/", true, white);
    expected.push_back(picture);
  }
  expectDecodedFrames(dir.file("anim.flc"), expected);
}

// NTSC's reduction turns yellow (255, 255, 0), the brightest entry as loaded,
// into (224, 224, 43), below the grey (165, 165, 165) it leaves alone: the
// text must be in the grey on every frame, the first one included.
TEST(FramletPeers, TextKeepsOneColourWhenTheTVReductionChangesTheBrightestEntry) {
  TempDir dir;
  std::vector<Rgb> table(256, Rgb{0, 0, 0});
  table[1] = {255, 255, 0};
  table[2] = {165, 165, 165};
  for (const char* name : {"a.gif", "b.gif"})
    writeBytes(dir.file(name), makeGif(24, 16, table, 8, Bytes(24 * 16, 0)));
  const auto result = runProgram(
      framlet(), {"-q", "-v1", "-o", "anim", "-t", "2,2,'\xDB',NORMAL", "a", "b"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const auto palette = flcPalette(dir.file("anim.flc"));
  ASSERT_EQ(palette[2], table[2]);
  ASSERT_NE(palette[1], table[1]);
  Picture picture(24, 16);
  for (Rgb& pixel : picture.pixels) pixel = table[0];
  drawText(picture, 2, 2, "\xDB", false, table[2]);
  expectDecodedFrames(dir.file("anim.flc"), {picture, picture, picture});
}

// Pixels whose colour is within the thresholds show the background: -r
// bounds red, -g green, -b blue.  (32, 0, 0) passes -r40; (0, 0, 32) does not.
TEST(FramletPeers, BackgroundShowsThroughDarkPixelsWithinEachChannelsThreshold) {
  TempDir dir;
  const Rgb black = {0, 0, 0}, darkRed = {32, 0, 0}, darkBlue = {0, 0, 32};
  std::vector<Picture> sources;
  for (int k = 0; k < 2; ++k) {
    Picture picture = sceneFrame(30, 20, k);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 30; ++x) {
        const int band = (x + k * 4) / 5 % 6;
        if (band == 1) picture.at(x, y) = black;
        if (band == 3) picture.at(x, y) = darkRed;
        if (band == 5) picture.at(x, y) = darkBlue;
      }
    }
    writeTga24(dir.file("f" + std::to_string(k) + ".tga"), picture);
    sources.push_back(picture);
  }
  // Smaller than the frames: only the overlap is composed.
  Picture background(24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x)
      background.at(x, y) = (x + y) % 2 ? Rgb{232, 104, 56} : Rgb{56, 232, 184};
  writeTga24(dir.file("back.tga"), background);
  const std::string script = "[BACKGROUND]\nFILE=back.tga\n";
  writeBytes(dir.file("job.txt"), Bytes(script.begin(), script.end()));
  const auto result = runProgram(
      framlet(), {"-@job.txt", "-r40", "-z100", "-o", "anim", "f0.tga", "f1.tga"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Scanning background colors...\nQuantizing to 256 colors...\nRemapping "
                            "background colors...\n"),
            std::string::npos)
      << result.out;
  std::vector<Picture> expected;
  for (int k : {0, 1, 0}) {
    Picture picture = sources[static_cast<std::size_t>(k)];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 24; ++x)
        if (picture.at(x, y) == black || picture.at(x, y) == darkRed)
          picture.at(x, y) = background.at(x, y);
    expected.push_back(picture);
  }
  expectDecodedFrames(dir.file("anim.flc"), expected);
}

// Odd width: each line's last pixel travels in its own word.  Pillow only.
TEST(FramletPeers, OddWidthFramesWithChangesInTheLastColumn) {
  TempDir dir;
  std::vector<Picture> sources;
  for (int k = 0; k < 3; ++k) {
    Picture picture = sceneFrame(33, 10, 0);
    for (int y = 0; y < 10; ++y) picture.at(32, y) = kScene[static_cast<std::size_t>((y + k) % 5)];
    if (k == 2) picture.at(5, 7) = kScene[11];
    writeTga24(dir.file("o" + std::to_string(k) + ".tga"), picture);
    sources.push_back(picture);
  }
  const auto result = runProgram(framlet(), {"-q", "-z100", "-o", "odd", "o*.tga"}, dir.path());
  ASSERT_EQ(result.exitCode, 0) << result.err;
  expectDecodedFrames(dir.file("odd.flc"), {sources[0], sources[1], sources[2], sources[0]});
}

}  // namespace

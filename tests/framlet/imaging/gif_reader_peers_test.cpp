// GIFs written by ImageMagick, gifsicle, Pillow, ffmpeg and giflib decode
// to exactly the pixels those tools decode themselves, and their flattest
// pictures are believed for the size their header declares.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framlet/imaging/gif_reader.h"
#include "framlet/imaging/memory_budget.h"
#include "tests/framlet/imaging/peer_tools.h"

namespace {

using peers::Bytes;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

constexpr int kWidth = 61;
constexpr int kHeight = 37;

struct Decoded {
  int width = 0, height = 0, colours = 0;
  Bytes indices;
  Bytes rgb;
};

Decoded decode(const std::string& path) {
  Decoded out;
  const Bytes bytes = readBytes(path);
  flc::ImageInfo info;
  EXPECT_EQ(flc::GetGIFInfo(bytes, info), flc::GifResult::kOk) << path;
  out.width = info.width;
  out.height = info.height;
  out.colours = info.depth;
  out.indices.assign(static_cast<std::size_t>(out.width) * out.height, 0);
  std::uint8_t palette[768] = {};
  EXPECT_EQ(flc::LoadGIF(bytes, out.indices.data(), info, palette, out.indices.size()),
            flc::GifResult::kOk)
      << path;
  for (const std::uint8_t index : out.indices)
    out.rgb.insert(out.rgb.end(), palette + 3 * index, palette + 3 * index + 3);
  return out;
}

// Descriptor of the first image of a tool's file with no extensions before it.
std::size_t firstDescriptor(const Bytes& gif) {
  std::size_t at = 13 + ((gif[10] & 0x80) ? 3 * (2 << (gif[10] & 7)) : 0);
  while (gif[at] == 0x21) {  // extensions
    at += 2;
    while (gif[at] != 0) at += gif[at] + 1;
    ++at;
  }
  return at;
}

struct PeerGif {
  const char* name;
  std::string tool;
  std::vector<std::string> args;
  bool interlaced;
};

class GifPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    peers::writePpm(dir.file("source.ppm"), kWidth, kHeight, peers::sourcePicture(kWidth, kHeight));
  }
  TempDir dir;
};

TEST_F(GifPeers, ToolFilesDecodeLikeTheToolsDecodeThem) {
  const std::string pillowSave =
      "im = Image.open(sys.argv[1]).quantize(256)\n"
      "if sys.argv[3] == '1':\n"
      "    im.save(sys.argv[2], interlace=True, comment=b'made by Pillow', duration=40, "
      "optimize=False)\n"
      "else:\n"  // two images, the second with a local table: only the first is read
      "    im.save(sys.argv[2], save_all=True, append_images=[im.rotate(180).quantize(64)],\n"
      "            interlace=False, comment=b'made by Pillow', duration=40, optimize=False)\n";
  const std::vector<PeerGif> files = {
      {"magick.gif", "convert", {"source.ppm", "-colors", "256", "magick.gif"}, false},
      {"magick-interlaced.gif",
       "convert",
       {"source.ppm", "-colors", "100", "-interlace", "GIF", "magick-interlaced.gif"},
       true},
      {"gifsicle.gif",
       "gifsicle",
       {"--comment", "a comment", "--delay", "7", "magick.gif", "-o", "gifsicle.gif"},
       false},
      {"gifsicle-interlaced.gif",
       "gifsicle",
       {"--interlace", "--colors", "17", "magick.gif", "-o", "gifsicle-interlaced.gif"},
       true},
      {"pillow.gif",
       peers::kPython,
       {"-c", "import sys; from PIL import Image\n" + pillowSave, "source.ppm", "pillow.gif", "0"},
       false},
      {"pillow-interlaced.gif",
       peers::kPython,
       {"-c", "import sys; from PIL import Image\n" + pillowSave, "source.ppm",
        "pillow-interlaced.gif", "1"},
       true},
      {"ffmpeg.gif", "ffmpeg", {"-v", "error", "-i", "source.ppm", "ffmpeg.gif"}, false},
      // giflib's own encoder, which writes GIF87a; it reads raw R, G, B only,
      // and -c gives the bits of its table: 8 for 256 colours.
      {"giflib.gif",
       "/bin/sh",
       {"-c", "convert source.ppm -depth 8 rgb:source.rgb && gif2rgb -c 8 -s " +
                  std::to_string(kWidth) + " " + std::to_string(kHeight) +
                  " -1 source.rgb > giflib.gif"},
       false},
  };
  for (const PeerGif& file : files) {
    peers::run(file.tool, file.args, dir.path());
    const std::string path = dir.file(file.name);
    const Bytes bytes = readBytes(path);
    ASSERT_FALSE(bytes.empty()) << file.name;
    EXPECT_EQ((bytes[firstDescriptor(bytes) + 9] & 0x40) != 0, file.interlaced)
        << file.name << " is not what was asked";
    const Decoded ours = decode(path);
    EXPECT_EQ(ours.width, kWidth) << file.name;
    EXPECT_EQ(ours.height, kHeight) << file.name;
    EXPECT_EQ(ours.rgb, peers::pillowRgb(dir.path(), path)) << file.name << " against Pillow";
    const Bytes magick = peers::asBytes(peers::run(
        "convert", {file.name + std::string("[0]"), "-depth", "8", "rgb:-"}, dir.path()));
    EXPECT_EQ(ours.rgb, magick) << file.name << " against ImageMagick";
  }
}

TEST_F(GifPeers, GlobalTableMovedIntoALocalOne) {
  peers::run("convert", {"source.ppm", "-colors", "256", "global.gif"}, dir.path());
  const Bytes global = readBytes(dir.file("global.gif"));
  ASSERT_TRUE(global[10] & 0x80);
  // Same code stream, the table now behind the image descriptor.
  const std::size_t tableBytes = 3 * (2 << (global[10] & 7));
  const std::size_t descriptor = firstDescriptor(global);
  Bytes local(global.begin(), global.begin() + 13);
  local[10] &= 0x78;
  local.insert(local.end(), global.begin() + 13 + tableBytes, global.begin() + descriptor + 10);
  local.back() = static_cast<std::uint8_t>((local.back() & 0x40) | 0x80 | (global[10] & 7));
  local.insert(local.end(), global.begin() + 13, global.begin() + 13 + tableBytes);
  local.insert(local.end(), global.begin() + descriptor + 10, global.end());
  writeBytes(dir.file("local.gif"), local);
  const Decoded ours = decode(dir.file("local.gif"));
  EXPECT_EQ(ours.colours, static_cast<int>(tableBytes / 3));
  EXPECT_EQ(ours.rgb, peers::pillowRgb(dir.path(), dir.file("global.gif")));
}

TEST_F(GifPeers, InterlacedPlacementMatchesFileOrderOnALargeStream) {
  // One real code stream read both ways: with the interlace bit set, the rows
  // of the plain decoding must land in the four passes' order.
  const int width = 301, height = 257;
  peers::writePpm(dir.file("large.ppm"), width, height, peers::sourcePicture(width, height));
  peers::run("convert", {"large.ppm", "-colors", "256", "large.gif"}, dir.path());
  Bytes gif = readBytes(dir.file("large.gif"));
  const Decoded plain = decode(dir.file("large.gif"));
  gif[firstDescriptor(gif) + 9] |= 0x40;
  writeBytes(dir.file("flagged.gif"), gif);
  const Decoded interlaced = decode(dir.file("flagged.gif"));
  int streamRow = 0;
  for (const auto& [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
    for (int row = first; row < height; row += step, ++streamRow) {
      ASSERT_TRUE(std::equal(plain.indices.begin() + streamRow * width,
                             plain.indices.begin() + (streamRow + 1) * width,
                             interlaced.indices.begin() + row * width))
          << "image row " << row;
    }
  }
  EXPECT_EQ(streamRow, height);
}

// Pillow's files of many sizes and contents, each ending its code stream
// at a different point of the table's growth, the way Pillow's encoder ends
// them: every one decodes to the pixels Pillow decodes.
TEST_F(GifPeers, PillowFilesOfManySizesDecodeLikePillowDecodesThem) {
  constexpr int kFiles = 48;
  peers::pillow(
      dir.path(),
      "import random\n"
      "random.seed(7)\n"
      "palette = [v for i in range(256) for v in (i, (7 * i) % 256, (13 * i) % 256)]\n"
      "for n in range(int(sys.argv[1])):\n"
      "    w, h = random.randint(1, 90), random.randint(1, 40)\n"
      "    kind = n % 3\n"
      "    data = bytes(random.getrandbits(8) if kind == 0 else\n"
      "                 ((x * y) // 7 + x) % 256 if kind == 1 else (x // 5 + y) % 256\n"
      "                 for y in range(h) for x in range(w))\n"
      "    im = Image.frombytes('P', (w, h), data)\n"
      "    im.putpalette(palette)\n"
      "    im.save('p%d.gif' % n, optimize=False)\n"
      "    open('p%d.rgb' % n, 'wb').write(Image.open('p%d.gif' % n).convert('RGB').tobytes())\n",
      {std::to_string(kFiles)});
  for (int n = 0; n < kFiles; ++n) {
    const std::string name = "p" + std::to_string(n);
    const Decoded ours = decode(dir.file(name + ".gif"));
    EXPECT_EQ(ours.rgb, readBytes(dir.file(name + ".rgb"))) << name;
  }
}

// A header is refused when it declares far more pixels than its file could
// encode in its image data; the flattest pictures the tools write, the
// densest files there are, must still be believed.
TEST_F(GifPeers, FlatPicturesFarAboveTheAlwaysBelievedSizeAreBelieved) {
  const int width = 3000, height = 2000;
  ASSERT_GT(std::uint64_t{width} * height, flc::kAlwaysBelievedPixels);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  peers::run("convert", {"-size", size, "xc:red", "magick.gif"}, dir.path());
  peers::pillow(dir.path(),
                "Image.new('P', (int(sys.argv[1]), int(sys.argv[2])), 0).save(sys.argv[3])",
                {std::to_string(width), std::to_string(height), "pillow.gif"});
  for (const char* name : {"magick.gif", "pillow.gif"}) {
    const Bytes bytes = readBytes(dir.file(name));
    flc::ImageInfo info;
    ASSERT_EQ(flc::GetGIFInfo(bytes, info), flc::GifResult::kOk) << name;
    ASSERT_EQ(info.width, width) << name;
    ASSERT_EQ(info.height, height) << name;
    auto reader = std::make_unique<flc::ByteReader>();
    flc::AttachBytes(*reader, bytes);
    flc::GifStart start;
    std::uint8_t palette[768];
    ASSERT_EQ(flc::ReadGifStart(*reader, start, palette), flc::GifResult::kOk) << name;
    const std::uint64_t dataBytes = flc::GifImageDataBytes(*reader);
    EXPECT_TRUE(
        flc::DeclaredSizeIsBelievable(std::uint64_t{width} * height, flc::GifMostPixels(dataBytes)))
        << name << ", " << dataBytes << " bytes of image data";
  }
}

}  // namespace

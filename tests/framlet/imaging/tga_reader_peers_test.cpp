// TGAs written by ImageMagick, Pillow and ffmpeg decode to exactly the pixels
// Pillow and ffmpeg decode (ImageMagick's own TGA reading ignores the origin
// bit, so it writes here but does not judge).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framlet/imaging/tga_reader.h"
#include "tests/framlet/imaging/peer_tools.h"

namespace {

using peers::Bytes;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

constexpr int kWidth = 61;  // odd: mirror and flip keep a middle column and row
constexpr int kHeight = 37;

struct Decoded {
  int depth = 0;
  Bytes pixels;
  Bytes rgb;  // pixels through the palette for depths 1 and 8
};

Decoded decode(const std::string& path) {
  Decoded out;
  const Bytes bytes = readBytes(path);
  flc::ImageInfo info;
  EXPECT_EQ(flc::GetTGAInfo(bytes, info), flc::TgaResult::kOk) << path;
  out.depth = info.depth;
  EXPECT_EQ(info.width, kWidth) << path;
  EXPECT_EQ(info.height, kHeight) << path;
  const std::size_t pixelBytes = out.depth <= 8 ? 1 : 3;
  out.pixels.assign(pixelBytes * info.width * info.height, 0);
  std::uint8_t palette[768] = {};
  EXPECT_EQ(flc::LoadTGA(bytes, out.pixels.data(), info, palette, out.pixels.size()),
            flc::TgaResult::kOk)
      << path;
  if (pixelBytes == 3) {
    out.rgb = out.pixels;
  } else {
    for (const std::uint8_t i : out.pixels)
      out.rgb.insert(out.rgb.end(), palette + 3 * i, palette + 3 * i + 3);
  }
  return out;
}

struct PeerTga {
  const char* name;
  std::string tool;
  std::vector<std::string> args;
  int type;
  int depth;
  int descriptorBits;  // origin bits the tool was asked for
};

class TgaPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    peers::writePpm(dir.file("source.ppm"), kWidth, kHeight, peers::sourcePicture(kWidth, kHeight));
  }
  void check(const PeerTga& file, bool judgeByFfmpeg = false) {
    if (!file.tool.empty()) peers::run(file.tool, file.args, dir.path());
    const std::string path = dir.file(file.name);
    const Bytes bytes = readBytes(path);
    ASSERT_GE(bytes.size(), 18u) << file.name;
    // The tool made what was asked, so each case tests what it says.
    EXPECT_EQ(bytes[2], file.type) << file.name;
    EXPECT_EQ(bytes[16], file.depth) << file.name;
    EXPECT_EQ(bytes[17] & 0x30, file.descriptorBits) << file.name;
    const Decoded ours = decode(path);
    if (judgeByFfmpeg) {
      // ffmpeg widens 5-bit channels by repeating their top bits; ours by a
      // plain shift: the top five bits must agree and the rest be zero.
      Bytes reference = peers::ffmpegRgb(dir.path(), path);
      if (file.depth == 16) {
        for (auto& v : reference) v &= 0xF8;
      }
      EXPECT_EQ(ours.rgb, reference) << file.name << " against ffmpeg";
    } else {
      EXPECT_EQ(ours.rgb, peers::pillowRgb(dir.path(), path)) << file.name << " against Pillow";
    }
  }
  TempDir dir;
};

const std::string kPillowSave =
    "im = Image.open(sys.argv[1]).convert(sys.argv[3])\n"
    "if sys.argv[3] == 'P': im = Image.open(sys.argv[1]).quantize(200)\n"
    "im.save(sys.argv[2], compression=sys.argv[4] or None, orientation=int(sys.argv[5]))\n";

PeerTga pillowTga(const char* name, const char* mode, const char* compression, int orientation,
                  int type, int depth) {
  return {name,
          peers::kPython,
          {"-c", "import sys; from PIL import Image\n" + kPillowSave, "source.ppm", name, mode,
           compression, std::to_string(orientation)},
          type,
          depth,
          orientation > 0 ? 0x20 : 0x00};
}

TEST_F(TgaPeers, ImageMagickFiles) {
  check({"magick.tga", "convert", {"source.ppm", "magick.tga"}, 2, 24, 0x00});
  check({"magick-rle.tga",
         "convert",
         {"source.ppm", "-compress", "RLE", "magick-rle.tga"},
         10,
         24,
         0x00});
  check({"magick-top.tga",
         "convert",
         {"source.ppm", "-flip", "-define", "tga:image-origin=TopLeft", "magick-top.tga"},
         2,
         24,
         0x20});
  check({"magick-mapped.tga",
         "convert",
         {"source.ppm", "-colors", "64", "-type", "Palette", "magick-mapped.tga"},
         1,
         8,
         0x00});
  check({"magick-mapped-rle.tga",
         "convert",
         {"source.ppm", "-colors", "64", "-type", "Palette", "-compress", "RLE",
          "magick-mapped-rle.tga"},
         9,
         8,
         0x00});
}

TEST_F(TgaPeers, PillowFiles) {
  check(pillowTga("pillow.tga", "RGB", "", -1, 2, 24));
  check(pillowTga("pillow-top.tga", "RGB", "", 1, 2, 24));
  check(pillowTga("pillow-rle.tga", "RGB", "tga_rle", -1, 10, 24));
  check(pillowTga("pillow-top-rle.tga", "RGB", "tga_rle", 1, 10, 24));
  check(pillowTga("pillow-32.tga", "RGBA", "", -1, 2, 32));
  check(pillowTga("pillow-32-rle.tga", "RGBA", "tga_rle", 1, 10, 32));
  check(pillowTga("pillow-mapped.tga", "P", "", 1, 1, 8));
  check(pillowTga("pillow-mapped-rle.tga", "P", "tga_rle", -1, 9, 8));
}

// Grey pictures come without a colour map (types 3 and 11): their values are
// grey levels, so through our palette they must show Pillow's greys, not black.
TEST_F(TgaPeers, GreyFilesShowTheirGreys) {
  check(pillowTga("pillow-grey.tga", "L", "", -1, 3, 8));
  check(pillowTga("pillow-grey-rle.tga", "L", "tga_rle", 1, 11, 8));
  check({"magick-grey.tga",
         "convert",
         {"source.ppm", "-colorspace", "Gray", "-type", "Grayscale", "magick-grey.tga"},
         3,
         8,
         0x00});
  check({"magick-grey-rle.tga",
         "convert",
         {"source.ppm", "-colorspace", "Gray", "-type", "Grayscale", "-compress", "RLE",
          "magick-grey-rle.tga"},
         11,
         8,
         0x00});
  // netpbm writes to standard output; run-length encoding is its default.
  for (const auto& [name, args] : {std::pair<std::string, std::vector<std::string>>{
                                       "netpbm-grey-rle.tga", {"-mono", "source.ppm"}},
                                   {"netpbm-grey.tga", {"-mono", "-norle", "source.ppm"}}}) {
    writeBytes(dir.file(name), peers::asBytes(peers::run("pamtotga", args, dir.path())));
  }
  check({"netpbm-grey-rle.tga", "", {}, 11, 8, 0x00});
  check({"netpbm-grey.tga", "", {}, 3, 8, 0x00});
}

TEST_F(TgaPeers, OneBitFile) {
  // Pillow pads 1-bit rows to whole bytes; a width of 64 has no padding, so
  // its bits run on from row to row as the format reads them.
  peers::writePpm(dir.file("wide.ppm"), 64, kHeight, peers::sourcePicture(64, kHeight));
  peers::pillow(dir.path(), "Image.open(sys.argv[1]).convert('1').save(sys.argv[2])",
                {"wide.ppm", "bits.tga"});
  const Bytes bytes = readBytes(dir.file("bits.tga"));
  ASSERT_EQ(bytes[16], 1);
  flc::ImageInfo info;
  ASSERT_EQ(flc::GetTGAInfo(bytes, info), flc::TgaResult::kOk);
  Bytes pixels(64 * kHeight);
  std::uint8_t palette[768] = {};
  ASSERT_EQ(flc::LoadTGA(bytes, pixels.data(), info, palette, pixels.size()), flc::TgaResult::kOk);
  const Bytes reference = peers::asBytes(
      peers::run(peers::kPython,
                 {"-c",
                  "import sys; from PIL import "
                  "Image\nsys.stdout.buffer.write(Image.open(sys.argv[1]).convert('L').tobytes())",
                  "bits.tga"},
                 dir.path()));
  ASSERT_EQ(reference.size(), pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i)
    ASSERT_EQ(pixels[i] * 255, reference[i]) << "pixel " << i;
}

TEST_F(TgaPeers, EveryOriginOfOneFile) {
  peers::run(peers::kPython, pillowTga("top.tga", "RGB", "", 1, 2, 24).args, dir.path());
  Bytes file = readBytes(dir.file("top.tga"));
  for (const int bits : {0x00, 0x10, 0x20, 0x30}) {
    file[17] = static_cast<std::uint8_t>((file[17] & ~0x30) | bits);
    const std::string name = "origin-" + std::to_string(bits) + ".tga";
    writeBytes(dir.file(name), file);
    check({name.c_str(), "", {}, 2, 24, bits});
    check({name.c_str(), "", {}, 2, 24, bits}, true);
  }
}

TEST_F(TgaPeers, SixteenBitFilesFromFfmpeg) {
  check({"ff16.tga",
         "ffmpeg",
         {"-v", "error", "-i", "source.ppm", "-pix_fmt", "rgb555le", "-rle", "0", "ff16.tga"},
         2,
         16,
         0x20},
        true);
  check({"ff16-rle.tga",
         "ffmpeg",
         {"-v", "error", "-i", "source.ppm", "-pix_fmt", "rgb555le", "ff16-rle.tga"},
         10,
         16,
         0x20},
        true);
}

}  // namespace

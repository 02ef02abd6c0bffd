// valdor on photographs as people have them: PNG and JPEG from Pillow,
// ImageMagick and libjpeg's tools, at 320 × 200 and at any other size, and
// files that are no photograph at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::runProgram;
using Bytes = std::vector<std::uint8_t>;

const std::string kData = std::string(SUITE_SOURCE_DIR) + "/data/";
constexpr const char* kPython = "/usr/bin/python3";

struct ValdorPhotos : ::testing::Test {
  testing_support::TempDir dir;
  void SetUp() override {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    fs::copy(kData + "fnt", dir.file("fnt"));
    fs::copy_file(kData + "photo1.tga", dir.file("photo1.tga"));
    fs::copy_file(kData + "photo2.tga", dir.file("photo2.tga"));
    fs::copy_file(kData + "sample.gri", dir.file("grille.gri"));
  }
  testing_support::RunResult valdor(const std::vector<std::string>& args) {
    return runProgram(testing_support::programPath("valdor"), args, dir.path(), "",
                      {"LANG=C", "LC_ALL", "LC_MESSAGES"});
  }
  void shell(const std::string& command) {
    const auto r = runProgram("/bin/sh", {"-c", command}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << command << ": " << r.err;
  }
  void python(const std::string& script) {
    const auto r = runProgram(kPython, {"-c", script}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The frames prefix0.tga … of a run, as bytes.
  std::vector<Bytes> frames(const std::string& prefix, int count) {
    std::vector<Bytes> all;
    for (int k = 0; k < count; ++k)
      all.push_back(readBytes(dir.file(prefix + std::to_string(k) + ".tga")));
    return all;
  }
};

// At 320 × 200 a PNG, a JPEG or a TGA with a comment gives exactly the frames
// of a plain TGA of the same pixels: the engine, the header and every byte
// are today's.
TEST_F(ValdorPhotos, AnyFormatAt320x200GivesTheFramesOfItsTga) {
  constexpr int kFrames = 4;
  // PNGs of the sample photographs' pixels (their TGAs say top first).
  python(
      "from PIL import Image\n"
      "for n in (1, 2): Image.open(f'photo{n}.tga').save(f'photo{n}.png')\n");
  // A JPEG, and the TGA of what libjpeg's own djpeg decodes from it.
  shell(
      "convert photo1.tga ppm:- | cjpeg -quality 80 > photo1.jpg && "
      "djpeg photo1.jpg | convert - -define tga:image-origin=TopLeft tga:decoded1.tga");
  // ImageMagick copies a picture's comment into the identification field;
  // the frames copy the first photograph's header, then without the field.
  for (const std::string n : {"1", "2"}) {
    shell("convert photo" + n + ".tga -set comment 'written by a camera' " +
          "-define tga:image-origin=TopLeft tga:commented" + n + ".tga");
    ASSERT_NE(readBytes(dir.file("commented" + n + ".tga"))[0], 0);
  }

  ASSERT_EQ(valdor({"photo1", "photo2", "4", "tga", "grille"}).exitCode, 0);
  const std::vector<Bytes> fromTga = frames("tga", kFrames);
  ASSERT_EQ(fromTga[0].size(), 192018u);
  struct Case {
    const char* first;
    const char* second;
    const char* reference;  // the prefix of the frames they must equal
    const char* referenceFirst;
  };
  const Case cases[] = {
      {"photo1.png", "photo2.png", "tga", nullptr},
      {"photo1.tga", "commented2.tga", "tga", nullptr},
      {"commented1.tga", "photo2", "tga", nullptr},
      {"photo1.jpg", "photo2.png", "decoded", "decoded1.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.second);
    std::vector<Bytes> reference = fromTga;
    if (c.referenceFirst) {
      ASSERT_EQ(valdor({c.referenceFirst, "photo2", "4", c.reference, "grille"}).exitCode, 0);
      reference = frames(c.reference, kFrames);
    }
    const auto r = valdor({c.first, c.second, "4", "made", "grille"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(frames("made", kFrames) == reference);
  }
}

// Any other size: the frames have the first photograph's size (or --size's),
// each photograph cropped to cover it; frame 0 is the first photograph and the
// last the second, and every reader shows them upright.
TEST_F(ValdorPhotos, FramesTakeTheFirstPhotographsSizeOrTheOption) {
  python(
      "import numpy as np\nfrom PIL import Image\n"
      "y, x = np.mgrid[0:60, 0:96]\n"
      "a = np.dstack([x * 2, y * 4, (x + y) & 255]).astype(np.uint8)\n"
      "Image.fromarray(a).save('wide.png')\n"
      "y, x = np.mgrid[0:100, 0:200]\n"
      "b = np.dstack([255 - x, y * 2, (x + y) // 2]).astype(np.uint8)\n"
      "Image.fromarray(b).save('other.png')\n"
      // What covering 96 × 60 means for the 200 × 100 picture: its middle
      // 160 × 100, averaged down by 5/3.
      "Image.fromarray(b).resize((96, 60), Image.BOX, box=(20, 0, 180, 100)).save('cover.png')\n");
  auto r = valdor({"wide.png", "other.png", "3", "f"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Pillow decodes the frames: their header says the rows are stored top first.
  python(
      "import numpy as np\nfrom PIL import Image\n"
      "def px(n): return np.asarray(Image.open(n).convert('RGB')).astype(int)\n"
      "f0, f2 = px('f0.tga'), px('f2.tga')\n"
      "assert f0.shape == (60, 96, 3), f0.shape\n"
      "assert abs(f0 - px('wide.png')).max() <= 1, abs(f0 - px('wide.png')).max()\n"
      "assert abs(f2 - px('cover.png')).max() <= 2, abs(f2 - px('cover.png')).max()\n"
      "assert open('f1.tga', 'rb').read(18) == bytes([0, 0, 2] + [0] * 9 + [96, 0, 60, 0, 24, "
      "32])\n");
  r = valdor({"--size", "64x40", "photo1", "photo2", "2", "s"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  python(
      "from PIL import Image\n"
      "assert Image.open('s1.tga').size == (64, 40)\n");
  r = valdor({"--size", "7x7", "photo1", "photo2", "2", "s"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("--size"), std::string::npos) << r.err;
}

// Files no decoder should spend time or memory on are refused before any
// screen, each naming the file and what is wrong with it.
TEST_F(ValdorPhotos, HostilePicturesAreRefusedBeforeAnyScreen) {
  python(
      "import struct, zlib\n"
      "def chunk(kind, data):\n"
      "    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + "
      "data))\n"
      "ihdr = struct.pack('>IIBBBBB', 100000, 100000, 8, 2, 0, 0, 0)\n"
      "open('huge.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', ihdr) + "
      "chunk(b'IDAT', b'') + chunk(b'IEND', b''))\n"
      "ihdr = struct.pack('>IIBBBBB', 20000, 20000, 8, 2, 0, 0, 0)\n"
      "idat = zlib.compress(b'\\0' * 1000)\n"
      "open('claims.png', 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', ihdr) + "
      "chunk(b'IDAT', idat) + chunk(b'IEND', b''))\n"
      "open('text.png', 'w').write('Not a picture, only words.\\n')\n");
  shell(
      "convert photo1.tga ppm:- | cjpeg -progressive > whole.jpg && head -c 3000 whole.jpg > "
      "cut.jpg");
  struct Case {
    const char* file;
    const char* problem;
  };
  const Case cases[] = {
      {"huge.png", "it is 100000 x 100000 pixels, more than this machine's memory allows"},
      {"claims.png", "its header claims 20000 x 20000 pixels, more than its 74 bytes could hold"},
      {"text.png", "it is not a PNG, JPEG or TGA picture"},
      {"cut.jpg", "it ends before its pixels do"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = valdor({"photo1", c.file, "3", "f"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, std::string("File ") + c.file + " cannot be used: " + c.problem +
                         ". VALDOR reads PNG, JPEG and TGA pictures.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir.file("f0.tga")));
  }
  // A name with a picture extension that is not there is named as typed.
  const auto r = valdor({"photo1", "missing.jpg", "3", "f"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("File missing.jpg not found !"), std::string::npos) << r.err;
}

}  // namespace

// valdor's photographs: the names it looks for, the TGA layouts no common
// tool writes (made here byte by byte), headers that claim too much, the
// scaling to the frames and what the photo store gets.
#include "valdor/engine/photo_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "valdor/engine/exif_orientation.h"
#include "valdor/engine/image_resample.h"
#include "valdor/engine/language.h"
#include "valdor/engine/photo_store.h"
#include "valdor/engine/tga_photo.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using morph::PictureProblem;
using morph::RgbImage;
using testing_support::TempDir;

constexpr std::uint64_t kBudget = 64 << 20;

// An 18-byte TGA header: id length, map type, image type, map first, map
// length, map entry bits, x and y origin, width, height, depth, descriptor.
Bytes tgaHeader(int idLength, int mapType, int type, int mapFirst, int mapLength, int mapBits,
                int width, int height, int depth, int descriptor) {
  const auto lo = [](int v) { return static_cast<std::uint8_t>(v & 0xFF); };
  const auto hi = [](int v) { return static_cast<std::uint8_t>(v >> 8); };
  return {lo(idLength),
          lo(mapType),
          lo(type),
          lo(mapFirst),
          hi(mapFirst),
          lo(mapLength),
          hi(mapLength),
          lo(mapBits),
          0,
          0,
          0,
          0,
          lo(width),
          hi(width),
          lo(height),
          hi(height),
          lo(depth),
          lo(descriptor)};
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct TgaCase {
  const char* what;
  Bytes file;
  int width;
  int height;
  Bytes rgb;  // top row first
};

TEST(TgaPhoto, ReadsEveryTypeDepthAndOrigin) {
  const TgaCase cases[] = {
      // 16 bits, 5-5-5 words, bottom row stored first: pure red, green, blue
      // and white widen to full 255.
      {"16-bit, bottom first",
       joined({tgaHeader(0, 0, 2, 0, 0, 0, 2, 2, 16, 0x00),
               {0x00, 0x7C, 0xE0, 0x03, /* stored first: the bottom row */
                0x1F, 0x00, 0xFF, 0x7F}}),
       2,
       2,
       {0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0}},
      // Rows stored right to left and top first.
      {"24-bit, right to left",
       joined({tgaHeader(0, 0, 2, 0, 0, 0, 2, 1, 24, 0x30), {1, 2, 3, 4, 5, 6}}),
       2,
       1,
       {6, 5, 4, 3, 2, 1}},
      // A colour map starting at index 2, 24-bit entries, an identification
      // field of 3 bytes before it; index 9 lies outside the map: black.
      {"colour-mapped",
       joined({tgaHeader(3, 1, 1, 2, 2, 24, 3, 1, 8, 0x20),
               {'c', 'a', 'm'},
               {10, 20, 30, 40, 50, 60},
               {3, 2, 9}}),
       3,
       1,
       {60, 50, 40, 30, 20, 10, 0, 0, 0}},
      // Grey, run-length: one run packet over the row's end, then a raw one.
      {"grey, run-length",
       joined({tgaHeader(0, 0, 11, 0, 0, 0, 2, 2, 8, 0x20), {0x82, 77, 0x00, 200}}),
       2,
       2,
       {77, 77, 77, 77, 77, 77, 77, 77, 77, 200, 200, 200}},
      // 32 bits that say they carry 8 bits of alpha: over black.
      {"32-bit with alpha",
       joined({tgaHeader(0, 0, 2, 0, 0, 0, 2, 1, 32, 0x28), {200, 100, 50, 128, 9, 9, 9, 0}}),
       2,
       1,
       {25, 50, 100, 0, 0, 0}},
      // 32 bits whose fourth byte is not alpha (no attribute bits): kept as is.
      {"32-bit without alpha",
       joined({tgaHeader(0, 0, 2, 0, 0, 0, 1, 1, 32, 0x20), {200, 100, 50, 0}}),
       1,
       1,
       {50, 100, 200}},
  };
  for (const TgaCase& c : cases) {
    SCOPED_TRACE(c.what);
    RgbImage image;
    const morph::PictureResult result = morph::decodeTga(c.file, kBudget, image);
    ASSERT_EQ(result.problem, PictureProblem::kNone);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.rgb, c.rgb);
  }
}

TEST(TgaPhoto, RefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    Bytes file;
    PictureProblem problem;
    int value;
  };
  const Case cases[] = {
      {"type 32", tgaHeader(0, 0, 32, 0, 0, 0, 1, 1, 8, 0), PictureProblem::kUnsupported, 32},
      {"7 bits", tgaHeader(0, 0, 2, 0, 0, 0, 1, 1, 7, 0), PictureProblem::kDepth, 7},
      {"no pixels", tgaHeader(0, 0, 2, 0, 0, 0, 0, 5, 24, 0), PictureProblem::kNoPixels, 0},
      {"a pixel short", joined({tgaHeader(0, 0, 2, 0, 0, 0, 2, 1, 24, 0), {1, 2, 3, 4, 5}}),
       PictureProblem::kTruncated, 0},
      {"a run with no element", joined({tgaHeader(0, 0, 10, 0, 0, 0, 2, 1, 24, 0), {0x81}}),
       PictureProblem::kTruncated, 0},
      // 65535 × 65535 run-length pixels need more packets than 30 bytes hold.
      {"a huge claim", joined({tgaHeader(0, 0, 10, 0, 0, 0, 65535, 65535, 24, 0), Bytes(12, 0xFF)}),
       PictureProblem::kOverBudget, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RgbImage image;
    const morph::PictureResult result = morph::decodeTga(c.file, kBudget, image);
    EXPECT_EQ(result.problem, c.problem);
    EXPECT_EQ(result.value, c.value);
    EXPECT_TRUE(image.rgb.empty());
  }
}

Bytes storedLayout(int idLength, int descriptor) {
  Bytes file = tgaHeader(idLength, 0, 2, 0, 0, 0, 320, 200, 24, descriptor);
  file.insert(file.end(), static_cast<std::size_t>(idLength), 'i');
  for (int i = 0; i < morph::kPhotoPixels * 3; ++i)
    file.push_back(static_cast<std::uint8_t>(i % 251));
  return file;
}

// The layout valdor has always read keeps its stored row order and its
// header, only without the identification field, which the frames would
// otherwise claim and not have.
TEST(PhotoInput, StoredLayoutIsKeptAsStored) {
  for (const int descriptor : {0x00, 0x20}) {
    const Bytes file = storedLayout(5, descriptor);
    const morph::PhotoRead read = morph::readPhotographBytes(file, kBudget);
    ASSERT_EQ(read.result.problem, PictureProblem::kNone);
    Bytes expected = storedLayout(0, descriptor);
    EXPECT_EQ(read.storedFile, expected);
    // Pixel (0, 0) is the first stored, blue-green-red turned around.
    EXPECT_EQ(read.image.rgb[0], expected[20]);
    EXPECT_EQ(read.image.rgb[2], expected[18]);
  }
}

TEST(PhotoInput, NamesAsTypedOrWithTga) {
  TempDir dir;
  for (const char* name :
       {"face.png", "FACE2.JPG", "shot.jpeg", "photo.tga", "anim.gif", "old.png.tga"})
    testing_support::writeBytes(dir.file(name), {1});
  struct Case {
    std::string argument;
    std::string path;
    std::string shown;
  };
  const std::string d = dir.path() + "/";
  const Case cases[] = {
      {d + "face.png", d + "face.png", d + "face.png"},
      {d + "FACE2.JPG", d + "FACE2.JPG", d + "FACE2.JPG"},
      {d + "shot.jpeg", d + "shot.jpeg", d + "shot.jpeg"},
      {d + "photo.tga", d + "photo.tga", d + "photo.tga"},
      {d + "photo", d + "photo.tga", d + "photo.tga"},
      // Missing as typed: the name valdor always looked for, the message
      // naming what the user typed.
      {d + "gone.png", d + "gone.png.tga", d + "gone.png"},
      // ... unless that name is there: then it is what valdor reads.
      {d + "old.png", d + "old.png.tga", d + "old.png.tga"},
      // Not a picture extension valdor reads.
      {d + "anim.gif", d + "anim.gif.tga", d + "anim.gif.tga"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(morph::photoPath(c.argument), c.path);
    EXPECT_EQ(morph::photoShownName(c.argument), c.shown);
  }
}

RgbImage picture(int width, int height, std::vector<std::uint8_t> rgb) {
  return RgbImage{width, height, std::move(rgb)};
}

TEST(ImageResample, AveragesWhenShrinkingAndInterpolatesWhenGrowing) {
  // 4 × 2 to 2 × 1: each output pixel the mean of a 2 × 2 block, rounded.
  const RgbImage blocks = picture(4, 2, {0,  0,  0,  10, 10, 10, 100, 0, 0, 101, 0, 0,  //
                                         20, 20, 20, 31, 31, 31, 0,   0, 0, 0,   0, 1});
  EXPECT_EQ(morph::resampleWhole(blocks, 2, 1).rgb, (Bytes{15, 15, 15, 50, 0, 0}));
  // 2 × 1 to 4 × 1: between the pixel centres, the edges held.
  const RgbImage two = picture(2, 1, {0, 0, 0, 100, 200, 40});
  EXPECT_EQ(morph::resampleWhole(two, 4, 1).rgb,
            (Bytes{0, 0, 0, 25, 50, 10, 75, 150, 30, 100, 200, 40}));
  // The same size is the same picture.
  EXPECT_EQ(morph::resampleWhole(blocks, 4, 2).rgb, blocks.rgb);
  // 3 to 2 across: a third of the middle pixel goes to each side.
  const RgbImage three = picture(3, 1, {0, 0, 0, 90, 90, 90, 180, 180, 180});
  EXPECT_EQ(morph::resampleWhole(three, 2, 1).rgb, (Bytes{30, 30, 30, 150, 150, 150}));
}

TEST(ImageResample, CoverCropsTheMiddle) {
  struct Case {
    int sourceWidth, sourceHeight, width, height;
    morph::SourceWindow window;
  };
  const Case cases[] = {
      {4000, 3000, 1920, 1080, {0, 375, 4000, 2250}},   // a phone's 4:3 to 16:9
      {3000, 4000, 320, 200, {0, 1062.5, 3000, 1875}},  // portrait to the editing screen
      {320, 200, 640, 640, {60, 0, 200, 200}},          // grown, the sides cut
      {320, 200, 320, 200, {0, 0, 320, 200}},
  };
  for (const Case& c : cases) {
    const morph::SourceWindow w =
        morph::coverWindow(c.sourceWidth, c.sourceHeight, c.width, c.height);
    EXPECT_DOUBLE_EQ(w.x, c.window.x);
    EXPECT_DOUBLE_EQ(w.y, c.window.y);
    EXPECT_DOUBLE_EQ(w.width, c.window.width);
    EXPECT_DOUBLE_EQ(w.height, c.window.height);
  }
  // A 1 × 4 column (rows 0, 10, 20, 30) to 1 × 2 keeps its middle rows ...
  const RgbImage tall = picture(1, 4, {0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30});
  EXPECT_EQ(morph::coverCrop(tall, 1, 2).rgb, (Bytes{10, 10, 10, 20, 20, 20}));
  // ... and to 2 × 2 its middle row's two halves, grown: rows 1.25 and 1.75.
  EXPECT_EQ(morph::coverCrop(tall, 2, 2).rgb,
            (Bytes{13, 13, 13, 13, 13, 13, 18, 18, 18, 18, 18, 18}));
}

// What the run works from: 320 × 200 frames keep today's engine, any other
// size goes to the full-size renderer with both photographs at that size.
TEST(PhotoInput, FrameSizeComesFromTheFirstPhotographOrTheOption) {
  const auto photo = [](int width, int height) {
    morph::PhotoRead read;
    read.opened = true;
    read.image = RgbImage{width, height, Bytes(static_cast<std::size_t>(width) * height * 3, 90)};
    return read;
  };
  struct Case {
    int firstWidth, firstHeight, secondWidth, secondHeight, optionWidth, optionHeight;
    bool fullSize;
    int frameWidth, frameHeight;
  };
  const Case cases[] = {
      {320, 200, 320, 200, 0, 0, false, 320, 200},
      {320, 200, 400, 300, 0, 0, false, 320, 200},
      {400, 300, 320, 200, 0, 0, true, 400, 300},
      {400, 300, 300, 400, 192, 108, true, 192, 108},
      {320, 200, 320, 200, 320, 200, true, 320, 200},
  };
  for (const Case& c : cases) {
    std::array<morph::PhotoRead, 2> reads{photo(c.firstWidth, c.firstHeight),
                                          photo(c.secondWidth, c.secondHeight)};
    const morph::PhotoSetup setup = morph::setUpPhotographs(reads, c.optionWidth, c.optionHeight);
    EXPECT_EQ(setup.fullSize, c.fullSize);
    EXPECT_EQ(setup.frameWidth, c.frameWidth);
    EXPECT_EQ(setup.frameHeight, c.frameHeight);
    for (int side = 0; side < 2; ++side) {
      const Bytes& store = setup.storeFiles[static_cast<std::size_t>(side)];
      ASSERT_EQ(store.size(), static_cast<std::size_t>(morph::kPhotoFileSize));
      EXPECT_EQ(store[18], 90);
      if (!c.fullSize) continue;
      const RgbImage& sized = setup.frameSized[static_cast<std::size_t>(side)];
      EXPECT_EQ(sized.width, c.frameWidth);
      EXPECT_EQ(sized.height, c.frameHeight);
      EXPECT_EQ(sized.rgb[0], 90);
    }
  }
}

// The store's copy of a picture is the TGA ImageMagick writes for it with
// its rows top first (`-define tga:image-origin=TopLeft`).
TEST(PhotoInput, StoreFileIsAnUprightTga) {
  RgbImage image{320, 200, Bytes(320 * 200 * 3, 0)};
  image.rgb[0] = 1;            // red of (0, 0)
  image.rgb[3 * 320 + 2] = 7;  // blue of (0, 1)
  const Bytes file = morph::storeFileOf(image);
  const Bytes header{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 0x01, 0xC8, 0x00, 24, 0x20};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
  EXPECT_EQ(file[18 + 2], 1);
  EXPECT_EQ(file[18 + 3 * 320], 7);
}

TEST(ExifOrientation, ReadsEitherByteOrderAndNothingElse) {
  const auto exif = [](bool bigEndian, std::uint16_t tag, std::uint16_t type, std::uint16_t value) {
    Bytes b{'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&](std::uint16_t v) {
      if (bigEndian) {
        b.push_back(static_cast<std::uint8_t>(v >> 8));
        b.push_back(static_cast<std::uint8_t>(v));
      } else {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
      }
    };
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put16(bigEndian ? 0 : 8);  // the first IFD at offset 8
    put16(bigEndian ? 8 : 0);
    put16(1);  // one entry
    put16(tag);
    put16(type);
    put16(bigEndian ? 0 : 1);  // count 1
    put16(bigEndian ? 1 : 0);
    put16(value);
    put16(0);
    return b;
  };
  EXPECT_EQ(morph::exifOrientation(exif(false, 0x0112, 3, 6)), 6);
  EXPECT_EQ(morph::exifOrientation(exif(true, 0x0112, 3, 8)), 8);
  EXPECT_EQ(morph::exifOrientation(exif(false, 0x0112, 3, 9)), 1);  // no such orientation
  EXPECT_EQ(morph::exifOrientation(exif(false, 0x0112, 4, 6)), 1);  // not a SHORT
  EXPECT_EQ(morph::exifOrientation(exif(false, 0x0110, 3, 6)), 1);  // another tag
  Bytes cut = exif(false, 0x0112, 3, 6);
  cut.resize(cut.size() - 6);
  EXPECT_EQ(morph::exifOrientation(cut), 1);
}

}  // namespace

// Every refusal names the file and says what is wrong in the run's language.
TEST(PhotoInput, ProblemsAreWordedWithTheirFigures) {
  struct Case {
    PictureProblem problem;
    int width, height, value;
    std::uint64_t fileBytes;
    const char* english;
    const char* french;
  };
  const Case cases[] = {
      {PictureProblem::kOverBudget, 0, 0, 0, 99,
       "it is 99 bytes long, more than this machine's memory allows",
       "il fait 99 octets, plus que la memoire ne le permet"},
      {PictureProblem::kOverBudget, 60000, 50000, 0, 99,
       "it is 60000 x 50000 pixels, more than this machine's memory allows",
       "il fait 60000 x 50000 pixels, plus que la memoire ne le permet"},
      {PictureProblem::kImplausible, 20000, 20000, 0, 74,
       "its header claims 20000 x 20000 pixels, more than its 74 bytes could hold",
       "son en-tete annonce 20000 x 20000 pixels, plus que ses 74 octets ne peuvent en contenir"},
      {PictureProblem::kPixelsCutShort, 320, 200, 192022, 192018,
       "its pixel data is cut short (192018 bytes instead of 192022)",
       "il est tronque (192018 octets au lieu de 192022)"},
  };
  for (const Case& c : cases) {
    morph::PhotoRead read;
    read.opened = true;
    read.fileBytes = c.fileBytes;
    read.result = morph::pictureProblem(c.problem, c.width, c.height);
    read.result.value = c.value;
    EXPECT_EQ(morph::photoProblemMessage("a.png", read, morph::kEnglish),
              std::string("File a.png cannot be used: ") + c.english +
                  ". VALDOR reads PNG, JPEG and TGA pictures.");
    EXPECT_EQ(morph::photoProblemMessage("a.png", read, morph::kFrench),
              std::string("Le fichier a.png ne convient pas : ") + c.french +
                  ". VALDOR lit les images PNG, JPEG et TGA.");
  }
}

// Photographs as other tools write them (Pillow, ImageMagick, libjpeg's
// cjpeg): every one decodes to what a viewer shows of it, upright, within a
// JPEG's tolerance where the file is lossy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "valdor/engine/photo_input.h"

namespace {

using testing_support::readBytes;
using testing_support::runProgram;
using testing_support::TempDir;
using Bytes = std::vector<std::uint8_t>;

// 67,108,864; the shift is done in int, where it still fits, and widened afterwards.
constexpr std::uint64_t kBudget = 64 << 20;

struct Made {
  std::string file;
  int width = 0;
  int height = 0;
  int tolerance = 0;
};

// The script writes the pictures and cases.txt into the folder. A failed run is only recorded
// here, since gtest's ASSERT macros need a void function; the caller then has to notice a short
// list.
std::vector<Made> makeCases(const TempDir& dir) {
  const auto made = runProgram(
      "/usr/bin/python3", {SUITE_SOURCE_DIR "/tests/valdor/engine/make_photo_cases.py", dir.path()},
      dir.path());
  EXPECT_EQ(made.exitCode, 0) << made.err;
  std::ifstream list(dir.file("cases.txt"));
  std::vector<Made> cases;
  // A row is added only once all four fields have parsed, so the end of the file or a malformed
  // row ends the list. File names cannot contain spaces.
  for (Made c; list >> c.file >> c.width >> c.height >> c.tolerance;) cases.push_back(c);
  return cases;
}

// Bytes are promoted to int before subtracting, so 10 and 12 differ by 2 with no wrap-around. Only
// the common length is compared: callers must check that the sizes match.
int largestDifference(const Bytes& a, const Bytes& b) {
  int largest = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

TEST(PhotoInputPeers, EveryToolsPictureDecodesToWhatViewersShow) {
  TempDir dir;
  const std::vector<Made> cases = makeCases(dir);
  // Without this an empty list would pass, as the loop would check nothing.
  ASSERT_GE(cases.size(), 27u);
  for (const Made& c : cases) {
    SCOPED_TRACE(c.file);
    const morph::PhotoRead read = morph::readPhotograph(dir.file(c.file), kBudget);
    ASSERT_TRUE(read.opened);
    ASSERT_EQ(read.result.problem, morph::PictureProblem::kNone) << read.result.detail;
    EXPECT_EQ(read.image.width, c.width);
    EXPECT_EQ(read.image.height, c.height);
    // The expected pixels share the name up to its first dot: rgb.png is compared with rgb.rgb.
    const Bytes expected = readBytes(dir.file(c.file.substr(0, c.file.find('.')) + ".rgb"));
    ASSERT_EQ(read.image.rgb.size(), expected.size());
    // The tolerance is per colour byte, and 0 demands an exact match.
    EXPECT_LE(largestDifference(read.image.rgb, expected), c.tolerance);
  }
}

// A file that ends early, or whose data is broken, is refused: libraries
// that would show the rest in grey are not left to.
TEST(PhotoInputPeers, CutAndDamagedFilesAreRefused) {
  TempDir dir;
  makeCases(dir);
  struct Case {
    const char* file;
    std::size_t keptPercent;
    morph::PictureProblem problem;
  };
  const Case cases[] = {
      {"rgb.png", 60, morph::PictureProblem::kTruncated},
      {"interlaced.png", 90, morph::PictureProblem::kTruncated},
      {"baseline.jpg", 60, morph::PictureProblem::kTruncated},
      {"progressive.jpg", 60, morph::PictureProblem::kTruncated},
      {"pillowrle.tga", 50, morph::PictureProblem::kTruncated},
      {"pillow24.tga", 99, morph::PictureProblem::kTruncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes bytes = readBytes(dir.file(c.file));
    // Whole-number division rounds down, so at 99 percent a file of 1001 bytes keeps 990.
    bytes.resize(bytes.size() * c.keptPercent / 100);
    const morph::PhotoRead read = morph::readPhotographBytes(bytes, kBudget);
    EXPECT_EQ(read.result.problem, c.problem);
    EXPECT_TRUE(read.image.rgb.empty());
  }
  // Damage in the middle: PNG's checksums, JPEG's coded data.
  Bytes png = readBytes(dir.file("rgb.png"));
  // XOR with a nonzero value is sure to change the byte, and the length stays the same, so the
  // expected problem is kCorrupt and not kTruncated.
  png[png.size() / 2] ^= 0x55;
  EXPECT_EQ(morph::readPhotographBytes(png, kBudget).result.problem,
            morph::PictureProblem::kCorrupt);
  Bytes jpeg = readBytes(dir.file("baseline.jpg"));
  // Overwrites 64 bytes in place, which needs a file of at least 128 bytes to stay in bounds.
  for (std::size_t i = jpeg.size() / 2; i < jpeg.size() / 2 + 64; ++i) jpeg[i] = 0xFF;
  const morph::PhotoRead broken = morph::readPhotographBytes(jpeg, kBudget);
  EXPECT_EQ(broken.result.problem, morph::PictureProblem::kCorrupt);
  EXPECT_FALSE(broken.result.detail.empty());
}

}  // namespace

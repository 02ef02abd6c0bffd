// framlet's memory at its edges: a header that declares far more pixels
// than its image data could hold is refused before anything is allocated,
// whatever comments pad the file, and an allocation that fails anywhere
// ends the run as "out of memory", for either output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/flc_fixture.h"

namespace {

using namespace flc_fixture;
using testing_support::fileExists;

std::vector<Rgb> greys() {
  std::vector<Rgb> table;
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    table.push_back({v, v, v});
  }
  return table;
}

// `gif` with a comment extension of `bytes` bytes put before its image.
Bytes withComment(Bytes gif, std::size_t bytes) {
  constexpr std::size_t kImageAt = 13 + 768;  // header, screen and a 256-entry table
  Bytes comment = {0x21, 0xFE};
  for (std::size_t left = bytes; left > 0;) {
    const std::size_t length = std::min<std::size_t>(left, 255);
    comment.push_back(static_cast<std::uint8_t>(length));
    comment.insert(comment.end(), length, 'x');
    left -= length;
  }
  comment.push_back(0);
  gif.insert(gif.begin() + kImageAt, comment.begin(), comment.end());
  return gif;
}

// 40000 x 40000 declared, one pixel's codes in the image data and 37 KB of
// comment: believed, it would cost gigabytes and seconds.
TEST(FramletMemory, AHugeHeaderIsNotBelievedForItsComments) {
  TempDir dir;
  writeBytes(dir.file("huge.gif"), withComment(makeGif(40000, 40000, greys(), 8, {7}), 37000));
  for (const char* output : {"out.gif", "out.flc"}) {
    const auto result = runProgram(framlet(), {"-q", "-o", output, "huge.gif"}, dir.path());
    EXPECT_EQ(result.exitCode, 2) << output;
    EXPECT_EQ(result.err, "fatal: out of memory\n") << output;
    EXPECT_FALSE(fileExists(dir.file(output))) << output;
  }
}

// The same comment before a large frame whose image data does hold it.
TEST(FramletMemory, ALargeFrameWithItsDataLoadsWhateverItsComments) {
  TempDir dir;
  Bytes indices(1200 * 1000);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 251);
  writeBytes(dir.file("large.gif"), withComment(makeGif(1200, 1000, greys(), 8, indices), 37000));
  const auto result = runProgram(framlet(), {"-q", "-o", "out.gif", "large.gif"}, dir.path());
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fileExists(dir.file("out.gif")));
}

// Address space limits from too small to enough: every run either
// finishes or stops with the one message, leaving no file behind; none
// aborts.
TEST(FramletMemory, EveryFailedAllocationIsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's own reservations need more address space than any limit here";
#endif
  TempDir dir;
  Bytes indices(1500 * 1500);
  std::uint32_t noise = 1;
  for (std::uint8_t& v : indices) {
    noise = noise * 1664525u + 1013904223u;
    v = static_cast<std::uint8_t>(noise >> 24);
  }
  writeBytes(dir.file("a.gif"), makeGif(1500, 1500, greys(), 8, indices));
  writeBytes(dir.file("b.gif"),
             makeGif(1500, 1500, greys(), 8, Bytes(indices.rbegin(), indices.rend())));
  int finished = 0;
  for (const char* output : {"out.gif", "out.flc"}) {
    for (int kilobytes = 12000; kilobytes <= 72000; kilobytes += 6000) {
      const std::string command = "ulimit -v " + std::to_string(kilobytes) + "; exec " + framlet() +
                                  " -q -o " + output + " a.gif b.gif";
      const auto result = runProgram("/bin/sh", {"-c", command}, dir.path());
      if (result.exitCode == 0) {
        ++finished;
        std::remove(dir.file(output).c_str());
        continue;
      }
      EXPECT_EQ(result.exitCode, 2) << output << " at " << kilobytes << " KiB: " << result.err;
      EXPECT_EQ(result.err, "fatal: out of memory\n") << output << " at " << kilobytes << " KiB";
      EXPECT_FALSE(fileExists(dir.file(output)));
    }
  }
  EXPECT_GT(finished, 0);  // the largest limit is enough
}

}  // namespace

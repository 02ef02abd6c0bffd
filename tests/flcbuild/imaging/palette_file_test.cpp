// Palette files: 768 raw bytes read one at a time, written through the save
// helper.
#include "flcbuild/imaging/palette_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "flcbuild/front/input_list.h"
#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

// Reads and saves palettes of 768 bytes, 256 red-green-blue triples, in a temporary folder made
// anew for each test. A file of the wrong length still reads with result 0, whereas a file that
// cannot be opened or created gives its own error code.
TEST(PaletteFile, ShortFileReadsWhitePastItsEnd) {
  TempDir dir;
  Bytes file(100);
  for (int i = 0; i < 100; ++i) file[i] = static_cast<std::uint8_t>(i);
  writeBytes(dir.file("short.pal"), file);
  std::uint8_t rgb[768];
  ASSERT_EQ(flc::ReadPaletteFile(dir.file("short.pal"), rgb), 0);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(rgb[i], i);  // entries 0..32 and red of 33
  EXPECT_EQ(rgb[99], 99);                               // entry 33 red
  EXPECT_EQ(rgb[100], 255);                             // entry 33 green and blue
  EXPECT_EQ(rgb[101], 255);
  for (int i = 102; i < 768; ++i) ASSERT_EQ(rgb[i], 255);
}

TEST(PaletteFile, LongFileHasItsRestIgnoredAndMissingFileFails) {
  TempDir dir;
  Bytes file(1000, 3);
  // Index 767 is the last byte a palette holds, so the 9 proves that reading goes right to the
  // end; the 232 bytes behind it are ignored.
  file[767] = 9;
  writeBytes(dir.file("long.pal"), file);
  std::uint8_t rgb[768];
  ASSERT_EQ(flc::ReadPaletteFile(dir.file("long.pal"), rgb), 0);
  EXPECT_EQ(rgb[0], 3);
  EXPECT_EQ(rgb[767], 9);
  EXPECT_EQ(flc::ReadPaletteFile(dir.file("none.pal"), rgb), flc::kPaletteCannotOpen);
}

TEST(PaletteFile, SavedPaletteReadsBackAndReplacesAnEarlierFile) {
  TempDir dir;
  std::string name = dir.file("out");
  flc::AddDefaultExtension(name, "pal");
  ASSERT_EQ(name, dir.file("out.pal"));
  // The whole file is compared after saving, so appending to these five bytes would show.
  writeBytes(name, Bytes(5, 1));  // an earlier, different file
  std::uint8_t rgb[768];
  // The values wrap modulo 256 (i = 37 gives 259, stored as 3). As 7 is odd, any 256 bytes in a
  // row all differ, so a shifted or swapped byte is noticed.
  for (int i = 0; i < 768; ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(flc::SavePaletteFile(name, rgb), 0);
  EXPECT_EQ(readBytes(name), Bytes(rgb, rgb + 768));
  std::uint8_t back[768];
  ASSERT_EQ(flc::ReadPaletteFile(name, back), 0);
  EXPECT_EQ(Bytes(back, back + 768), Bytes(rgb, rgb + 768));
}

TEST(PaletteFile, SaveIntoAMissingFolderFailsAsCreation) {
  TempDir dir;
  std::uint8_t rgb[768] = {};
  // Saving does not make the folders "no/such" on the way.
  EXPECT_EQ(flc::SavePaletteFile(dir.file("no/such/folder.pal"), rgb), flc::kPaletteCannotCreate);
}

}  // namespace

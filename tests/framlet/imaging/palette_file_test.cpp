// Palette files: 768 raw bytes read one at a time, written through the save
// helper.
#include "framlet/imaging/palette_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testing_support::readBytes;
using testing_support::TempDir;
using testing_support::writeBytes;

// 100 bytes end inside an entry, since 100 = 3 * 33 + 1, so the fill has to start at a byte and
// not at a whole colour.
TEST(PaletteFile, ShortFileReadsWhitePastItsEnd) {
  TempDir dir;
  Bytes file(100);
  for (int i = 0; i < 100; ++i) file[i] = static_cast<std::uint8_t>(i);
  writeBytes(dir.file("short.pal"), file);
  flc::Palette palette;
  // Taken before the read and used after it, so the test relies on the palette keeping its storage
  // in place while it is filled.
  const std::uint8_t* rgb = palette.bytes();
  ASSERT_EQ(flc::ReadPaletteFile(dir.file("short.pal"), palette), flc::PaletteFileResult::kOk);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(rgb[i], i);  // entries 0..32 and red of 33
  EXPECT_EQ(rgb[99], 99);                              // entry 33 red
  EXPECT_EQ(rgb[100], 255);                            // entry 33 green and blue
  EXPECT_EQ(rgb[101], 255);
  for (int i = 102; i < 768; ++i) ASSERT_EQ(rgb[i], 255);
}

TEST(PaletteFile, LongFileHasItsRestIgnoredAndMissingFileFails) {
  TempDir dir;
  Bytes file(1000, 3);
  // The last byte that counts differs from the 3s around it, so stopping early or reading on into
  // the other 232 bytes would show.
  file[767] = 9;
  writeBytes(dir.file("long.pal"), file);
  flc::Palette palette;
  const std::uint8_t* rgb = palette.bytes();
  ASSERT_EQ(flc::ReadPaletteFile(dir.file("long.pal"), palette), flc::PaletteFileResult::kOk);
  EXPECT_EQ(rgb[0], 3);
  EXPECT_EQ(rgb[767], 9);
  EXPECT_EQ(flc::ReadPaletteFile(dir.file("none.pal"), palette),
            flc::PaletteFileResult::kCannotOpen);
}

TEST(PaletteFile, SavedPaletteReadsBackAndReplacesAnEarlierFile) {
  TempDir dir;
  const std::string name = dir.file("out.pal");
  writeBytes(name, Bytes(5, 1));  // an earlier, different file
  flc::Palette palette;
  std::uint8_t* rgb = palette.bytes();
  // As 7 is odd, the low byte takes 256 different values before it repeats, so shifted or swapped
  // bytes are noticed.
  for (int i = 0; i < 768; ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_EQ(flc::SavePaletteFile(name, palette), flc::PaletteFileResult::kOk);
  // The raw file is compared first, size included, so a fault shared by saving and reading cannot
  // hide behind the round trip below.
  EXPECT_EQ(readBytes(name), Bytes(rgb, rgb + 768));
  flc::Palette back;
  ASSERT_EQ(flc::ReadPaletteFile(name, back), flc::PaletteFileResult::kOk);
  EXPECT_EQ(back, palette);
}

// The test creates neither parent folder, and saving must report that instead of making them.
TEST(PaletteFile, SaveIntoAMissingFolderFailsAsCreation) {
  TempDir dir;
  const flc::Palette palette;
  EXPECT_EQ(flc::SavePaletteFile(dir.file("no/such/folder.pal"), palette),
            flc::PaletteFileResult::kCannotCreate);
}

}  // namespace

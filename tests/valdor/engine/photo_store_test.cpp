#include "valdor/engine/photo_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/valdor/engine/frame_fixtures.h"
#include "tests/valdor/engine/stop_fixture.h"
#include "valdor/engine/frame_compute.h"
#include "valdor/engine/photo_input.h"

namespace {

using engine_fixtures::PlaneSet;
using testing_support::TempDir;

constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::uint32_t kBlockBytes = morph::kPhotoBlockKb * 1024;  // 192,512

// A fresh block whose every byte is kUntouched, to see what a load moved.
struct MarkedBlock {
  platform::StoreHandle handle = platform::storeAllocate(morph::kPhotoBlockKb);
  MarkedBlock() {
    const std::vector<std::uint8_t> marks(kBlockBytes, kUntouched);
    platform::storeMove(
        {kBlockBytes, 0, reinterpret_cast<std::uintptr_t>(marks.data()), handle, 0});
  }
  ~MarkedBlock() { platform::storeFree(handle); }
  const std::uint8_t* bytes() const { return platform::storeBlockData(handle, nullptr); }
};

std::vector<std::uint8_t> patternFile(std::size_t size) {
  std::vector<std::uint8_t> file(size);
  for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return file;
}

TEST(LoadPhoto, MovesTheFileInEvenPiecesOf65534) {
  struct Case {
    std::size_t size;
    std::size_t moved;  // bytes written into the block, the last piece rounded up to even
    int extraFrom;      // file offset the odd piece's extra byte comes from, or −1
  };
  const Case cases[] = {
      {192018, 192018, -1},     // 65,534 + 65,534 + 60,950; the last 494 bytes untouched
      {131068, 131068, -1},     // two full reads, then a read of 0 that moves nothing
      {100001, 100002, 34467},  // 65,534 + 34,468: the stale byte of the first read
      {65534, 65534, -1},      {1, 2, -1},  // the buffer starts zeroed
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto file = patternFile(c.size);
    testing_support::writeBytes(dir.file("photo.tga"), file);
    MarkedBlock block;
    ASSERT_TRUE(morph::loadPhoto(dir.file("photo.tga"), block.handle));
    const std::uint8_t* bytes = block.bytes();
    for (std::size_t i = 0; i < c.size; ++i) ASSERT_EQ(bytes[i], file[i]) << c.size << " at " << i;
    if (c.moved > c.size) {
      EXPECT_EQ(bytes[c.size], c.extraFrom >= 0 ? file[c.extraFrom] : 0) << c.size;
    }
    std::size_t untouched = 0;
    for (std::size_t i = c.moved; i < kBlockBytes; ++i) untouched += bytes[i] == kUntouched;
    EXPECT_EQ(untouched, kBlockBytes - c.moved) << c.size;
  }
  EXPECT_EQ(kBlockBytes - 192018, 494u);
}

TEST(LoadPhoto, MissingFileMovesNothing) {
  TempDir dir;
  MarkedBlock block;
  EXPECT_FALSE(morph::loadPhoto(dir.file("absent.tga"), block.handle));
  EXPECT_FALSE(morph::loadPhoto(dir.path(), block.handle));  // a folder is no photograph
  EXPECT_EQ(block.bytes()[0], kUntouched);
}

TEST(LoadPhotoStop, FileLongerThanTheBlockEndsThroughTheStoreReport) {
  TempDir dir;
  testing_support::writeBytes(dir.file("big.tga"), patternFile(kBlockBytes + 2));
  MarkedBlock block;
  const auto stop =
      engine_fixtures::stopOf([&] { morph::loadPhoto(dir.file("big.tga"), block.handle); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->exitStatus, 1);
  EXPECT_EQ(stop->message, "ERROR! XMS routine has reported error 167\n");
}

TEST(LoadPhoto, ExactlyTheBlockFits) {
  TempDir dir;
  const auto file = patternFile(kBlockBytes);
  testing_support::writeBytes(dir.file("full.tga"), file);
  MarkedBlock block;
  ASSERT_TRUE(morph::loadPhoto(dir.file("full.tga"), block.handle));
  EXPECT_EQ(block.bytes()[kBlockBytes - 1], file.back());
}

// A photograph's file given over to its block is taken whole (zeros after
// it); one lent is copied in even moves.  Either way the block then reads as
// the file, and a file longer than the block stops the run as a load does.
TEST(StorePhotoFile, TheBlockReadsAsTheFileWhetherTakenOrCopied) {
  for (const std::size_t size :
       {std::size_t{192018}, std::size_t{100001}, std::size_t{kBlockBytes}}) {
    for (const bool givenOver : {true, false}) {
      SCOPED_TRACE(testing::Message() << size << (givenOver ? " given over" : " lent"));
      const auto file = patternFile(size);
      MarkedBlock block;
      if (givenOver) {
        morph::storePhotoFile(std::vector<std::uint8_t>(file), block.handle);
      } else {
        morph::storePhotoFile(std::span<const std::uint8_t>(file), block.handle);
      }
      EXPECT_EQ(platform::storeErrorCode(), platform::kStoreOk);
      std::uint32_t blockSize = 0;
      const std::uint8_t* bytes = platform::storeBlockData(block.handle, &blockSize);
      EXPECT_EQ(blockSize, kBlockBytes);
      EXPECT_TRUE(std::equal(file.begin(), file.end(), bytes));
      const std::size_t moved = size + size % 2;  // a lent odd tail moves one byte more
      if (givenOver && size < kBlockBytes) {
        EXPECT_EQ(bytes[kBlockBytes - 1], 0);
      }
      if (!givenOver && moved < kBlockBytes) {
        EXPECT_EQ(bytes[kBlockBytes - 1], kUntouched);
      }
      // Read back through the store's moves as every reader does.
      std::uint8_t last[2] = {0, 0};
      std::uint32_t offset = static_cast<std::uint32_t>(size - 2);
      morph::readStore(last, 0, 2, offset, block.handle);
      EXPECT_EQ(last[1], file.back());
    }
  }
  for (const bool givenOver : {true, false}) {
    MarkedBlock block;
    const auto tooLong = patternFile(kBlockBytes + 2);
    const auto stop = engine_fixtures::stopOf([&] {
      if (givenOver) {
        morph::storePhotoFile(std::vector<std::uint8_t>(tooLong), block.handle);
      } else {
        morph::storePhotoFile(std::span<const std::uint8_t>(tooLong), block.handle);
      }
    });
    ASSERT_TRUE(stop) << givenOver;
    EXPECT_EQ(stop->message, "ERROR! XMS routine has reported error 167\n");
  }
  // An unknown handle takes nothing.
  std::vector<std::uint8_t> bytes{1, 2};
  EXPECT_FALSE(platform::storeTakeBytes(60, std::move(bytes)));
  EXPECT_EQ(platform::storeErrorCode(), platform::kStoreBadDestHandle);
}

TEST(ReadStore, OddCountMovesOneMoreAndAdvancesByTheCount) {
  const auto file = patternFile(morph::kPhotoFileSize);
  const engine_fixtures::StoredPhoto photo(file);
  std::uint8_t destination[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::uint32_t offset = 18;
  morph::readStore(destination, 2, 3, offset, photo.handle);
  EXPECT_EQ(offset, 21u);
  const std::uint8_t expected[8] = {0, 0, file[18], file[19], file[20], file[21], 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(destination[i], expected[i]) << i;
  morph::readStore(destination, 0, 3, offset, photo.handle);  // stays in step
  EXPECT_EQ(destination[0], file[21]);
  EXPECT_EQ(offset, 24u);
}

TEST(ReadStoreStop, FailedMoveReportsTheCode) {
  std::uint8_t destination[4];
  std::uint32_t offset = 0;
  const auto stop =
      engine_fixtures::stopOf([&] { morph::readStore(destination, 0, 2, offset, 60); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->exitStatus, 1);
  EXPECT_EQ(stop->message, "ERROR! XMS routine has reported error 163\n");
}

TEST(WriteFrameTga, HeaderFromTheFirstPhotographAndPixelsAsPlanes) {
  auto firstFile = engine_fixtures::uniformPhoto({1, 2, 3});
  firstFile[0] = 0;
  firstFile[17] = 0x08;  // an unusual descriptor is copied as it stands
  const engine_fixtures::StoredPhoto first(firstFile);
  const engine_fixtures::StoredPhoto second(engine_fixtures::uniformPhoto({4, 5, 6}));
  PlaneSet set;
  morph::EdgeTable edges{};
  morph::computeFrame(engine_fixtures::defaultGrids(), 0.0, first.handle, second.handle, set.planes,
                      edges);  // shows only the second photograph
  set.bytes[0][1] = 10;
  set.bytes[1][1] = 20;
  set.bytes[2][1] = 30;
  set.bytes[0][63999] = 99;
  TempDir dir;
  morph::writeFrameTga(dir.file("frame"), set.planes, first.handle);
  const auto written = testing_support::readBytes(dir.file("frame.tga"));
  ASSERT_EQ(written.size(), 192018u);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(written[i], firstFile[i]) << i;
  EXPECT_EQ(written[18], 4);  // pixel 0: the second photograph's blue, green, red
  EXPECT_EQ(written[19], 5);
  EXPECT_EQ(written[20], 6);
  EXPECT_EQ(written[21], 10);
  EXPECT_EQ(written[22], 20);
  EXPECT_EQ(written[23], 30);
  EXPECT_EQ(written[18 + 3 * 63999], 99);
  EXPECT_EQ(written[18 + 3 * 21334], 4);
}

// A file-size limit makes the writes fail part way through.
void writeWithFileSizeLimit(const std::string& name, const morph::FramePlanes& planes,
                            platform::StoreHandle first) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{1000, 1000};
  setrlimit(RLIMIT_FSIZE, &limit);
  // The limit holds for the rest of the process: this runs in a child that
  // ends the way the program does.
  const auto stop = engine_fixtures::stopOf([&] { morph::writeFrameTga(name, planes, first); });
  if (!stop) std::exit(0);
  morph::reportRuntimeStop(*stop);
  std::exit(stop->exitStatus);
}

TEST(WriteFrameTgaDeathTest, FailuresStopWithTheDosNumberAndKeepTheEarlierFile) {
  const engine_fixtures::StoredPhoto first(engine_fixtures::uniformPhoto({1, 2, 3}));
  PlaneSet set;
  TempDir dir;
  const auto stop = engine_fixtures::stopOf(
      [&] { morph::writeFrameTga(dir.file("missing/frame"), set.planes, first.handle); });
  ASSERT_TRUE(stop);
  EXPECT_EQ(stop->exitStatus, 3);
  EXPECT_EQ(stop->message, "Runtime error 3\nvaldor: cannot write " + dir.file("missing/frame") +
                               ".tga: its folder does not exist\n");

  const std::vector<std::uint8_t> earlier = {'o', 'l', 'd'};
  testing_support::writeBytes(dir.file("frame.tga"), earlier);
  EXPECT_EXIT(writeWithFileSizeLimit(dir.file("frame"), set.planes, first.handle),
              testing::ExitedWithCode(101),
              "^Runtime error 101\nvaldor: cannot write .*/frame\\.tga: the write failed");
  EXPECT_EQ(testing_support::readBytes(dir.file("frame.tga")), earlier);
  // A frame that was not there is written under its own name; cut short, it
  // is gone again, with no temporary left either.
  EXPECT_EXIT(writeWithFileSizeLimit(dir.file("fresh"), set.planes, first.handle),
              testing::ExitedWithCode(101),
              "^Runtime error 101\nvaldor: cannot write .*/fresh\\.tga: the write failed");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator{}),
            1);  // frame.tga alone
  // Without the stop the same failures come back as the number.
  EXPECT_EQ(morph::writeFrameTgaFile(dir.file("missing/frame"), set.planes, first.handle), 3);
  EXPECT_EQ(testing_support::readBytes(dir.file("frame.tga")), earlier);
  EXPECT_EQ(morph::writeFrameTgaFile(dir.file("frame"), set.planes, first.handle), 0);
  EXPECT_EQ(testing_support::readBytes(dir.file("frame.tga")).size(), 192018u);
}

}  // namespace

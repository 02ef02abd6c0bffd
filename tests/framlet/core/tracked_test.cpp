// The tracked registries keep allocation and opening order through any
// release, and Fatal/Warning report exactly one formatted line.
#include "framlet/core/tracked.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "tests/framlet/app/front_fixture.h"

namespace {

using flc::TrackedBlock;
using flc::TrackedBlockHead;
using flc::TrackedBlockTail;
using front_test::FrontTest;

TrackedBlock* header(void* p) { return static_cast<TrackedBlock*>(p) - 1; }

using TrackedTest = FrontTest;

TEST_F(TrackedTest, FreeingTheMiddleBlockRelinksItsNeighbours) {
  void* first = flc::TrackedAlloc(10, false);
  void* middle = flc::TrackedAlloc(20, true);
  void* last = flc::TrackedAlloc(30, false);
  ASSERT_TRUE(first && middle && last);
  EXPECT_EQ(header(middle)->size, 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(static_cast<unsigned char*>(middle)[i], 0);
  // The caller's bytes start on the strictest alignment.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(last) % alignof(std::max_align_t), 0u);

  flc::TrackedFree(middle);
  EXPECT_EQ(TrackedBlockHead(), header(first));
  EXPECT_EQ(TrackedBlockTail(), header(last));
  EXPECT_EQ(header(first)->next, header(last));
  EXPECT_EQ(header(last)->prev, header(first));
  EXPECT_EQ(header(first)->prev, nullptr);
  EXPECT_EQ(header(last)->next, nullptr);

  flc::TrackedFree(first);
  EXPECT_EQ(TrackedBlockHead(), header(last));
  EXPECT_EQ(header(last)->prev, nullptr);
}

TEST_F(TrackedTest, FreeingTheOnlyBlockEmptiesTheList) {
  flc::TrackedFree(nullptr);
  void* only = flc::TrackedAlloc(1, false);
  ASSERT_NE(only, nullptr);
  flc::TrackedFree(only);
  EXPECT_EQ(TrackedBlockHead(), nullptr);
  EXPECT_EQ(TrackedBlockTail(), nullptr);
}

// An owned block goes with its last owner, and one released with all the
// others at the end of a run leaves its handle empty rather than dangling
// (a second free would be caught by the sanitizers).
TEST_F(TrackedTest, ABufferIsFreedByItsLastOwnerOrWithAllTheOthers) {
  {
    flc::TrackedBuffer zeroed = flc::TrackedBuffer::Allocate(8, true);
    ASSERT_TRUE(zeroed);
    EXPECT_EQ(zeroed.size(), 8u);
    EXPECT_EQ(zeroed.data()[7], 0);
    EXPECT_EQ(TrackedBlockHead(), header(zeroed.data()));
    flc::TrackedBuffer moved = std::move(zeroed);
    EXPECT_FALSE(zeroed);  // NOLINT(bugprone-use-after-move): the moved-from handle is empty
    flc::TrackedBuffer other = flc::TrackedBuffer::Allocate(4, false);
    other = std::move(moved);  // the 4-byte block is freed here
    EXPECT_EQ(TrackedBlockHead(), TrackedBlockTail());
    EXPECT_EQ(other.size(), 8u);
  }
  EXPECT_EQ(TrackedBlockHead(), nullptr);

  flc::TrackedBuffer kept = flc::TrackedBuffer::Allocate(16, false);
  ASSERT_TRUE(kept);
  flc::TrackedFreeAll();
  EXPECT_FALSE(kept);
  EXPECT_EQ(kept.data(), nullptr);
  EXPECT_EQ(kept.size(), 0u);
  EXPECT_FALSE(flc::TrackedBuffer::Allocate(SIZE_MAX, false));
}

TEST_F(TrackedTest, StrdupCopiesIntoATrackedBlock) {
  char* copy = flc::TrackedStrdup("frame.gif");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "frame.gif");
  EXPECT_EQ(TrackedBlockTail(), header(copy));
  EXPECT_EQ(header(copy)->size, 10u);
}

TEST_F(TrackedTest, ClosingAStreamNotTrackedLeavesItOpen) {
  touch("a.txt");
  std::FILE* tracked = flc::TrackedOpen("a.txt", "rb", false);
  ASSERT_NE(tracked, nullptr);
  std::FILE* other = std::fopen("a.txt", "rb");
  ASSERT_NE(other, nullptr);
  flc::TrackedClose(other);
  EXPECT_EQ(flc::TrackedFileHead()->file, tracked);
  EXPECT_EQ(std::fgetc(other), EOF);  // still a usable stream
  EXPECT_EQ(std::fclose(other), 0);
  flc::TrackedClose(tracked);
  EXPECT_EQ(flc::TrackedFileHead(), nullptr);
  EXPECT_EQ(TrackedBlockHead(), nullptr);  // record and name copy went too
}

TEST_F(TrackedTest, OpenTakesBackslashNamesAndFailsCleanly) {
  write("shots/a.txt", "x");
  std::FILE* stream = flc::TrackedOpen("shots\\a.txt", "r", false);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fgetc(stream), 'x');
  EXPECT_EQ(flc::TrackedOpen("missing.txt", "r", false), nullptr);
  // A folder cannot be opened as a file (a palette, script or list named by
  // mistake would otherwise read as empty or all white).
  EXPECT_EQ(flc::TrackedOpen("shots", "rb", false), nullptr);
  EXPECT_EQ(flc::TrackedFileHead()->next, nullptr);  // the failed opens left no record
}

// The frame workers' opens: the same names and refusals, and no record.
TEST_F(TrackedTest, UntrackedOpenTakesTheSameNamesAndRecordsNothing) {
  write("shots/a.txt", "x");
  std::FILE* stream = flc::OpenUntracked("shots\\a.txt", "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(std::fgetc(stream), 'x');
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(flc::OpenUntracked("missing.txt", "rb"), nullptr);
  EXPECT_EQ(flc::OpenUntracked("shots", "rb"), nullptr);
  EXPECT_EQ(flc::TrackedFileHead(), nullptr);
  EXPECT_EQ(TrackedBlockHead(), nullptr);
}

TEST_F(TrackedTest, CloseAllDeletesFlaggedFilesInOpeningOrder) {
  touch("keep.txt");
  std::FILE* keep = flc::TrackedOpen("keep.txt", "rb", false);
  std::FILE* scratch = flc::TrackedOpen("scratch.tmp", "wb", true);
  ASSERT_TRUE(keep && scratch);
  EXPECT_EQ(flc::TrackedFileHead()->file, keep);
  EXPECT_EQ(flc::TrackedFileTail()->file, scratch);
  EXPECT_EQ(flc::TrackedFileTail()->prev, flc::TrackedFileHead());
  flc::TrackedCloseAll();
  EXPECT_EQ(flc::TrackedFileHead(), nullptr);
  EXPECT_EQ(flc::TrackedFileTail(), nullptr);
  EXPECT_TRUE(testing_support::fileExists(dir_.file("keep.txt")));
  EXPECT_FALSE(testing_support::fileExists(dir_.file("scratch.tmp")));
  EXPECT_EQ(TrackedBlockHead(), nullptr);
}

// The stop carries the formatted message alone; its report is the one line
// and the status main returns.
TEST(TrackedFatalTest, StopCarriesTheMessageAndReportsOneLineWithTwo) {
  try {
    flc::Fatal("can't determine file type of %s", "x.bmp");
    FAIL();
  } catch (const flc::FatalStop& stop) {
    EXPECT_STREQ(stop.what(), "can't determine file type of x.bmp");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(flc::ReportFatal(stop), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "fatal: can't determine file type of x.bmp\n");
  }
}

TEST(TrackedWarningTest, WarningReportsAndReturns) {
  ::testing::internal::CaptureStderr();
  flc::Warning("palette differs from first frame (try -k switch)");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "warning: palette differs from first frame (try -k switch)\n");
}

TEST(TrackedWarningTest, LongMessagesAreCutToTheBuffer) {
  const std::string name(5000, 'n');
  ::testing::internal::CaptureStderr();
  flc::Warning("%s", name.c_str());
  const std::string written = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(written, "warning: " + name.substr(0, 2047) + "\n");
}

}  // namespace

#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

using testing_support::readBytes;
using testing_support::TempDir;

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HostPath, BackslashIsASeparator) {
  EXPECT_EQ(platform::hostPath("fnt\\italics.fnt"), "fnt/italics.fnt");
  EXPECT_EQ(platform::hostPath("tga\\photo1"), "tga/photo1");
  EXPECT_EQ(platform::hostPath("a/b\\c"), "a/b/c");
  EXPECT_EQ(platform::hostPath("Photo 1.TGA"), "Photo 1.TGA");
}

TEST(SaveFile, ReplacesTheTargetAndLeavesNoTemporary) {
  TempDir dir;
  const std::string target = dir.file("out.bin");
  testing_support::writeBytes(target, {1, 2, 3});
  const std::uint8_t data[] = {9, 8, 7, 6};
  ASSERT_EQ(platform::saveFile(target, data, sizeof data), 0);
  EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST(SaveFile, NewFileGetsTheUsualPermissions) {
  TempDir dir;
  const mode_t old = ::umask(027);
  const std::uint8_t data[] = {1};
  ASSERT_EQ(platform::saveFile(dir.file("n.bin"), data, 1), 0);
  ::umask(old);
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("n.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);  // neither mkstemp's 0600 nor a fixed 0644
}

TEST(SaveFile, AbandonedSaveKeepsTheEarlierFile) {
  TempDir dir;
  const std::string target = dir.file("keep.gri");
  testing_support::writeBytes(target, {5, 5, 5});
  platform::PendingSave save;
  ASSERT_EQ(platform::beginSave(save, target), 0);
  std::fputs("partial", save.stream);
  platform::abandonSave(save);
  EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{5, 5, 5}));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"keep.gri"});
}

TEST(SaveFile, FailedWriteReports101AndKeepsTheEarlierFile) {
  if (!testing_support::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // A write that the device refuses: the stream is pointed at /dev/full.
  TempDir dir;
  const std::string target = dir.file("keep.bin");
  testing_support::writeBytes(target, {4, 4});
  platform::PendingSave save;
  ASSERT_EQ(platform::beginSave(save, target), 0);
  ASSERT_NE(std::freopen("/dev/full", "wb", save.stream), nullptr);
  std::vector<char> big(1 << 16, 'x');
  std::fwrite(big.data(), 1, big.size(), save.stream);
  EXPECT_EQ(platform::commitSave(save), platform::kDosWriteFailed);
  EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{4, 4}));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"keep.bin"});
}

TEST(DosErrors, OpenAndCreateFailures) {
  TempDir dir;
  int error = 0;
  EXPECT_EQ(platform::openForReading(dir.file("none"), error), nullptr);
  EXPECT_EQ(error, platform::kDosFileNotFound);
  EXPECT_EQ(platform::openForReading(dir.file("none/x"), error), nullptr);
  EXPECT_EQ(error, platform::kDosPathNotFound);
  EXPECT_EQ(platform::openForReading(dir.path(), error), nullptr);  // a folder is no file
  EXPECT_EQ(error, platform::kDosAccessDenied);
  platform::PendingSave save;
  EXPECT_EQ(platform::beginSave(save, dir.file("none/x")), platform::kDosPathNotFound);
  EXPECT_EQ(platform::saveFile(dir.file("none\\x"), "a", 1), platform::kDosPathNotFound);
}

}  // namespace

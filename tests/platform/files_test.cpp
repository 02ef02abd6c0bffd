#include "platform/files.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::readBytes;
using testing_support::TempDir;

std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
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

mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

struct SaveAsUser {
  std::string target;
  int result = -1;
};

int saveFiveBytes(void* context) {
  auto& save = *static_cast<SaveAsUser*>(context);
  return platform::saveFile(save.target, "fresh", 5);
}

TEST(SaveFile, ATargetTheUserMayNotWriteIsRefusedAndKept) {
  // Root may write anything: the save runs as an ordinary user.
  TempDir dir;
  testing_support::openToEveryone(dir.path());
  const std::string target = dir.file("locked.gri");
  testing_support::writeBytes(target, {1, 2, 3});
  ::chmod(target.c_str(), 0444);
  SaveAsUser save{target};
  EXPECT_EQ(testing_support::runAsOrdinaryUser(saveFiveBytes, &save), platform::kDosAccessDenied);
  EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(modeOf(target), 0444u);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"locked.gri"});
  // The same file made writable is replaced, as a plain open would allow.
  ::chmod(target.c_str(), 0666);
  EXPECT_EQ(testing_support::runAsOrdinaryUser(saveFiveBytes, &save), platform::kDosOk);
  EXPECT_EQ(readBytes(target).size(), 5u);
}

TEST(SaveFile, AReplacedFileKeepsItsPermissionBits) {
  TempDir dir;
  const mode_t old = ::umask(022);
  for (const mode_t mode : {0600u, 0640u, 0755u, 0444u}) {
    SCOPED_TRACE(mode);
    const std::string target = dir.file("kept" + std::to_string(mode));
    testing_support::writeBytes(target, {1});
    ::chmod(target.c_str(), mode);
    ASSERT_EQ(platform::saveFile(target, "ab", 2), 0);
    EXPECT_EQ(modeOf(target), mode);
    EXPECT_EQ(readBytes(target).size(), 2u);
  }
  ::umask(old);
}

TEST(SaveFile, AReplacedFileKeepsItsOwnerWhereTheSystemAllows) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  const std::string target = dir.file("theirs.gri");
  testing_support::writeBytes(target, {1});
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(platform::saveFile(target, "ab", 2), 0);
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

TEST(SaveFile, ALinkIsWrittenThroughAndStaysALink) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("real"));
  testing_support::writeBytes(dir.file("real/grid.gri"), {7, 7});
  // A relative link in another folder, a link to that link, and a dangling
  // link whose file a plain open would create.
  std::filesystem::create_symlink("real/grid.gri", dir.file("link.gri"));
  std::filesystem::create_symlink(dir.file("link.gri"), dir.file("chain.gri"));
  std::filesystem::create_symlink("real/new.gri", dir.file("dangling.gri"));
  const struct {
    const char* link;
    const char* file;
  } cases[] = {{"link.gri", "real/grid.gri"},
               {"chain.gri", "real/grid.gri"},
               {"dangling.gri", "real/new.gri"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    ASSERT_EQ(platform::saveFile(dir.file(c.link), c.link, std::strlen(c.link)), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.link)));
    const auto bytes = readBytes(dir.file(c.file));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.link);
  }
  EXPECT_EQ(entries(dir.file("real")), (std::vector<std::string>{"grid.gri", "new.gri"}));
}

TEST(SaveFile, NamesUpToTheLimitFitTheirTemporary) {
  TempDir dir;
  // "é" is two bytes: a cut must not split it.
  for (const std::size_t length : {1u, 244u, 245u, 250u, 254u, 255u}) {
    SCOPED_TRACE(length);
    std::string name;
    while (name.size() + 2 <= length) name += "\xc3\xa9";
    name.append(length - name.size(), 'n');
    const std::string target = dir.file(name);
    platform::PendingSave save;
    ASSERT_EQ(platform::beginSave(save, target), 0);
    const std::string temp = std::filesystem::path(save.tempPath).filename();
    EXPECT_LE(temp.size(), 255u);
    EXPECT_NE(temp.find(platform::kTemporaryMarker), std::string::npos);
    EXPECT_EQ(temp.substr(0, name.size() > 1 ? 2 : 1), name.substr(0, 2));  // the target's name
    for (std::size_t at = 0; at + 1 < temp.size(); ++at) {
      // Every lead byte of "é" is followed by its second byte.
      if (static_cast<unsigned char>(temp[at]) == 0xc3) {
        EXPECT_EQ(temp[at + 1], '\xa9');
      }
    }
    ASSERT_EQ(platform::commitSave(save), 0);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{name});
    std::filesystem::remove(target);
  }
}

TEST(SaveFile, ADeviceIsWrittenToNotReplaced) {
  TempDir dir;
  std::filesystem::create_symlink("/dev/null", dir.file("sink"));
  ASSERT_EQ(platform::saveFile(dir.file("sink"), "x", 1), 0);
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"sink"});
}

TEST(CommitSaves, NoTargetChangesUntilEveryFileIsComplete) {
  if (!testing_support::fileExists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  testing_support::writeBytes(dir.file("anim.flc"), {1});
  testing_support::writeBytes(dir.file("anim.pal"), {2});
  platform::PendingSave animation, palette, unused;
  ASSERT_EQ(platform::beginSave(animation, dir.file("anim.flc")), 0);
  ASSERT_EQ(platform::beginSave(palette, dir.file("anim.pal")), 0);
  std::fputs("animation", animation.stream);
  // The second file fails when it is completed: the first is not renamed.
  ASSERT_NE(std::freopen("/dev/full", "wb", palette.stream), nullptr);
  std::vector<char> big(1 << 16, 'x');
  std::fwrite(big.data(), 1, big.size(), palette.stream);
  platform::PendingSave* const both[] = {&animation, &unused, &palette};
  std::size_t failed = 99;
  EXPECT_EQ(platform::commitSaves(both, &failed), platform::kDosWriteFailed);
  EXPECT_EQ(failed, 2u);
  EXPECT_EQ(readBytes(dir.file("anim.flc")), std::vector<std::uint8_t>{1});
  EXPECT_EQ(readBytes(dir.file("anim.pal")), std::vector<std::uint8_t>{2});
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"anim.flc", "anim.pal"}));
  // Both complete: both renamed.
  ASSERT_EQ(platform::beginSave(animation, dir.file("anim.flc")), 0);
  ASSERT_EQ(platform::beginSave(palette, dir.file("anim.pal")), 0);
  std::fputs("A", animation.stream);
  std::fputs("P", palette.stream);
  EXPECT_EQ(platform::commitSaves(both), 0);
  EXPECT_EQ(readBytes(dir.file("anim.flc")), std::vector<std::uint8_t>{'A'});
  EXPECT_EQ(readBytes(dir.file("anim.pal")), std::vector<std::uint8_t>{'P'});
}

// A child begins a save, then ends as told; the parent looks at the folder.
// kBrokenPipe writes progress to a pipe whose reader has gone, as a run
// piped into `head` does; kIgnoredPipe does so with SIGPIPE ignored from
// the start, so the write only fails and the run goes on to its exit.
enum class Ending { kSignal, kExit, kBrokenPipe, kIgnoredPipe };
int endDuringSave(const std::string& target, Ending ending, int signalNumber,
                  platform::SaveStart start = platform::SaveStart::kThroughTemporary) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (ending == Ending::kIgnoredPipe) std::signal(SIGPIPE, SIG_IGN);
    platform::PendingSave save;
    if (platform::beginSave(save, target, start) != 0) ::_exit(3);
    std::fputs("partial", save.stream);
    std::fflush(save.stream);
    if (ending == Ending::kSignal) ::raise(signalNumber);
    if (ending == Ending::kBrokenPipe || ending == Ending::kIgnoredPipe) {
      int ends[2];
      if (::pipe(ends) != 0) ::_exit(5);
      ::close(ends[0]);
      (void)!::write(ends[1], "Loading", 7);
    }
    std::exit(4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

TEST(SaveFile, AnEndingSignalOrExitRemovesTheUnfinishedTemporary) {
  TempDir dir;
  const std::string target = dir.file("frame0.tga");
  testing_support::writeBytes(target, {9});
  // What the folder holds, cleared of leftovers so that each case is judged alone.
  auto leftInFolder = [&] {
    const auto names = entries(dir.path());
    for (const auto& name : names)
      if (name != "frame0.tga") std::filesystem::remove(dir.file(name));
    return names;
  };
  // Every signal whose default ends the program: those a user sends, those
  // a run meets by itself (a closed pipe, a file-size or CPU limit), and the
  // crash signals, here sent rather than raised by a fault.
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ, SIGXCPU,
                                 SIGALRM, SIGUSR1, SIGUSR2, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(signalNumber);
    const int status = endDuringSave(target, Ending::kSignal, signalNumber);
    // A sanitizer's crash handler, given the signal back, reports it and
    // exits instead; either way the run must not carry on to its own exit.
    const bool crash = signalNumber == SIGSEGV || signalNumber == SIGBUS ||
                       signalNumber == SIGFPE || signalNumber == SIGILL;
    const bool reported = crash && WIFEXITED(status) && WEXITSTATUS(status) != 4;
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) || reported);
    EXPECT_EQ(leftInFolder(), std::vector<std::string>{"frame0.tga"});
  }
  const struct {
    Ending ending;
    int signalNumber;  // 0: the child exits with 4
  } runs[] = {{Ending::kExit, 0}, {Ending::kBrokenPipe, SIGPIPE}, {Ending::kIgnoredPipe, 0}};
  for (const auto& run : runs) {
    SCOPED_TRACE(static_cast<int>(run.ending));
    const int status = endDuringSave(target, run.ending, 0);
    if (run.signalNumber == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4);
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == run.signalNumber);
    }
    EXPECT_EQ(leftInFolder(), std::vector<std::string>{"frame0.tga"});
  }
  EXPECT_EQ(readBytes(target), std::vector<std::uint8_t>{9});
}

// A file that is not there yet, written under its own name: it is there
// from the start, and everything that ends a save without its commit takes
// it away again, so no partial file is ever left under the name.
TEST(FreshSave, AMissingTargetIsWrittenUnderItsOwnNameAndGoesWhenTheSaveFails) {
  const bool haveFull = testing_support::fileExists("/dev/full");
  enum class End { kCommit, kAbandon, kFailedCommit, kFailedFinish, kFinishThenCommit };
  const struct {
    const char* what;
    End end;
  } cases[] = {
      {"committed", End::kCommit},
      {"abandoned", End::kAbandon},
      {"the commit's flush fails", End::kFailedCommit},
      {"finishSave's flush fails", End::kFailedFinish},
      {"finished on one call, committed on another", End::kFinishThenCommit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool failing = c.end == End::kFailedCommit || c.end == End::kFailedFinish;
    if (failing && !haveFull) continue;
    TempDir dir;
    const std::string target = dir.file("f0.tga");
    const mode_t old = ::umask(027);
    platform::PendingSave save;
    ASSERT_EQ(platform::beginSave(save, target, platform::SaveStart::kFreshUnderOwnName), 0);
    ::umask(old);
    EXPECT_TRUE(save.underOwnName);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"f0.tga"});  // no temporary
    std::fputs("whole", save.stream);
    if (failing) {
      ASSERT_NE(std::freopen("/dev/full", "wb", save.stream), nullptr);
      std::vector<char> big(1 << 16, 'x');
      std::fwrite(big.data(), 1, big.size(), save.stream);
    }
    switch (c.end) {
      case End::kCommit:
        EXPECT_EQ(platform::commitSave(save), 0);
        break;
      case End::kAbandon:
        platform::abandonSave(save);
        break;
      case End::kFailedCommit:
        EXPECT_EQ(platform::commitSave(save), platform::kDosWriteFailed);
        break;
      case End::kFailedFinish:
        EXPECT_EQ(platform::finishSave(save), platform::kDosWriteFailed);
        EXPECT_EQ(platform::commitSave(save), platform::kDosWriteFailed);
        break;
      case End::kFinishThenCommit: {
        EXPECT_EQ(platform::finishSave(save), 0);
        std::thread other([&] { EXPECT_EQ(platform::commitSave(save), 0); });
        other.join();
        break;
      }
    }
    const bool kept = c.end == End::kCommit || c.end == End::kFinishThenCommit;
    EXPECT_EQ(entries(dir.path()),
              kept ? std::vector<std::string>{"f0.tga"} : std::vector<std::string>{});
    if (kept) {
      EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{'w', 'h', 'o', 'l', 'e'}));
      EXPECT_EQ(modeOf(target), 0640u);  // as a plain open under the mask
      platform::abandonSave(save);       // after the commit: nothing to take away
      EXPECT_TRUE(testing_support::fileExists(target));
    }
  }
}

TEST(FreshSave, ANameAlreadyTakenGoesThroughATemporaryAndKeepsWhatIsThere) {
  TempDir dir;
  const std::string target = dir.file("f0.tga");
  testing_support::writeBytes(target, {7});
  std::filesystem::create_symlink("f0.tga", dir.file("link.tga"));
  for (const std::string& name : {target, dir.file("link.tga")}) {
    SCOPED_TRACE(name);
    platform::PendingSave save;
    ASSERT_EQ(platform::beginSave(save, name, platform::SaveStart::kFreshUnderOwnName), 0);
    EXPECT_FALSE(save.underOwnName);
    std::fputs("new", save.stream);
    EXPECT_EQ(readBytes(target), std::vector<std::uint8_t>{7});  // untouched until the commit
    platform::abandonSave(save);
    EXPECT_EQ(readBytes(target), std::vector<std::uint8_t>{7});
  }
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.tga")));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"f0.tga", "link.tga"}));
  // A folder in the way and a missing folder are refused as the open refuses them.
  std::filesystem::create_directory(dir.file("f1.tga"));
  platform::PendingSave save;
  EXPECT_EQ(platform::beginSave(save, dir.file("f1.tga"), platform::SaveStart::kFreshUnderOwnName),
            platform::kDosAccessDenied);
  EXPECT_EQ(
      platform::beginSave(save, dir.file("none/f0.tga"), platform::SaveStart::kFreshUnderOwnName),
      platform::kDosPathNotFound);
}

TEST(FreshSave, AnEndingSignalOrExitRemovesTheFileNotYetCommitted) {
  TempDir dir;
  const std::string target = dir.file("frame0.tga");
  for (const int signalNumber : {SIGINT, SIGTERM, SIGPIPE, SIGXFSZ}) {
    SCOPED_TRACE(signalNumber);
    const int status = endDuringSave(target, Ending::kSignal, signalNumber,
                                     platform::SaveStart::kFreshUnderOwnName);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
  }
  const int status =
      endDuringSave(target, Ending::kExit, 0, platform::SaveStart::kFreshUnderOwnName);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
}

// The first saves of a run begun on many threads at once: the handlers are
// installed once, so a signal still ends the run, and every temporary goes.
TEST(SaveFile, SavesBegunOnManyThreadsAtOnceStillEndOnASignal) {
  TempDir dir;
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr int kThreads = 16;
    std::vector<platform::PendingSave> saves(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int k = 0; k < kThreads; ++k) {
      threads.emplace_back([&, k] {
        ++ready;
        while (ready.load() < kThreads) {
        }
        if (platform::beginSave(saves[k], dir.file("f" + std::to_string(k) + ".tga")) != 0)
          ::_exit(3);
      });
    }
    for (std::thread& thread : threads) thread.join();
    ::raise(SIGTERM);
    ::_exit(4);
  }
  // A second install would make the handler call itself for ever: give it
  // five seconds.
  int status = 0;
  for (int tries = 0; tries < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++tries)
    ::usleep(10000);
  if (::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    FAIL() << "the run did not end on SIGTERM";
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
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
  // A folder where the file should go cannot be opened for writing.
  EXPECT_EQ(platform::saveFile(dir.path(), "a", 1), platform::kDosAccessDenied);
}

TEST(SaveFile, ALinkThatLeadsNowhereIsRefusedAsTheOpenRefusesIt) {
  // Two links naming each other: a plain open fails, so the save must fail
  // too, and neither link may be replaced by a regular file.
  TempDir dir;
  std::filesystem::create_symlink("ping.gri", dir.file("pong.gri"));
  std::filesystem::create_symlink("pong.gri", dir.file("ping.gri"));
  EXPECT_EQ(std::fopen(dir.file("ping.gri").c_str(), "wb"), nullptr);
  EXPECT_EQ(platform::saveFile(dir.file("ping.gri"), "a", 1), platform::kDosAccessDenied);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("ping.gri")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("pong.gri")));
  EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"ping.gri", "pong.gri"}));
}

// The folder of a save is moved away while the save is under way: the
// rename into the target's path fails, and the temporary is removed where
// the folder now is, at the commit and on an ending signal alike.
TEST(SaveFile, AFolderMovedDuringTheSaveKeepsNoTemporary) {
  TempDir dir;
  const std::string folder = dir.file("out");
  const std::string moved = dir.file("moved");
  std::filesystem::create_directory(folder);
  platform::PendingSave save;
  ASSERT_EQ(platform::beginSave(save, folder + "/f0.tga"), 0);
  std::fputs("frame", save.stream);
  std::filesystem::rename(folder, moved);
  EXPECT_EQ(platform::commitSave(save), platform::kDosWriteFailed);
  EXPECT_EQ(entries(moved), std::vector<std::string>{});
  EXPECT_STREQ(platform::failureCause(folder + "/f0.tga", platform::kDosWriteFailed),
               "its folder has gone");
  std::filesystem::rename(moved, folder);

  const pid_t child = ::fork();
  if (child == 0) {
    platform::PendingSave signalled;
    if (platform::beginSave(signalled, folder + "/f1.tga") != 0) ::_exit(3);
    std::filesystem::rename(folder, moved);
    ::raise(SIGTERM);
    ::_exit(4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(entries(moved), std::vector<std::string>{});
}

// Targets whose path is just short of PATH_MAX: the temporary's path is cut
// to fit it as well, and the save lands where the target names.
TEST(SaveFile, PathsUpToTheLimitFitTheirTemporary) {
  TempDir dir;
  for (const std::size_t length : {4085u, 4090u, 4095u}) {
    SCOPED_TRACE(length);
    // Folders of 200 characters down to where the file's name of at least
    // 20 characters completes the length.
    std::string folder = dir.path();
    while (folder.size() + 1 + 200 + 1 + 20 <= length) {
      folder += "/" + std::string(200, 'd');
      std::filesystem::create_directory(folder);
    }
    const std::string target = folder + "/" + std::string(length - folder.size() - 1, 'n');
    ASSERT_EQ(target.size(), length);
    platform::PendingSave save;
    ASSERT_EQ(platform::beginSave(save, target), 0);
    EXPECT_LT(save.tempPath.size(), static_cast<std::size_t>(PATH_MAX));
    EXPECT_NE(save.tempPath.find(platform::kTemporaryMarker), std::string::npos);
    std::fputs("ok", save.stream);
    ASSERT_EQ(platform::commitSave(save), 0);
    EXPECT_EQ(readBytes(target), (std::vector<std::uint8_t>{'o', 'k'}));
    std::filesystem::remove_all(dir.path() + "/" + std::string(200, 'd'));
  }
}

// The DOS numbers say too little where the name itself is the trouble.
TEST(DosErrors, FailuresNameTheirTrueCause) {
  TempDir dir;
  const std::string longPart(NAME_MAX + 1, 'n');
  const std::string longPath = dir.path() + std::string(PATH_MAX, '/') + "x";
  const struct {
    std::string name;
    int dosError;
    const char* cause;  // null: the DOS number says it
  } cases[] = {
      {dir.file(longPart), platform::kDosAccessDenied, "name too long"},
      {dir.file(longPart + "/x"), platform::kDosPathNotFound, "name too long"},
      {longPath, platform::kDosAccessDenied, "name too long"},
      {dir.path(), platform::kDosAccessDenied, "it is a folder"},
      {dir.file("gone/x"), platform::kDosWriteFailed, "its folder has gone"},
      {dir.file("gone/x"), platform::kDosPathNotFound, nullptr},
      {dir.file("x"), platform::kDosWriteFailed, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 80));
    const char* cause = platform::failureCause(c.name, c.dosError);
    EXPECT_EQ(cause ? std::string(cause) : "", c.cause ? std::string(c.cause) : "");
  }
  // What a plain open of those names does, so that a save reports it truly.
  EXPECT_EQ(platform::saveFile(dir.file(longPart), "a", 1), platform::kDosAccessDenied);
  EXPECT_STREQ(platform::saveFailureReason(dir.file(longPart), platform::kDosAccessDenied),
               "name too long");
  EXPECT_STREQ(platform::saveFailureReason(dir.file("none/x"), platform::kDosPathNotFound),
               "no such folder");
}

}  // namespace

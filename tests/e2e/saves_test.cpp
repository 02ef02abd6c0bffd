// How the three programs save: a target the user may not write is refused
// and kept (checked as an ordinary user, since root may write anything), a
// run with several outputs changes none of them when one fails, and an
// interrupted run leaves no temporary behind and ends by its signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readBytes;
using testing_support::writeBytes;
using Bytes = std::vector<std::uint8_t>;

const std::string kData = std::string(SUITE_SOURCE_DIR) + "/data/";
const Bytes kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

struct Saves : ::testing::Test {
  testing_support::TempDir dir;
  void SetUp() override {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    fs::copy(kData + "fnt", dir.file("fnt"));
    fs::copy_file(kData + "photo1.tga", dir.file("photo1.tga"));
    fs::copy_file(kData + "photo2.tga", dir.file("photo2.tga"));
    fs::copy_file(kData + "sample.gri", dir.file("grid.gri"));
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.is_directory()) testing_support::openToEveryone(entry.path());
    }
    testing_support::openToEveryone(dir.path());
  }
  std::vector<std::string> temporaries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename();
      if (name.find(platform::kTemporaryMarker) != std::string::npos) names.push_back(name);
    }
    return names;
  }
};

struct ProtectedCase {
  const char* label;
  const char* program;
  std::vector<std::string> args;
  const char* locked;     // the write-protected target
  const char* untouched;  // another earlier output the failed run must keep, or null
  int status;
  const char* message;  // on standard error
};

TEST_F(Saves, AWriteProtectedTargetIsRefusedAndKept) {
  const ProtectedCase cases[] = {
      {"meshswap",
       "meshswap",
       {"grid.gri", "out.gri"},
       "out.gri",
       nullptr,
       255,
       "can't write : out.gri (permission denied)\n"},
      {"valdor grid",
       "valdor",
       {"photo1", "photo2", "2", "f", "grid"},
       "grid.gri",
       nullptr,
       5,
       "Runtime error 5\n"},
      {"valdor frame",
       "valdor",
       {"photo1", "photo2", "3", "f"},
       "f1.tga",
       nullptr,
       5,
       "Runtime error 5\n"},
      {"framlet animation",
       "framlet",
       {"-q", "-o", "anim", "photo1.tga", "photo2.tga"},
       "anim.flc",
       nullptr,
       2,
       "fatal: unable to create anim.flc (permission denied)\n"},
      // The palette is refused after the whole animation was built: the
      // earlier animation stays as it was too.
      {"framlet palette",
       "framlet",
       {"-q", "-o", "anim", "-s", "anim", "photo1.tga", "photo2.tga"},
       "anim.pal",
       "anim.flc",
       2,
       "fatal: error creating anim.pal\n"},
  };
  for (const ProtectedCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The grid file is read before it is saved: it holds a real grid.
    const bool grid = std::string(c.locked) == "grid.gri";
    const Bytes before = grid ? readBytes(kData + "sample.gri") : kEarlier;
    writeBytes(dir.file(c.locked), before);
    ::chmod(dir.file(c.locked).c_str(), 0444);
    if (c.untouched) {
      writeBytes(dir.file(c.untouched), kEarlier);
      ::chmod(dir.file(c.untouched).c_str(), 0666);  // the run could replace it
    }
    const auto r = testing_support::runProgramAsOrdinaryUser(
        testing_support::programPath(c.program), c.args, dir.path());
    EXPECT_EQ(r.exitCode, c.status) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(readBytes(dir.file(c.locked)), before);
    EXPECT_EQ(fs::status(dir.file(c.locked)).permissions() & fs::perms::all, fs::perms(0444));
    if (c.untouched) {
      EXPECT_EQ(readBytes(dir.file(c.untouched)), kEarlier);
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    ::chmod(dir.file(c.locked).c_str(), 0644);
    if (!grid) fs::remove(dir.file(c.locked));
    if (c.untouched) fs::remove(dir.file(c.untouched));
  }
}

TEST_F(Saves, AFailedPaletteLeavesTheEarlierAnimation) {
  // A folder where the palette should go cannot be opened for writing, root
  // or not.
  writeBytes(dir.file("anim.flc"), kEarlier);
  fs::create_directory(dir.file("anim.pal"));
  const auto r =
      testing_support::runProgram(testing_support::programPath("framlet"),
                                  {"-q", "-o", "anim", "-s", "anim", "photo1.tga"}, dir.path());
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "fatal: error creating anim.pal\n");
  EXPECT_EQ(readBytes(dir.file("anim.flc")), kEarlier);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// framlet is held in the middle of writing its animation: the second frame
// is a pipe that nobody writes yet, so the run waits on it with the first
// frame already in the temporary.
TEST_F(Saves, AnInterruptedAnimationLeavesNoTemporary) {
  Bytes grey;
  for (int i = 0; i < 256; ++i) grey.insert(grey.end(), 3, static_cast<std::uint8_t>(i));
  writeBytes(dir.file("grey.pal"), grey);
  ASSERT_EQ(::mkfifo(dir.file("held.tga").c_str(), 0600), 0);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    writeBytes(dir.file("anim.flc"), kEarlier);
    const pid_t child =
        testing_support::startProgram({testing_support::programPath("framlet"), "-q", "-o", "anim",
                                       "-p", "grey", "photo1.tga", "held.tga"},
                                      "/dev/null", dir.path());
    ASSERT_GT(child, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (temporaries().empty() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(temporaries().size(), 1u);
    ::kill(child, signalNumber);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(readBytes(dir.file("anim.flc")), kEarlier);
  }
}

TEST_F(Saves, AnInterruptedCalculationLeavesNoTemporary) {
  // A long batch run, stopped once its first frames are on disk: whichever
  // frame was being saved, its temporary goes with the program.
  const pid_t child = testing_support::startProgram(
      {testing_support::programPath("valdor"), "photo1", "photo2", "2048", "f", "grid"},
      "/dev/null", dir.path());
  ASSERT_GT(child, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!testing_support::fileExists(dir.file("f3.tga")) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

}  // namespace

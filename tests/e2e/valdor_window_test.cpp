// The real valdor in a real window: Xvfb on a free display, xdotool as the
// user's hand through the title, the language choice, a drag and a key; then
// the grid file and the frames, checked against a batch run of the same grid.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/window_test.h"

namespace {

using testing_support::waitForExit;
using testing_support::waitForStatus;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::readBytes;

const std::string kData = std::string(SUITE_SOURCE_DIR) + "/data/";
constexpr int kScale = 2;  // a 1280 × 1024 screen holds the editing display twice over

struct ValdorWindow : testing_support::WindowTest {
  void SetUp() override {
    startDisplay(141, false);
    if (!displayReady()) return;
    fs::copy(kData + "fnt", dir.file("fnt"));
    fs::copy_file(kData + "photo1.tga", dir.file("photo1.tga"));
    fs::copy_file(kData + "photo2.tga", dir.file("photo2.tga"));
    fs::create_directory(dir.file("win"));
    fs::create_directory(dir.file("batch"));
  }

  // Where the picture lies in the window: its scale and the black border.
  int scale = kScale, left = 0, top = 0;
  // Window coordinates of an editing-display pixel: the middle of its square.
  std::string atX(int pixel) const { return std::to_string(left + scale * pixel + scale / 2); }
  std::string atY(int pixel) const { return std::to_string(top + scale * pixel + scale / 2); }

  bool temporaryLeft() const {
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.path().filename().string().find(".tmp-") != std::string::npos) return true;
    }
    return false;
  }

  // A press held long enough for the program's next reading to see the button down.
  void click(const std::string& window, int x, int y) {
    xdotool({"mousemove", "--window", window, atX(x), atY(y), "sleep", "0.1", "mousedown", "1",
             "sleep", "0.2", "mouseup", "1", "sleep", "0.2"});
  }

  // Enter on the title screen, then English and OK on the language screen.
  // Each screen resets the mouse as it starts: give it time to come up first.
  void passTitleAndLanguage(const std::string& window) {
    xdotool({"sleep", "0.3", "key", "--window", window, "Return", "sleep", "0.5"});
    click(window, 250, 195);  // English
    click(window, 300, 305);  // OK
  }

  // Drags the inner grid point (5, 5) by (10, 5) and presses a key: the
  // calculation starts.
  void dragInnerPointAndGo(const std::string& window) {
    xdotool({"sleep",    "0.5",   "mousemove", "--window", window,     atX(162), atY(101),
             "sleep",    "0.1",   "mousedown", "1",        "sleep",    "0.2",    "mousemove",
             "--window", window,  atX(172),    atY(106),   "sleep",    "0.2",    "mouseup",
             "1",        "sleep", "0.3",       "key",      "--window", window,   "g"});
  }
  void expectInnerPointMoved() {
    const auto grid = readBytes(dir.file("save.gri"));
    ASSERT_EQ(grid.size(), 968u);
    const int k = 4 * (5 * 11 + 5);
    EXPECT_EQ(grid[k] | (grid[k + 1] << 8), 170);
    EXPECT_EQ(grid[k + 2] | (grid[k + 3] << 8), 105);
  }

  // Starts valdor on `frameCount` frames saved as win/save and waits for its
  // window; `window` is empty when none came.
  pid_t startValdor(const char* frameCount, std::string& window) {
    const pid_t valdor = testing_support::startProgram(
        {testing_support::programPath("valdor"), "photo1", "photo2", frameCount, "win/save"},
        dir.file("valdor.out"), dir.path());
    if (valdor <= 0) return valdor;
    const std::string id = xdotool({"search", "--sync", "--onlyvisible", "--name", "VALDOR v3.0"});
    window = id.substr(0, id.find('\n'));
    return valdor;
  }
};

TEST_F(ValdorWindow, TitleLanguageDragAndKeyInTheRealWindow) {
  std::string window;
  const pid_t valdor = startValdor("3", window);
  ASSERT_GT(valdor, 0);
  ASSERT_FALSE(window.empty());

  passTitleAndLanguage(window);
  dragInnerPointAndGo(window);
  ASSERT_EQ(waitForExit(valdor, 30), 0);
  expectInnerPointMoved();

  // The window run's frames are those a batch run makes from the same grid.
  fs::copy_file(dir.file("save.gri"), dir.file("same.gri"));
  ::unsetenv("DISPLAY");
  const auto batch =
      testing_support::runProgram(testing_support::programPath("valdor"),
                                  {"photo1", "photo2", "3", "batch/save", "same"}, dir.path());
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  for (int f = 0; f < 3; ++f) {
    const std::string name = "save" + std::to_string(f) + ".tga";
    const auto frame = readBytes(dir.file("win/" + name));
    EXPECT_EQ(frame.size(), 192018u) << name;
    EXPECT_TRUE(frame == readBytes(dir.file("batch/" + name))) << name;
  }
  EXPECT_NE(testing_support::readBytes(dir.file("valdor.out")).size(), 0u);
}

// A hand holding Enter on the title screen, then a window made larger by the
// user: the key's repeats answer no later screen, and the picture, scaled by
// a whole factor and centred, takes the drag where it shows the point.
TEST_F(ValdorWindow, HeldEnterAndAResizedWindow) {
  std::string window;
  const pid_t valdor = startValdor("2", window);
  ASSERT_GT(valdor, 0);
  ASSERT_FALSE(window.empty());
  xdotool({"sleep", "0.3", "keydown", "--window", window, "Return", "sleep", "1.5", "keyup",
           "--window", window, "Return", "sleep", "0.5"});
  int status = 0;
  ASSERT_EQ(::waitpid(valdor, &status, WNOHANG), 0) << "the held Enter ran through the screens";
  EXPECT_FALSE(fs::exists(dir.file("save.gri")));

  // 1000 × 700 holds the 640 × 400 picture once, centred: 180 and 150 pixels
  // of black around.  The size stays when the next screen sets its mode.
  xdotool({"windowsize", "--sync", window, "1000", "700", "sleep", "0.5"});
  scale = 1;
  left = 180;
  top = 150;
  click(window, 300, 305);  // OK
  dragInnerPointAndGo(window);
  ASSERT_EQ(waitForExit(valdor, 30), 0);
  expectInnerPointMoved();
}

TEST_F(ValdorWindow, ALostDisplayEndsTheRunAsClosingTheWindowDoes) {
  std::string window;
  const pid_t valdor = startValdor("3", window);
  ASSERT_GT(valdor, 0);
  ASSERT_FALSE(window.empty());
  xvfb->stop();  // the X server goes away under the running program
  EXPECT_EQ(waitForExit(valdor, 10), 1);
  EXPECT_FALSE(temporaryLeft());
}

TEST_F(ValdorWindow, ALostDisplayDuringTheCalculationEndsItWithNoTemporaryLeft) {
  std::string window;
  const pid_t valdor = startValdor("2048", window);
  ASSERT_GT(valdor, 0);
  ASSERT_FALSE(window.empty());
  passTitleAndLanguage(window);
  xdotool({"sleep", "0.5", "key", "--window", window, "g"});
  const auto until = Clock::now() + std::chrono::seconds(20);
  // Killed as soon as the first frame is on disk: the calculation takes every
  // core, which other tests running beside this one need too.
  while (!fs::exists(dir.file("win/save0.tga")) && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(fs::exists(dir.file("win/save0.tga")));
  xvfb->stop();
  EXPECT_EQ(waitForExit(valdor, 10), 1);
  EXPECT_FALSE(temporaryLeft());
  EXPECT_FALSE(fs::exists(dir.file("win/save2047.tga")));  // it did not run on unseen
}

// Another client (a window manager's kill, a script) destroys the window: on
// the editing screen and during the calculation the run ends as a lost
// display ends it, in words and not with the X library's raw error.
TEST_F(ValdorWindow, AWindowDestroyedByAnotherClientEndsTheRunAsALostDisplayDoes) {
  for (const char* when : {"editing", "calculating"}) {
    SCOPED_TRACE(when);
    const bool calculating = std::string(when) == "calculating";
    const pid_t valdor = testing_support::startProgram(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>valdor.err", testing_support::programPath("valdor"),
         "photo1", "photo2", calculating ? "2048" : "3", "win/save"},
        dir.file("valdor.out"), dir.path());
    ASSERT_GT(valdor, 0);
    const std::string id = xdotool({"search", "--sync", "--onlyvisible", "--name", "VALDOR v3.0"});
    const std::string window = id.substr(0, id.find('\n'));
    ASSERT_FALSE(window.empty());
    passTitleAndLanguage(window);
    if (calculating) {
      xdotool({"sleep", "0.5", "key", "--window", window, "g"});
      const auto until = Clock::now() + std::chrono::seconds(20);
      while (!fs::exists(dir.file("win/save0.tga")) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ASSERT_TRUE(fs::exists(dir.file("win/save0.tga")));
    }
    xdotool({"windowclose", window});
    EXPECT_EQ(waitForExit(valdor, 10), 1);
    const auto err = readBytes(dir.file("valdor.err"));
    const std::string said(err.begin(), err.end());
    EXPECT_NE(said.find("valdor: the window has gone away"), std::string::npos) << said;
    EXPECT_EQ(said.find("X Error"), std::string::npos) << said;
    EXPECT_FALSE(temporaryLeft());
    EXPECT_FALSE(fs::exists(dir.file("win/save2047.tga")));
    for (const auto& entry : fs::directory_iterator(dir.file("win"))) fs::remove(entry.path());
  }
}

TEST_F(ValdorWindow, TerminationSignalsEndItWithTheirOwnStatus) {
  for (const int signalNumber : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signalNumber);
    std::string window;
    const pid_t valdor = startValdor("3", window);
    ASSERT_GT(valdor, 0);
    ASSERT_FALSE(window.empty());
    ::kill(valdor, signalNumber);
    const int status = waitForStatus(valdor, 10);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << status;
  }
}

}  // namespace

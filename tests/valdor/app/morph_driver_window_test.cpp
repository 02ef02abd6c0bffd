// The real valdor in a real window, driven by xdotool the way hands and
// touchpads drive it: screenshots of the editing screen against the screen
// the same run draws without a window, quick taps, extended keys and a window
// made too small.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/window_test.h"
#include "valdor/app/morph_driver.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/mouse_pointer.h"

namespace {

using testing_support::stillRunning;
using testing_support::waitForExit;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::readBytes;

const std::string kData = std::string(SUITE_SOURCE_DIR) + "/data/";
constexpr int kScale = 2;  // a 1280 × 1024 screen holds the editing display twice over
// Where the hand leaves the pointer on the editing screen: on black, clear
// of every text and photograph.
constexpr int kRestX = 600;
constexpr int kRestY = 386;

std::string field(const std::string& shellVars, const std::string& name) {
  const auto at = shellVars.find(name + "=");
  if (at == std::string::npos) return "";
  const auto end = shellVars.find('\n', at);
  return shellVars.substr(at + name.size() + 1, end - at - name.size() - 1);
}

// The arrow's colour at (x, y) when it stands at (ax, ay); -1 where it is see-through.
int arrowPixel(int ax, int ay, int x, int y) {
  const int r = y - ay, c = x - ax;
  if (r < 0 || r >= morph::kArrowRows || c < 0 || c >= morph::kArrowColumns) return -1;
  const unsigned bit = 0x8000u >> c;
  if ((morph::kArrowMask[r] & bit) == 0) return -1;
  return (morph::kArrowColour[r] & bit) != 0 ? 15 : 0;
}

struct ValdorScreens : testing_support::WindowTest {
  std::string window;
  pid_t valdor = -1;

  void SetUp() override {
    startDisplay(161, true);
    if (!displayReady()) return;
    for (const char* folder : {"", "ref/"}) {
      fs::create_directories(dir.file(std::string(folder) + "win"));
      fs::copy(kData + "fnt", dir.file(std::string(folder) + "fnt"));
      for (const char* photo : {"photo1.tga", "photo2.tga"})
        fs::copy_file(kData + photo, dir.file(std::string(folder) + photo));
    }
  }

  void TearDown() override {
    if (valdor > 0 && stillRunning(valdor)) {
      ::kill(valdor, SIGKILL);
      ::waitpid(valdor, nullptr, 0);
    }
    WindowTest::TearDown();
  }

  int scale = kScale, left = 0, top = 0;
  std::string atX(int pixel) const { return std::to_string(left + scale * pixel + scale / 2); }
  std::string atY(int pixel) const { return std::to_string(top + scale * pixel + scale / 2); }

  void start(const char* frameCount) {
    valdor = testing_support::startProgram(
        {testing_support::programPath("valdor"), "photo1", "photo2", frameCount, "win/save"},
        dir.file("valdor.out"), dir.path());
    ASSERT_GT(valdor, 0);
    const std::string id = xdotool({"search", "--sync", "--onlyvisible", "--name", "VALDOR v3.0"});
    window = id.substr(0, id.find('\n'));
    ASSERT_FALSE(window.empty());
  }

  // A press held long enough for any poll to find the button down.
  void heldClick(int x, int y) {
    xdotool({"mousemove", "--window", window, atX(x), atY(y), "sleep", "0.1", "mousedown", "1",
             "sleep", "0.2", "mouseup", "1", "sleep", "0.2"});
  }
  // What a touchpad tap sends: press and release within a millisecond.
  void tap(int x, int y) {
    xdotool({"mousemove", "--window", window, atX(x), atY(y), "sleep", "0.1", "click", "1", "sleep",
             "0.3"});
  }
  void key(const char* name) { xdotool({"key", "--window", window, name, "sleep", "0.5"}); }
  // A key that ends valdor: its window may be gone before the key's release
  // reaches it, which xdotool reports as a failure of its own.
  void lastKey(const char* name) {
    testing_support::runProgram("/usr/bin/xdotool", {"key", "--window", window, name}, dir.path());
  }
  void rest() {
    xdotool({"mousemove", "--window", window, atX(kRestX), atY(kRestY), "sleep", "0.5"});
  }

  // The editing screen with nothing before it: a run with no window and no
  // hand, where the language comes from the locale (English) and the screen
  // is left in memory; the arrow taken off, its own pixels alone remain.
  static std::vector<std::uint8_t> editingScreenDrawnAfresh(const std::string& folder) {
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    const char* lang = std::getenv("LANG");
    const std::string keptLang = lang ? lang : "";
    ::setenv("LANG", "C", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    morph::ShellState shell;
    morph::makeHeadlessForTests(shell);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = morph::runMorphProgramToExit({"photo1", "photo2", "2", "win/save"}, shell);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0) << err;
    morph::hidePointer(shell);
    if (lang)
      ::setenv("LANG", keptLang.c_str(), 1);
    else
      ::unsetenv("LANG");
    fs::current_path(before);
    return {shell.display.videoMemory.begin(),
            shell.display.videoMemory.begin() + platform::kEditingWidth * 400};
  }

  // Window pixels that differ from `screen` with the arrow at (kRestX, kRestY),
  // seen through the editing palette; -1 when no screenshot could be read.
  int mismatchesWith(const std::vector<std::uint8_t>& screen) {
    const std::string geometry = xdotool({"getwindowgeometry", "--shell", window});
    const int wx = std::atoi(field(geometry, "X").c_str());
    const int wy = std::atoi(field(geometry, "Y").c_str());
    const std::string shot = dir.file("shot.ppm");
    const auto r = testing_support::runProgram(
        "/usr/bin/import", {"-window", "root", "-depth", "8", "ppm:" + shot}, dir.path());
    if (r.exitCode != 0) return -1;
    const auto ppm = readBytes(shot);
    std::istringstream header(
        std::string(ppm.begin(), ppm.begin() + std::min<std::size_t>(64, ppm.size())));
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    header >> magic >> w >> h >> maxValue;
    const std::size_t startAt = static_cast<std::size_t>(header.tellg()) + 1;
    if (magic != "P6" || w != 1280 || h != 1024 || ppm.size() != startAt + 3u * w * h) return -1;
    const morph::Palette palette = morph::buildEditingPalette();
    int wrong = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int arrow = arrowPixel(kRestX, kRestY, x, y);
        const std::uint8_t index =
            arrow >= 0 ? static_cast<std::uint8_t>(arrow) : screen[640 * y + x];
        const std::size_t at = startAt + 3u * static_cast<std::size_t>((wy + top + scale * y) * w +
                                                                       wx + left + scale * x);
        for (int c = 0; c < 3; ++c)
          wrong += ppm[at + c] != platform::sixToEightBits(palette[3 * index + c] & 0x3F);
      }
    }
    return wrong;
  }
};

// After the language screen the editing screen shows its own pixels and one
// arrow: nothing of the language screen where the pointer stood on it, and
// no arrow left behind where the pointer started.
TEST_F(ValdorScreens, TheEditingScreenShowsOnlyItsOwnPixelsAfterTheLanguageScreen) {
  const auto screen = editingScreenDrawnAfresh(dir.file("ref"));
  start("2");
  key("Return");
  heldClick(250, 195);  // English
  heldClick(300, 305);  // OK, the pointer left over "OK"
  rest();
  EXPECT_EQ(mismatchesWith(screen), 0);
  lastKey("Escape");
  EXPECT_EQ(waitForExit(valdor, 10), 1);
  EXPECT_FALSE(fs::exists(dir.file("save.gri")));
}

// Taps on the language lines, OK, a grid point and an output item: each is
// over before valdor polls, and each still counts where it was pressed.
TEST_F(ValdorScreens, TapsAndQuickDragsCount) {
  const auto screen = editingScreenDrawnAfresh(dir.file("ref"));
  start("2");
  key("Return");
  tap(250, 195);  // English
  tap(300, 305);  // OK
  rest();
  EXPECT_EQ(mismatchesWith(screen), 0) << "not the English editing screen";
  // Inner point (5, 5) flicked by (10, 5): press, move and release at once.
  xdotool({"mousemove", "--window", window, atX(162), atY(101), "sleep", "0.2", "mousedown", "1",
           "mousemove", "--window", window, atX(172), atY(106), "mouseup", "1", "sleep", "0.3"});
  tap(450, 345);  // "TGA intermediary file"
  lastKey("g");
  ASSERT_EQ(waitForExit(valdor, 30), 0);
  const auto grid = readBytes(dir.file("save.gri"));
  ASSERT_EQ(grid.size(), 968u);
  const int k = 4 * (5 * 11 + 5);
  EXPECT_EQ(grid[k] | (grid[k + 1] << 8), 170);
  EXPECT_EQ(grid[k + 2] | (grid[k + 3] << 8), 105);
  EXPECT_TRUE(fs::exists(dir.file("win/save.tga")));
  EXPECT_FALSE(fs::exists(dir.file("win/save0.tga")));
}

// An arrow key on the language screen comes as two codes; the second must not
// start the calculation from an editing screen nobody has seen.
TEST_F(ValdorScreens, AnArrowKeyOnTheLanguageScreenLeavesTheEditingScreenUp) {
  start("2");
  key("Return");
  key("Right");
  xdotool({"sleep", "1"});
  EXPECT_TRUE(stillRunning(valdor)) << "the arrow's second code started the calculation";
  EXPECT_FALSE(fs::exists(dir.file("save.gri")));
  lastKey("Escape");
  EXPECT_EQ(waitForExit(valdor, 10), 1);
  EXPECT_FALSE(fs::exists(dir.file("save.gri")));
  EXPECT_FALSE(fs::exists(dir.file("win/save0.tga")));
}

// Made smaller than the picture, the window comes back to it, so no item is
// cropped away: a tap on EXIT, at the window's new scale, ends the run.
TEST_F(ValdorScreens, TheWindowKeepsRoomForTheWholeScreen) {
  start("2");
  xdotool({"windowsize", window, "300", "200", "sleep", "0.5"});
  const std::string geometry = xdotool({"getwindowgeometry", "--shell", window});
  EXPECT_GE(std::atoi(field(geometry, "WIDTH").c_str()), 640);
  EXPECT_GE(std::atoi(field(geometry, "HEIGHT").c_str()), 400);
  scale = 1;
  key("Return");
  key("Return");  // the language screen answered from the keyboard
  tap(500, 365);  // EXIT
  EXPECT_EQ(waitForExit(valdor, 10), 1);
  EXPECT_FALSE(fs::exists(dir.file("save.gri")));
}

}  // namespace

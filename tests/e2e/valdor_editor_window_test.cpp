// The editing screen's own keys and the wheel in the real window: the
// preview on the screen against the frame the calculation then writes, the
// photographs in colour, undo, save and the unsaved edits, fullscreen and
// the progress in the title.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/window_test.h"

namespace {

using testing_support::waitForExit;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::readBytes;
using Bytes = std::vector<std::uint8_t>;

const std::string kData = std::string(SUITE_SOURCE_DIR) + "/data/";
constexpr int kScale = 2;  // a 1280 × 1024 screen holds the editing display twice over
constexpr int kTgaHeader = 18;

// A screenshot of the whole screen, red, green, blue from the top.
struct Shot {
  int width = 0, height = 0;
  Bytes rgb;
  const std::uint8_t* at(int x, int y) const { return rgb.data() + 3 * (y * width + x); }
};

struct EditorWindow : testing_support::WindowTest {
  std::string window;
  int originX = 0, originY = 0;  // the window's inside on the screen

  void SetUp() override {
    startDisplay(151, true);
    if (!displayReady()) return;
    fs::copy(kData + "fnt", dir.file("fnt"));
    fs::copy_file(kData + "photo1.tga", dir.file("photo1.tga"));
    fs::copy_file(kData + "photo2.tga", dir.file("photo2.tga"));
    fs::create_directory(dir.file("win"));
  }

  std::string atX(int pixel) const { return std::to_string(kScale * pixel + kScale / 2); }
  std::string atY(int pixel) const { return std::to_string(kScale * pixel + kScale / 2); }

  void click(int x, int y) {
    xdotool({"mousemove", "--window", window, atX(x), atY(y), "sleep", "0.1", "mousedown", "1",
             "sleep", "0.2", "mouseup", "1", "sleep", "0.2"});
  }

  void drag(int x0, int y0, int x1, int y1) {
    xdotool({"mousemove", "--window",  window,  atX(x0), atY(y0), "sleep",
             "0.1",       "mousedown", "1",     "sleep", "0.2",   "mousemove",
             "--window",  window,      atX(x1), atY(y1), "sleep", "0.2",
             "mouseup",   "1",         "sleep", "0.3"});
  }

  void key(const std::string& name) { xdotool({"key", "--window", window, name, "sleep", "0.2"}); }

  pid_t start(const std::vector<std::string>& args) {
    std::vector<std::string> command{testing_support::programPath("valdor")};
    command.insert(command.end(), args.begin(), args.end());
    const pid_t valdor = testing_support::startProgram(command, dir.file("valdor.out"), dir.path());
    if (valdor <= 0) return valdor;
    const std::string id = xdotool({"search", "--sync", "--onlyvisible", "--name", "VALDOR v3.0"});
    window = id.substr(0, id.find('\n'));
    // Enter on the title screen, then English and OK on the language screen.
    xdotool({"sleep", "0.3", "key", "--window", window, "Return", "sleep", "0.5"});
    click(250, 195);
    click(300, 305);
    xdotool({"sleep", "0.3"});
    std::istringstream geometry(xdotool({"getwindowgeometry", "--shell", window}));
    for (std::string line; std::getline(geometry, line);) {
      if (line.rfind("X=", 0) == 0) originX = std::stoi(line.substr(2));
      if (line.rfind("Y=", 0) == 0) originY = std::stoi(line.substr(2));
    }
    return valdor;
  }

  Shot screenshot() {
    const std::string file = dir.file("shot.ppm");
    const auto r = testing_support::runProgram(
        "/usr/bin/import", {"-window", "root", "-depth", "8", "ppm:" + file}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    Shot shot;
    in >> magic >> shot.width >> shot.height >> maxValue;
    in.get();
    shot.rgb.resize(3u * shot.width * shot.height);
    in.read(reinterpret_cast<char*>(shot.rgb.data()),
            static_cast<std::streamsize>(shot.rgb.size()));
    return shot;
  }

  // Pixels of photograph area `photoX` (0 or 320) on the screenshot that are
  // not the colours of `tga` (a frame or a photograph file).
  int differingPixels(const Shot& shot, int photoX, const Bytes& tga) const {
    int differing = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const std::uint8_t* seen = shot.at(originX + kScale * (photoX + x), originY + kScale * y);
        const std::uint8_t* bgr = tga.data() + kTgaHeader + 3 * (320 * y + x);
        if (seen[0] != bgr[2] || seen[1] != bgr[1] || seen[2] != bgr[0]) ++differing;
      }
    return differing;
  }
};

TEST_F(EditorWindow, PreviewIsTheWrittenFrameAndCtrlGShowsThePhotographsInColour) {
  const pid_t valdor = start({"--high-quality", "photo1", "photo2", "5", "win/save"});
  ASSERT_GT(valdor, 0);
  ASSERT_FALSE(window.empty());
  drag(162, 101, 180, 90);
  // Two notches down over the right photograph: frame 2.
  xdotool({"mousemove", "--window", window, atX(500), atY(100), "sleep", "0.1", "click", "5",
           "sleep", "0.1", "click", "5", "sleep", "0.4"});
  const Shot preview = screenshot();
  key("ctrl+g");
  const Shot colour = screenshot();
  key("g");
  ASSERT_EQ(waitForExit(valdor, 30), 0);

  const Bytes frame2 = readBytes(dir.file("win/save2.tga"));
  ASSERT_EQ(frame2.size(), 192018u);
  EXPECT_EQ(differingPixels(preview, 0, frame2), 0);
  EXPECT_GT(differingPixels(preview, 0, readBytes(dir.file("win/save1.tga"))), 10000);
  // In grey the right photograph is not its colours; in colour it is, but
  // for its grid lines and the pointer.
  const Bytes photo2 = readBytes(dir.file("photo2.tga"));
  EXPECT_GT(differingPixels(preview, 320, photo2), 50000);
  EXPECT_LT(differingPixels(colour, 320, photo2), 6000);
  EXPECT_EQ(differingPixels(colour, 0, frame2), 0);
}

TEST_F(EditorWindow, UndoRedoAndSaveThroughTheKeys) {
  const pid_t valdor = start({"photo1", "photo2", "2", "win/save"});
  ASSERT_GT(valdor, 0);
  drag(162, 101, 172, 106);  // A: point (5, 5) by (10, 5)
  key("ctrl+z");
  key("ctrl+shift+z");   // A again
  drag(65, 61, 69, 55);  // B: point (2, 3) by (4, -6)
  key("ctrl+z");         // B undone
  key("ctrl+z");         // A undone
  key("ctrl+y");         // A again
  key("ctrl+s");
  key("Escape");
  ASSERT_EQ(waitForExit(valdor, 10), 1);
  const Bytes grid = readBytes(dir.file("save.gri"));
  ASSERT_EQ(grid.size(), 968u);
  const auto value = [&](int at) {
    return static_cast<std::int16_t>(grid[at] | (grid[at + 1] << 8));
  };
  EXPECT_EQ(value(4 * (5 * 11 + 5)), 170);
  EXPECT_EQ(value(4 * (5 * 11 + 5) + 2), 105);
  EXPECT_EQ(value(4 * (2 * 11 + 3)), 64);
  EXPECT_EQ(value(4 * (2 * 11 + 3) + 2), 60);
  EXPECT_FALSE(fs::exists(dir.file("valdor-unsaved.gri")));
}

TEST_F(EditorWindow, EscKeepsTheEditsNotSaved) {
  const pid_t valdor = start({"photo1", "photo2", "2", "win/save"});
  ASSERT_GT(valdor, 0);
  drag(162, 101, 172, 106);
  key("Right");  // and nudged one to the right
  key("Escape");
  ASSERT_EQ(waitForExit(valdor, 10), 1);
  const Bytes grid = readBytes(dir.file("valdor-unsaved.gri"));
  const auto value = [&](int at) {
    return static_cast<std::int16_t>(grid[at] | (grid[at + 1] << 8));
  };
  ASSERT_EQ(grid.size(), 968u);
  EXPECT_EQ(value(4 * (5 * 11 + 5)), 171);
  EXPECT_EQ(value(4 * (5 * 11 + 5) + 2), 105);
  EXPECT_TRUE(fs::is_empty(dir.file("win")));
}

TEST_F(EditorWindow, F11FillsTheScreenAndTheTitleShowsTheProgress) {
  const pid_t valdor = start({"photo1", "photo2", "2048", "win/save"});
  ASSERT_GT(valdor, 0);
  key("F11");
  std::istringstream geometry(xdotool({"getwindowgeometry", "--shell", window}));
  int width = 0;
  for (std::string line; std::getline(geometry, line);)
    if (line.rfind("WIDTH=", 0) == 0) width = std::stoi(line.substr(6));
  EXPECT_EQ(width, 1280);
  xdotool({"key", "--window", window, "g"});
  // Stopped as soon as the title has shown it: the calculation takes every
  // core, which other tests need too.
  std::string title;
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (title.find("frame ") == std::string::npos && Clock::now() < until) {
    const auto r =
        testing_support::runProgram("/usr/bin/xdotool", {"getwindowname", window}, dir.path());
    title = r.out;
  }
  ::kill(valdor, SIGTERM);
  waitForExit(valdor, 10);
  EXPECT_NE(title.find("VALDOR v3.0 - frame "), std::string::npos) << title;
  EXPECT_NE(title.find(" / 2048, "), std::string::npos) << title;
  EXPECT_NE(title.find(" s left"), std::string::npos) << title;
}

}  // namespace

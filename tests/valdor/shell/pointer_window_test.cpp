// The real window: Xvfb on a free display, the editing screen in an SDL
// window through the display module, the mouse and keys driven by xdotool,
// and a screenshot compared pixel for pixel with the framebuffer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "valdor/shell/bitmap_font.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/mouse_pointer.h"

#ifdef __SANITIZE_ADDRESS__
// The X and GL libraries keep allocations until exit; they are not ours to free.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
#endif

namespace {

using Clock = std::chrono::steady_clock;
// Upper bound for one tool run or one polled condition; the loops leave as soon as they succeed,
// so a passing test does not spend it.
constexpr auto kPatience = std::chrono::seconds(20);

bool executable(const char* path) { return ::access(path, X_OK) == 0; }

pid_t spawn(const std::vector<std::string>& args, const std::string& outPath) {
  return testing_support::startProgram(args, outPath);
}

// Binary mode keeps the screenshot's pixel bytes and its length exact. A file that cannot be
// opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct WindowTest : ::testing::Test {
  testing_support::TempDir dir;
  std::unique_ptr<testing_support::XvfbServer> xvfb;
  morph::ShellState* shell = nullptr;

  void SetUp() override {
    if (!executable("/usr/bin/Xvfb") || !executable("/usr/bin/xdotool") ||
        !executable("/usr/bin/import"))
      GTEST_SKIP() << "Xvfb, xdotool or ImageMagick's import is not installed";
    xvfb = std::make_unique<testing_support::XvfbServer>(77);
    ASSERT_TRUE(xvfb->running()) << "Xvfb did not start";
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    // SDL reads SDL_VIDEODRIVER when its video part starts, so the variable is set before
    // tryChooseEditingMode() opens the window.
    shell = new morph::ShellState;
    shell->keys.inputFd = -1;
  }

  // Runs after a skipped or failed SetUp() too, when the shell is still null and the delete does
  // nothing. The shell goes before the server, so its destructor still finds the display it was
  // using.
  void TearDown() override {
    delete shell;
    shell = nullptr;
    xvfb.reset();
  }

  void pump() { platform::pumpEvents(shell->display, shell->mouse, shell->keys); }

  // Runs a tool to its end while the window keeps taking its events.
  std::string run(const std::vector<std::string>& args) {
    const std::string out = dir.file("tool.out");
    const pid_t pid = spawn(args, out);
    EXPECT_GT(pid, 0) << args[0];
    const auto until = Clock::now() + kPatience;
    int status = 0;
    // WNOHANG gives 0 while the child runs, which leaves each pass free to pump the window; a
    // blocking wait would stall a tool that needs the window to answer. Past the limit the child
    // is killed and then reaped.
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      pump();
      if (Clock::now() > until) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << args[0] << " " << args[1] << " did not finish";
        return "";
      }
      ::usleep(2000);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << " " << args[1];
    return slurp(out);
  }

  // Window pixels on the screen that differ from the framebuffer seen through
  // the palette at `scale`, counted per channel.
  template <typename PixelAt>
  int screenMismatches(int left, int top, int width, int height, int scale, PixelAt pixelAt) {
    platform::presentDisplay(shell->display, true);
    const std::string shot = dir.file("shot.ppm");
    run({"import", "-window", "root", "-depth", "8", "ppm:" + shot});
    const std::string ppm = slurp(shot);
    std::istringstream header(ppm);
    std::string magic;
    int w = 0, h = 0, maxValue = 0;
    header >> magic >> w >> h >> maxValue;
    EXPECT_EQ(magic, "P6");
    EXPECT_EQ(maxValue, 255);
    // After the maximum value a P6 header has a single whitespace byte, and tellg() stands on it.
    // With the header "P6\n1280 1024\n255\n" tellg() gives 16 and the pixels start at 17.
    const std::size_t start = static_cast<std::size_t>(header.tellg()) + 1;
    // The loop below reads the bytes by address, so the size has to match first. The -1 cannot be
    // taken for a count of 0, and the caller's comparison fails as well.
    if (w != 1280 || h != 1024 || ppm.size() != start + 3u * w * h) {
      ADD_FAILURE() << "unexpected screenshot " << w << "x" << h;
      return -1;
    }
    const auto& palette = shell->display.palette;
    int wrong = 0;
    for (int wy = 0; wy < height; ++wy) {
      for (int wx = 0; wx < width; ++wx) {
        // Integer division folds a block of window pixels onto one framebuffer pixel: at scale 2,
        // columns 200 and 201 both read column 100.
        const std::uint8_t index = pixelAt(wx / scale, wy / scale);
        const auto* rgb = reinterpret_cast<const unsigned char*>(ppm.data() + start +
                                                                 3u * ((top + wy) * w + left + wx));
        for (int c = 0; c < 3; ++c)
          wrong += rgb[c] != platform::sixToEightBits(palette[3 * index + c]);
      }
    }
    return wrong;
  }

  // Polls until `done` holds, pumping events in between.
  template <typename F>
  bool within(F done) {
    // The loop itself only sleeps, so `done` has to call something that takes events in, as
    // pointerPosition(), leftButtonState() and keyPressed() do.
    const auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
      if (done()) return true;
      ::usleep(2000);
    }
    return false;
  }
};

// Picks a value out of NAME=value lines. In "X=0\nY=112\n" the name "Y" is found at 4 and its line
// ends at 9, so 9 - 4 - 2 leaves the three characters "112". A missing name gives "", which atoi()
// turns into 0.
std::string field(const std::string& shellVars, const std::string& name) {
  const auto at = shellVars.find(name + "=");
  if (at == std::string::npos) return "";
  const auto end = shellVars.find('\n', at);
  return shellVars.substr(at + name.size() + 1, end - at - name.size() - 1);
}

TEST_F(WindowTest, MouseKeysAndPictureGoThroughTheRealWindow) {
  morph::ShellState& s = *shell;
  ASSERT_EQ(morph::tryChooseEditingMode(s, morph::kEnglish), 0);
  ASSERT_TRUE(platform::windowIsOpen(s.display)) << "Xvfb runs but no window opened";
  morph::setPalette(s, morph::buildEditingPalette());
  morph::drawLogo(s, 220, 20);
  morph::BitmapFont serif;
  ASSERT_EQ(morph::readFontFile(std::string(SUITE_SOURCE_DIR) + "/data/fnt/bigserif.fnt", serif),
            morph::FontResult::kLoaded);
  morph::drawText(s, serif, 10, 14, 300, 300, "OK", 13, 0, 0);
  // The cast wraps at 256, so the bottom row runs through all the palette indexes at least twice
  // and the screenshot checks each entry.
  for (int x = 0; x < 640; ++x)
    morph::putPixel(s, static_cast<std::int16_t>(x), 399, static_cast<std::uint8_t>(x));
  ASSERT_EQ(morph::tryStartPointer(s, morph::kEnglish), 0);
  int x = 0, y = 0;
  morph::pointerPosition(s, x, y);
  morph::drawPointer(s, x, y);
  morph::showPointer(s);

  const std::string id =
      run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "VALDOR v3.0"});
  const std::string window = id.substr(0, id.find('\n'));
  ASSERT_FALSE(window.empty());
  const std::string geometry = run({"xdotool", "getwindowgeometry", "--shell", window});
  const int left = std::atoi(field(geometry, "X").c_str());
  const int top = std::atoi(field(geometry, "Y").c_str());
  const int width = std::atoi(field(geometry, "WIDTH").c_str());
  const int height = std::atoi(field(geometry, "HEIGHT").c_str());
  // 1280 × 1024 holds the editing display twice over.
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 800);

  // Window pixels map back through the scale of 2.
  run({"xdotool", "mousemove", "--window", window, "201", "101"});
  // 201 / 2 is 100 and 101 / 2 is 50, so the odd coordinates also check that the mapping rounds
  // down. The position is polled because the motion event may arrive after xdotool has ended.
  EXPECT_TRUE(within([&] {
    morph::pointerPosition(s, x, y);
    return x == 100 && y == 50;
  })) << x
      << "," << y;
  // The handler has drawn the arrow where the mouse went.
  EXPECT_GT(s.pointer.drawnX, 0);
  EXPECT_EQ(morph::pixelAt(s, s.pointer.drawnX, s.pointer.drawnY), 0);
  EXPECT_EQ(morph::pixelAt(s, s.pointer.drawnX + 1, s.pointer.drawnY + 2), 15);

  run({"xdotool", "mousedown", "1"});
  std::uint8_t state = 0;
  EXPECT_TRUE(within([&] { return ((state = morph::leftButtonState(s)) & 0x80) != 0; }));
  run({"xdotool", "mouseup", "1"});
  // 0x20 alone means up now but down at the last answer. Only one answer after the release carries
  // it, so the next question must already give 0.
  EXPECT_TRUE(within([&] { return (state = morph::leftButtonState(s)) == 0x20; })) << int(state);
  EXPECT_EQ(morph::leftButtonState(s), 0);
  run({"xdotool", "click", "1"});
  std::uint8_t seen = 0;
  // Press and release may be taken in before one question, which gives 0x40 without 0x80, so
  // either bit counts as having seen the click.
  EXPECT_TRUE(within([&] { return ((seen |= morph::leftButtonState(s)) & 0xC0) != 0; }));

  run({"xdotool", "key", "--window", window, "a", "Return", "Up", "Escape"});
  std::vector<int> keys;
  EXPECT_TRUE(within([&] {
    while (morph::keyPressed(s)) keys.push_back(morph::readKey(s));
    // Four keys make five codes, since Up arrives as 0 followed by its scan code 72.
    return keys.size() >= 5;
  }));
  EXPECT_EQ(keys, (std::vector<int>{'a', 13, 0, 72, 27}));

  // The arrow at the pointer exactly, then the picture on the screen.
  morph::hidePointer(s);
  morph::showPointer(s);
  EXPECT_EQ(s.pointer.drawnX, 100);
  EXPECT_EQ(s.pointer.drawnY, 50);
  EXPECT_EQ(screenMismatches(left, top, width, height, 2,
                             [&](int px, int py) { return morph::pixelAt(s, px, py); }),
            0);

  // The calculation display fills the same window four times over.
  morph::setCalcMode(s);
  morph::setPalette(s, morph::buildGreyPalette());
  // Neighbouring indexes differ by 2 or 3 (0, 2, 4, 7, 9), so a picture shifted by one column does
  // not match.
  for (int i = 0; i < platform::kCalcBytes; ++i)
    morph::calcPixels(s)[i] = static_cast<std::uint8_t>(i * 7 / 3);
  EXPECT_EQ(screenMismatches(left, top, width, height, 4,
                             [&](int px, int py) { return morph::calcPixels(s)[320 * py + px]; }),
            0);
}

}  // namespace

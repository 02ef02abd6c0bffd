#include "valdor/shell/mouse_pointer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/valdor/shell/shell_fixture.h"
#include "valdor/shell/editing_display.h"

namespace {

using platform::InputEvent;
using platform::InputKind;

InputEvent move(int x, int y) { return {InputKind::kMove, x, y, 0}; }
InputEvent press() { return {InputKind::kPress, 0, 0, 0}; }
InputEvent release() { return {InputKind::kRelease, 0, 0, 0}; }

// The editing screen up, the pointer started, every pixel a different value
// of its address so any misplaced or missing restore shows.
struct Pointer : shell_test::HeadlessShell {
  Pointer() {
    EXPECT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
    EXPECT_EQ(morph::tryStartPointer(shell, morph::kEnglish), 0);
    for (int i = 0; i < platform::kVideoMemoryBytes; ++i)
      shell.display.videoMemory[i] = static_cast<std::uint8_t>(16 + i % 211);
    before = shell.display.videoMemory;
  }
  std::vector<std::uint8_t> before;
  void script(std::initializer_list<InputEvent> events) {
    for (const InputEvent& e : events) shell.display.script.push_back(e);
  }
  void pumpAll() {
    int x = 0, y = 0;
    while (!shell.display.script.empty()) morph::pointerPosition(shell, x, y);
  }
  // The arrow's pixel expected at (x, y) when it is drawn at (ax, ay).
  int arrowAt(int ax, int ay, int x, int y) const {
    const int r = y - ay, c = x - ax;
    if (r < 0 || r >= morph::kArrowRows || c < 0 || c >= morph::kArrowColumns) return -1;
    const unsigned bit = 0x8000u >> c;
    if ((morph::kArrowMask[r] & bit) == 0) return -1;
    return (morph::kArrowColour[r] & bit) != 0 ? 15 : 0;
  }
  // Every pixel of the memory is the arrow at (ax, ay) cut at the screen, or as before.
  void expectArrowAt(int ax, int ay) {
    for (int y = 0; y < platform::kVideoMemoryRows; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int arrow = (x < 640 && y < 400) ? arrowAt(ax, ay, x, y) : -1;
        const int want = arrow >= 0 ? arrow : before[y * 640 + x];
        ASSERT_EQ(morph::pixelAt(shell, x, y), want) << x << "," << y;
      }
    }
  }
};

TEST_F(Pointer, StartsAt320x240AndFollowsTheScriptedMouse) {
  int x = 0, y = 0;
  morph::pointerPosition(shell, x, y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  script({move(100, 50)});
  morph::pointerPosition(shell, x, y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  // The handler drew the arrow at the mean of this reading and the one before.
  EXPECT_EQ(shell.pointer.drawnX, (100 + 320) / 2);
  EXPECT_EQ(shell.pointer.drawnY, (50 + 240) / 2);
  expectArrowAt(210, 145);
  // Limits are those of 640 × 400, both ends included.
  script({move(-30, 900)});
  morph::pointerPosition(shell, x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 400);
}

TEST_F(Pointer, ArrowIsCutAtTheEdgesAndAll117PixelsComeBack) {
  for (const auto& [ax, ay] : {std::pair{636, 200}, {300, 395}, {640, 400}, {0, 0}}) {
    SCOPED_TRACE(std::to_string(ax) + "," + std::to_string(ay));
    morph::drawPointer(shell, ax, ay);
    expectArrowAt(ax, ay);
    morph::hidePointer(shell);
    ASSERT_EQ(shell.display.videoMemory, before);
    EXPECT_EQ(shell.pointer.savedBank, -1);
    morph::hidePointer(shell);  // nothing saved: nothing written
    ASSERT_EQ(shell.display.videoMemory, before);
    shell.pointer.hidden = 0;
  }
}

TEST_F(Pointer, DrawingAgainWhereItStandsOrElsewhereLeavesOneArrow) {
  for (const auto& [ax, ay] : {std::pair{320, 240}, {320, 240}, {100, 50}}) {
    morph::drawPointer(shell, ax, ay);
    expectArrowAt(ax, ay);
  }
  script({move(500, 300), move(500, 300)});
  pumpAll();
  expectArrowAt(500, 300);
  morph::hidePointer(shell);
  ASSERT_EQ(shell.display.videoMemory, before);
}

// What lay under the arrow on one screen is nothing to put back on the next:
// the mode change cleared it, and the new screen has its own pixels there.
TEST_F(Pointer, ANewScreenGetsNoneOfTheLastScreensPixelsBack) {
  morph::drawPointer(shell, 300, 305);
  morph::removePointerHandler(shell);
  EXPECT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
  for (int i = 0; i < platform::kVideoMemoryBytes; ++i)
    shell.display.videoMemory[i] = static_cast<std::uint8_t>(40 + i % 173);
  before = shell.display.videoMemory;
  EXPECT_EQ(morph::tryStartPointer(shell, morph::kEnglish), 0);
  int x = 0, y = 0;
  morph::pointerPosition(shell, x, y);
  morph::drawPointer(shell, x, y);
  morph::showPointer(shell);
  expectArrowAt(320, 240);
  script({move(600, 390), move(600, 390)});
  pumpAll();
  pumpAll();
  expectArrowAt(600, 390);
}

TEST_F(Pointer, HiddenArrowIsNotDrawnWhileMovingAndShowsAtTheNewestPlace) {
  morph::drawPointer(shell, 320, 240);
  morph::hidePointer(shell);
  script({move(400, 100), move(410, 120), move(30, 60)});
  pumpAll();
  ASSERT_EQ(shell.display.videoMemory, before);
  morph::showPointer(shell);
  expectArrowAt(30, 60);
  morph::showPointer(shell);  // shown already: nothing happens
  expectArrowAt(30, 60);
  // Shown, a movement restores the old place and draws at the mean.
  script({move(40, 80)});
  pumpAll();
  expectArrowAt(35, 70);
}

TEST_F(Pointer, OnceTheMouseRestsTheArrowIsWhereAPressActs) {
  morph::drawPointer(shell, 320, 240);
  script({move(100, 50), move(140, 90)});
  int x = 0, y = 0;
  morph::pointerPosition(shell, x, y);
  morph::pointerPosition(shell, x, y);
  expectArrowAt(120, 70);               // moving: the mean of the last two readings
  morph::pointerPosition(shell, x, y);  // nothing moved since
  EXPECT_EQ(x, 140);
  EXPECT_EQ(y, 90);
  expectArrowAt(140, 90);
  // A press without a movement settles it too; a hidden arrow stays hidden.
  script({move(200, 100), {InputKind::kPress, 0, 0, 0}});
  morph::pointerPosition(shell, x, y);
  expectArrowAt(170, 95);
  morph::pointerPosition(shell, x, y);
  expectArrowAt(200, 100);
  morph::hidePointer(shell);
  script({move(300, 300)});
  morph::pointerPosition(shell, x, y);
  morph::pointerPosition(shell, x, y);
  ASSERT_EQ(shell.display.videoMemory, before);
}

TEST_F(Pointer, RemovedHandlerDrawsNoMore) {
  morph::removePointerHandler(shell);
  script({move(10, 10), move(20, 20)});
  pumpAll();
  EXPECT_EQ(shell.display.videoMemory, before);
  EXPECT_EQ(shell.mouse.handler, nullptr);
}

struct ButtonStep {
  std::vector<InputEvent> events;  // taken in by the mouse before the question
  std::uint8_t state;
};

TEST_F(Pointer, LeftButtonStateTracksNowPressesAndTheLastAnswer) {
  const ButtonStep steps[] = {
      {{}, 0x00},
      {{press()}, 0x80 | 0x40},
      {{}, 0x80 | 0x20},
      {{release()}, 0x20},
      {{}, 0x00},
      {{press(), release()}, 0x40},  // a whole click between two questions
      {{}, 0x00},
      {{press(), release(), press(), release()}, 0x00},  // two presses: even
      {{press(), release(), press()}, 0x80},
      {{release(), press()}, 0x80 | 0x40 | 0x20},
  };
  int n = 0;
  for (const ButtonStep& step : steps) {
    for (const InputEvent& e : step.events) {
      platform::pointerLeftButton(shell.mouse, e.kind == InputKind::kPress);
    }
    EXPECT_EQ(morph::leftButtonState(shell), step.state) << "step " << n++;
  }
}

TEST_F(Pointer, ScriptedButtonsArriveOneEventPerPoll) {
  script({press(), release()});
  EXPECT_EQ(morph::leftButtonState(shell), 0xC0);  // press taken in by this poll
  EXPECT_EQ(morph::leftButtonState(shell), 0x20);  // release by this one
  EXPECT_EQ(morph::leftButtonState(shell), 0x00);
}

struct StartCase {
  const char* name;
  bool mousePresent;
  bool refuse400;
  std::uint16_t mode;
  std::uint8_t language;
  const char* message;
};

class StartPointer : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartPointer, FailsWithTheMouseMessageAndTheExitScreen) {
  const StartCase& c = GetParam();
  morph::ShellState shell;
  morph::makeHeadlessForTests(shell);
  shell.mouse.present = c.mousePresent;
  shell.display.refuse640x400 = c.refuse400;
  shell.displayMode = c.mode;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(morph::tryStartPointer(shell, c.language), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(err, std::string(c.message) + "\n");
  EXPECT_EQ(out.substr(0, out.find(" s.") + 4),
            "\n\nTime that you used VALDOR v3.0 was 0 h 0 min 0 s.\n");
  EXPECT_EQ(shell.display.mode, platform::ScreenMode::kText);
}

INSTANTIATE_TEST_SUITE_P(Failures, StartPointer,
                         ::testing::Values(StartCase{"NoMouse", false, false, 256, morph::kEnglish,
                                                     "MOUSE DRIVER NOT FOUND"},
                                           StartCase{"NoMouseFrench", false, false, 256,
                                                     morph::kFrench, "DRIVER DE SOURIS NON TROUVE"},
                                           StartCase{"ModeNotInTheList", true, true, 256,
                                                     morph::kEnglish, "MOUSE DRIVER NOT FOUND"},
                                           StartCase{"ModeUnknown", true, false, 0x103,
                                                     morph::kEnglish, "MOUSE DRIVER NOT FOUND"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartPointer480, AreaCoversTheTallerScreen) {
  morph::ShellState shell;
  morph::makeHeadlessForTests(shell);
  shell.display.refuse640x400 = true;
  testing::internal::CaptureStderr();
  ASSERT_EQ(morph::tryChooseEditingMode(shell, morph::kEnglish), 0);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(morph::tryStartPointer(shell, morph::kEnglish), 0);
  shell.display.script.push_back(move(700, 470));
  int x = 0, y = 0;
  morph::pointerPosition(shell, x, y);
  EXPECT_EQ(x, 640);
  EXPECT_EQ(y, 470);
  EXPECT_EQ(shell.pointer.screenHeight, 480);
}

}  // namespace

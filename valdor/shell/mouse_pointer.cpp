#include "valdor/shell/mouse_pointer.h"

#include "platform/console.h"
#include "valdor/shell/editing_display.h"
#include "valdor/shell/exit_screen.h"

namespace morph {

namespace {

// The mouse works in quarter pixels: the pointer's space is four times
// the screen, with a ratio that made one mickey one screen pixel.
constexpr int kQuarter = 4;
constexpr int kBankShift = 16;  // 64 KB windows; banks are only bookkeeping here
constexpr int kStartX = 320;
constexpr int kStartY = 240;
constexpr std::uint8_t kPointerInside = 15;

struct ModeSize {
  int mode, width, height;
};
constexpr ModeSize kModeSizes[] = {
    {0x100, 640, 400},  {0x101, 640, 480},   {0x103, 800, 600},
    {0x105, 1024, 768}, {0x106, 1280, 1024},
};

std::uint8_t& videoByte(ShellState& shell, std::int32_t address) {
  static std::uint8_t outside = 0;  // the arrow's area past the end of memory
  if (address < 0 || address >= platform::kVideoMemoryBytes) {
    outside = 0;
    return outside;
  }
  return shell.display.videoMemory[address];
}

void restoreSavedArea(ShellState& shell) {
  PointerState& p = shell.pointer;
  if (p.savedBank == -1) return;
  const std::int32_t start = (p.savedBank << kBankShift) + p.savedOffset;
  for (int r = 0; r < kArrowRows; ++r) {
    for (int c = 0; c < kArrowColumns; ++c) {
      // Back to all 117 places, the cut-off ones too: they hold what was read.
      videoByte(shell, start + r * p.screenWidth + c) = p.savedPixels[r * kArrowColumns + c];
    }
  }
  p.savedBank = -1;
}

void settleArrow(ShellState& shell, int x, int y) {
  const PointerState& p = shell.pointer;
  if (p.hidden != 0 || p.savedBank == -1 || (p.drawnX == x && p.drawnY == y)) return;
  restoreSavedArea(shell);
  drawPointer(shell, x, y);
}

bool startModule(ShellState& shell) {
  PointerState& p = shell.pointer;
  p.leftPrevious = 0;
  if (!shell.mouse.present) return false;
  platform::resetPointerInput(shell.mouse);
  if (!platform::displayModeOffered(shell.display, shell.displayMode)) return false;
  int width = 0, height = 0;
  if (!pointerScreenSize(shell.displayMode, width, height)) return false;
  p.screenWidth = static_cast<std::int16_t>(width);
  p.screenHeight = static_cast<std::int16_t>(height);
  p.handlerFlag = 1;
  p.previousHandler =
      platform::exchangePointerHandler(shell.mouse, onPointerMoved, &shell, &p.previousContext);
  p.previousKept = true;
  p.hidden = 0;
  // Whatever was saved under the arrow belongs to a screen that setting the
  // mode has cleared; putting it back would paint that screen over this one.
  p.savedBank = -1;
  return true;
}

}  // namespace

bool pointerScreenSize(int vbeMode, int& width, int& height) {
  for (const ModeSize& m : kModeSizes) {
    if (m.mode != vbeMode) continue;
    width = m.width;
    height = m.height;
    return true;
  }
  return false;
}

int tryStartPointer(ShellState& shell, std::uint8_t language) {
  if (!startModule(shell)) {
    setTextMode(shell);
    platform::writeErrorLine(language == kFrench ? "DRIVER DE SOURIS NON TROUVE"
                                                 : "MOUSE DRIVER NOT FOUND");
    waitForEnter(shell);
    showExitScreen(0.0);
    return 1;
  }
  const int height = shell.displayMode == kMode640x400 ? 400 : 480;
  setPointerArea(shell, 0, 0, 640, height, kStartX, kStartY);
  shell.pointer.pointerColour = kPointerInside;
  return 0;
}

void setPointerArea(ShellState& shell, int x1, int y1, int x2, int y2, int x, int y) {
  platform::setPointerLimits(shell.mouse, x1, y1, x2, y2);
  platform::setPointerInputPosition(shell.mouse, x, y);
  shell.pointer.rawX = static_cast<std::int16_t>(kQuarter * x);
  shell.pointer.rawY = static_cast<std::int16_t>(kQuarter * y);
}

void pointerPosition(ShellState& shell, int& x, int& y) {
  PointerState& p = shell.pointer;
  if (p.handlerFlag != 0) {
    const std::int16_t lastX = p.rawX, lastY = p.rawY;
    platform::pumpEvents(shell.display, shell.mouse, shell.keys);
    x = p.rawX >> 2;
    y = p.rawY >> 2;
    // The handler's smoothing leaves the arrow between the last two readings;
    // once the mouse rests, it goes where a press will act.
    if (p.rawX == lastX && p.rawY == lastY) settleArrow(shell, x, y);
    return;
  }
  // Inside the handler: the mean of this reading and the last one smooths the
  // arrow's path.
  const int rx = kQuarter * shell.mouse.x;
  const int ry = kQuarter * shell.mouse.y;
  x = (rx + p.rawX) >> 3;
  y = (ry + p.rawY) >> 3;
  p.rawX = static_cast<std::int16_t>(rx);
  p.rawY = static_cast<std::int16_t>(ry);
}

std::uint8_t leftButtonState(ShellState& shell) {
  platform::pumpEvents(shell.display, shell.mouse, shell.keys);
  bool down = false;
  int presses = 0;
  platform::readLeftButton(shell.mouse, down, presses);
  const std::uint8_t state = static_cast<std::uint8_t>((down ? kLeftDownNow : 0) |
                                                       (presses % 2 != 0 ? kLeftPressedOdd : 0) |
                                                       shell.pointer.leftPrevious);
  shell.pointer.leftPrevious = down ? kLeftDownBefore : 0;
  return state;
}

LeftClick leftClick(ShellState& shell) {
  platform::pumpEvents(shell.display, shell.mouse, shell.keys);
  bool down = false;
  int presses = 0;
  platform::readLeftButton(shell.mouse, down, presses);
  shell.pointer.leftPrevious = down ? kLeftDownBefore : 0;
  return {down, !down && presses > 0, shell.mouse.pressX, shell.mouse.pressY};
}

void drawPointer(ShellState& shell, int x, int y) {
  PointerState& p = shell.pointer;
  if (p.hidden != 0) return;
  // An arrow already on the screen goes first: drawn over, it would be saved
  // as the background and left behind at the next movement.
  restoreSavedArea(shell);
  p.drawnX = static_cast<std::int16_t>(x);
  p.drawnY = static_cast<std::int16_t>(y);
  const std::int32_t start = p.screenWidth * y + x;
  p.savedBank = start >> kBankShift;
  p.savedOffset = static_cast<std::uint16_t>(start & 0xFFFF);
  for (int r = 0; r < kArrowRows; ++r) {
    for (int c = 0; c < kArrowColumns; ++c) {
      std::uint8_t& pixel = videoByte(shell, start + r * p.screenWidth + c);
      p.savedPixels[r * kArrowColumns + c] = pixel;
      const std::uint16_t bit = static_cast<std::uint16_t>(0x8000u >> c);
      if ((kArrowMask[r] & bit) == 0 || y + r >= p.screenHeight || x + c >= p.screenWidth) continue;
      pixel = (kArrowColour[r] & bit) != 0 ? p.pointerColour : 0;
    }
  }
}

void hidePointer(ShellState& shell) {
  restoreSavedArea(shell);
  shell.pointer.hidden = -1;
}

void showPointer(ShellState& shell) {
  PointerState& p = shell.pointer;
  if (p.hidden != -1) return;
  p.hidden = 0;
  drawPointer(shell, p.rawX / kQuarter, p.rawY / kQuarter);
}

void removePointerHandler(ShellState& shell) {
  PointerState& p = shell.pointer;
  // The exchange is undone even when there was no handler before it: a
  // handler left installed would go on drawing after its period ended.
  if (!p.previousKept) return;
  platform::exchangePointerHandler(shell.mouse, p.previousHandler, p.previousContext, nullptr);
  p.previousKept = false;
  p.previousHandler = nullptr;
  p.previousContext = nullptr;
}

void onPointerMoved(void* context, int eventMask) {
  if ((eventMask & platform::kPointerMovedMask) == 0) return;
  ShellState& shell = *static_cast<ShellState*>(context);
  PointerState& p = shell.pointer;
  p.handlerFlag = 0;
  int x = 0, y = 0;
  pointerPosition(shell, x, y);
  p.drawnX = static_cast<std::int16_t>(x);
  p.drawnY = static_cast<std::int16_t>(y);
  p.handlerFlag = 1;
  restoreSavedArea(shell);
  drawPointer(shell, x, y);
}

}  // namespace morph

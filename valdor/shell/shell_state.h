// The shell's state for a whole run: the screens, the mouse and the keys of
// the platform, the arrow pointer drawn over the editing display, the mode in
// use and the calculation clock.  main owns one; tests build a fresh one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/pointer.h"
#include "valdor/engine/language.h"

namespace morph {

constexpr int kArrowRows = 13;
constexpr int kArrowColumns = 9;
constexpr int kArrowPixels = kArrowRows * kArrowColumns;  // 117

// The arrow pointer and what it covers.  Banks are not emulated:
// the saved place is still split into a 64 KB bank and an offset, and bank -1
// still means that nothing is saved.
struct PointerState {
  std::int16_t handlerFlag = 0;  // cleared while the handler asks the mouse
  std::int16_t rawX = 0;         // quarter pixels, the mouse's own space
  std::int16_t rawY = 0;
  std::int16_t drawnX = 0;
  std::int16_t drawnY = 0;
  std::int16_t hidden = 0;  // 0 shown, -1 hidden
  std::int32_t savedBank = -1;
  std::uint16_t savedOffset = 0;
  std::array<std::uint8_t, kArrowPixels> savedPixels{};
  std::uint8_t leftPrevious = 0;  // 0x20 when down at the last question
  std::int16_t screenWidth = 640;
  std::int16_t screenHeight = 400;
  bool previousKept = false;  // a handler exchange happened
  platform::PointerHandler previousHandler = nullptr;
  void* previousContext = nullptr;
  std::uint8_t pointerColour = 15;
};

struct CalcClock {
  platform::ClockReading start{};
  platform::ClockReading (*read)() = platform::readClock;  // tests put a fake clock here
};

struct ShellState {
  platform::Display display;
  platform::PointerInput mouse;
  platform::KeyQueue keys;
  PointerState pointer;
  std::uint16_t displayMode = 0;  // the editing mode in use: 256 or 257
  CalcClock clock;

  ShellState();
  ~ShellState();
  ShellState(const ShellState&) = delete;
  ShellState& operator=(const ShellState&) = delete;
};

// A state for tests: no window is ever tried and standard input counts as
// not open, so every wait is answered at once unless a script says otherwise.
void makeHeadlessForTests(ShellState& shell);

// Closes the window and restores the terminal.  Safe to call twice.
void closeShell(ShellState& shell);

// The keyboard as the screens ask it.  Each poll first takes in the window's
// events and the next scripted event.  Keys come from the window when one is
// open, from standard input otherwise (never while scripted events remain:
// the script is the hand on the keyboard); text-screen waits read the
// terminal.  An ended standard input answers Enter.
bool keyPressed(ShellState& shell);
std::uint8_t readKey(ShellState& shell);
// readKey for a screen that a key ends: an extended key (0, then its scan
// code) is taken whole, so its second code cannot answer the next screen.
// Gives the first code.
std::uint8_t readWholeKey(ShellState& shell);
// "A line is read from the keyboard and thrown away": returns on Enter.
void waitForEnter(ShellState& shell);

// With no window and a person at a terminal, a wait would look like a hang:
// says in one line on standard error what is awaited.  Silent otherwise
// (a window shows it; a file or a script answers by itself).
void announceKeyWait(const ShellState& shell, std::string_view what);

}  // namespace morph

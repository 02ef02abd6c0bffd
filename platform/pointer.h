// valdor's mouse: a position in editing-display pixels held inside movement
// limits, the left button, and the count of presses since the button was
// last asked about.  The event pump feeds it
// (window events and scripted events alike) and calls the installed movement
// handler after every movement, on the main thread.
#pragma once

#include <cstdint>

namespace platform {

// Called with event mask 1 (pointer moved).
using PointerHandler = void (*)(void* context, int eventMask);
constexpr int kPointerMovedMask = 1;

struct PointerInput {
  bool present = true;  // false: a platform with no pointer at all
  int x = 0;
  int y = 0;
  int minX = 0, maxX = 639, minY = 0, maxY = 399;
  bool leftDown = false;
  int leftPresses = 0;   // since the last readLeftButton
  int wheelNotches = 0;  // since the last takeWheelNotches; > 0 towards the user
  // Where the latest press was made: a press released before the program
  // looked counts where it happened, not where the pointer went on to.
  int pressX = 0;
  int pressY = 0;
  PointerHandler handler = nullptr;
  void* handlerContext = nullptr;
};

// A fresh driver: centre of 640 × 400, no handler, no presses.
void resetPointerInput(PointerInput& input);

// The driver's limits (both ends included) and position; the position is
// clamped into the limits like every later movement.
void setPointerLimits(PointerInput& input, int minX, int minY, int maxX, int maxY);
void setPointerInputPosition(PointerInput& input, int x, int y);

// Installs `handler` and returns the one it replaces (with its context).
PointerHandler exchangePointerHandler(PointerInput& input, PointerHandler handler, void* context,
                                      void** previousContext);

// Movements and buttons as they arrive.  A movement to a new place calls the
// handler; presses are counted, so a click that arrives whole between two
// questions is still seen.
void pointerMovedTo(PointerInput& input, int x, int y);
void pointerLeftButton(PointerInput& input, bool down);

// Wheel notches as they arrive (> 0 towards the user, "down"), and their sum
// since the last take.
void pointerWheel(PointerInput& input, int notches);
int takeWheelNotches(PointerInput& input);

// The button now and the presses since the last call (the count restarts).
void readLeftButton(PointerInput& input, bool& down, int& presses);

}  // namespace platform

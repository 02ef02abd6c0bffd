/*
 * Keeps the pointer state between the events that write it and the program that reads it:
 * positions pass through one clamp, while presses and wheel notches add up until a read takes them
 * and restarts the count.
 */
#include "platform/pointer.h"

#include <algorithm>

namespace platform {

// Whether a pointer exists outlives the reset; limits, counts and handler go back to their
// defaults.
void resetPointerInput(PointerInput& input) {
  const bool present = input.present;
  input = PointerInput{};
  input.present = present;
  input.x = 320;
  input.y = 200;
}

void setPointerLimits(PointerInput& input, int minX, int minY, int maxX, int maxY) {
  // Bounds given the wrong way round are put in order, since std::clamp needs a low end no higher
  // than its high end.
  input.minX = std::min(minX, maxX);
  input.maxX = std::max(minX, maxX);
  input.minY = std::min(minY, maxY);
  input.maxY = std::max(minY, maxY);
  input.x = std::clamp(input.x, input.minX, input.maxX);
  input.y = std::clamp(input.y, input.minY, input.maxY);
}

void setPointerInputPosition(PointerInput& input, int x, int y) {
  input.x = std::clamp(x, input.minX, input.maxX);
  input.y = std::clamp(y, input.minY, input.maxY);
}

PointerHandler exchangePointerHandler(PointerInput& input, PointerHandler handler, void* context,
                                      void** previousContext) {
  const PointerHandler previous = input.handler;
  if (previousContext) *previousContext = input.handlerContext;
  input.handler = handler;
  input.handlerContext = context;
  return previous;
}

void pointerMovedTo(PointerInput& input, int x, int y) {
  const int oldX = input.x;
  const int oldY = input.y;
  setPointerInputPosition(input, x, y);
  // Compared after clamping: a move to x = 700 while already held at a limit of 639 changes
  // nothing and calls no handler.
  if ((input.x != oldX || input.y != oldY) && input.handler)
    input.handler(input.handlerContext, kPointerMovedMask);
}

void pointerLeftButton(PointerInput& input, bool down) {
  // Only the change from up to down counts, so a repeated "down" neither adds a press nor moves
  // the press position.
  if (down && !input.leftDown) {
    ++input.leftPresses;
    input.pressX = input.x;
    input.pressY = input.y;
  }
  input.leftDown = down;
}

void pointerWheel(PointerInput& input, int notches) { input.wheelNotches += notches; }

int takeWheelNotches(PointerInput& input) {
  const int notches = input.wheelNotches;
  input.wheelNotches = 0;
  return notches;
}

void readLeftButton(PointerInput& input, bool& down, int& presses) {
  down = input.leftDown;
  presses = input.leftPresses;
  input.leftPresses = 0;
}

}  // namespace platform

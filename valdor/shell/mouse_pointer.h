// The arrow pointer of the editing display and the questions the program asks
// the mouse.  The arrow is drawn into the display memory by the movement
// handler, which the event pump calls after every movement; the program hides
// it around its own drawing so the saved pixels under it stay true.
#pragma once

#include <cstdint>

#include "valdor/shell/shell_state.h"

namespace morph {

constexpr std::uint8_t kLeftDownNow = 0x80;
constexpr std::uint8_t kLeftPressedOdd = 0x40;
constexpr std::uint8_t kLeftDownBefore = 0x20;

// The arrow, 9 × 13, hot spot top left: mask bit 15 is column 0; a colour bit
// of 1 is pointerColour, 0 is colour 0 (the outline).
constexpr std::uint16_t kArrowMask[kArrowRows] = {0x8000, 0xC000, 0xE000, 0xF000, 0xF800,
                                                  0xFC00, 0xFE00, 0xFF00, 0xFF80, 0xFF80,
                                                  0xF000, 0xE000, 0xC000};
constexpr std::uint16_t kArrowColour[kArrowRows] = {0x0000, 0x0000, 0x4000, 0x6000, 0x7000,
                                                    0x7800, 0x7C00, 0x7E00, 0x7F00, 0x7000,
                                                    0x6000, 0x4000, 0x0000};

// Width and height of a display mode the module knows; false for others.
bool pointerScreenSize(int vbeMode, int& width, int& height);

// Starts the mouse for shell.displayMode with the movement handler.  Returns
// 0, or (after "MOUSE DRIVER NOT FOUND" in `language`, a wait for Enter and
// the exit screen) the exit code 1.
int tryStartPointer(ShellState& shell, std::uint8_t language);

void setPointerArea(ShellState& shell, int x1, int y1, int x2, int y2, int x, int y);
void pointerPosition(ShellState& shell, int& x, int& y);
std::uint8_t leftButtonState(ShellState& shell);

// The left button as an item or a grid point asks it, with the bookkeeping of
// leftButtonState: held down now, or pressed since the last question and
// already let go.  A tap (a touchpad, a quick finger) is often over between
// two polls; it still counts, at the place where it was pressed.
struct LeftClick {
  bool down = false;
  bool tapped = false;  // pressed and released since the last question
  int pressX = 0;       // where the latest press was made
  int pressY = 0;
};
LeftClick leftClick(ShellState& shell);

void drawPointer(ShellState& shell, int x, int y);
void hidePointer(ShellState& shell);
void showPointer(ShellState& shell);
void removePointerHandler(ShellState& shell);

// The movement handler; `context` is the ShellState.
void onPointerMoved(void* context, int eventMask);

}  // namespace morph

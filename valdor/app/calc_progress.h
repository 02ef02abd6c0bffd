// How far a calculation has come: "frame k / N" and the time left, in the
// window's title, or on standard error when there is no window and standard
// error is a terminal (one line, rewritten in place).
#pragma once

#include <chrono>
#include <string>

#include "platform/display.h"

namespace morph {

struct CalcProgress {
  int total = 0;
  int shownDone = -1;
  bool toTerminal = false;  // no window, standard error a terminal
  bool lineOpen = false;    // a progress line waits for its end
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point lastShown;
};

// "frame 12 / 30, 3 s left" once `done` frames of `total` are written in
// `elapsedSeconds`; before the first, only the frame.
std::string progressText(int done, int total, double elapsedSeconds);

void startCalcProgress(CalcProgress& progress, const platform::Display& display, int total);

// On the calling thread, whenever it may: says `done` when it changed (at
// most a few times a second on a terminal).
void showCalcProgress(CalcProgress& progress, platform::Display& display, int done);

// The title back as it was; the terminal's line ended.
void endCalcProgress(CalcProgress& progress, platform::Display& display);

}  // namespace morph

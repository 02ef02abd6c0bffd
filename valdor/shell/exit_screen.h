// The last screen of every planned ending after start-up, and the clock that
// measures the calculation it reports.
#pragma once

#include "platform/clock.h"
#include "valdor/shell/shell_state.h"

namespace morph {

using platform::ClockReading;

// Clears the text screen and prints the time taken, H h M min S s with each
// part truncated, and the pointers to the animation tools.
void showExitScreen(double elapsedSeconds);

// Keeps one reading, taken now, as the start.
void startClock(CalcClock& clock);
// Seconds from the start reading to now; a change of date counts as one
// midnight passed.
double secondsSinceStart(const CalcClock& clock);
double secondsBetween(const ClockReading& start, const ClockReading& now);

}  // namespace morph

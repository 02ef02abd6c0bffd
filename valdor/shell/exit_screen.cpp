#include "valdor/shell/exit_screen.h"

#include <string>

#include "platform/console.h"

namespace morph {

namespace {

// The integer part, printed without leading zeros.
std::string wholePart(double value) { return std::to_string(static_cast<long long>(value)); }

bool sameDate(const ClockReading& a, const ClockReading& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

}  // namespace

void showExitScreen(double elapsedSeconds) {
  const double t = elapsedSeconds;
  const double h = static_cast<double>(static_cast<long long>(t / 3600));
  const double m = static_cast<double>(static_cast<long long>((t - 3600 * h) / 60));
  const double s = t - 3600 * h - 60 * m;
  platform::clearTextScreen();
  platform::writeTextLine("");
  platform::writeTextLine("");
  platform::writeTextLine("Time that you used VALDOR v3.0 was " + wholePart(h) + " h " +
                          wholePart(m) + " min " + wholePart(s) + " s.");
  platform::writeTextLine("");
  platform::writeTextLine("Have fun with VALDOR3 version 30 Apr 94");
  platform::writeTextLine("");
  platform::writeTextLine("Use FRAMLET to generate .FLC animation file");
  platform::writeTextLine("Use REELVIEW to see .FLC file");
}

// Waiting for the clock's next hundredth would line the
// start up with a tick of a coarse clock; this one reads the time of day to
// the hundredth, so one reading measures the same whole seconds without
// spending up to 10 ms of a calculation that may take 20.
void startClock(CalcClock& clock) { clock.start = clock.read(); }

double secondsSinceStart(const CalcClock& clock) {
  return secondsBetween(clock.start, clock.read());
}

double secondsBetween(const ClockReading& start, const ClockReading& now) {
  const int d = sameDate(start, now) ? 0 : 24;
  const int whole = (((now.hour + d) - start.hour) * 60 + now.minute - start.minute) * 60 +
                    now.second - start.second;
  return whole + (now.hundredths - start.hundredths) / 100.0;
}

}  // namespace morph

/*
 * Checks the text of the exit screen and the clock that measures how long the program was used.
 * The text is compared whole from captured standard output. The clock is tested at three levels:
 * the span between two given readings, the start and elapsed time over a scripted list of
 * readings, and a short real delay on the system clock.
 */
#include "valdor/shell/exit_screen.h"

#include <gtest/gtest.h>

#include <ctime>

#include "tests/valdor/shell/shell_fixture.h"

namespace {

using morph::ClockReading;

struct ExitCase {
  double seconds;
  const char* timeLine;
};

// Fractions are cut off, not rounded, so 59.99 stays at 59 s. 3725.5 is 3600 + 2 * 60 + 5.5,
// giving 1 h 2 min 5 s, and hours run on past a day: 90061 is 25 * 3600 + 61.
TEST(ExitScreen, PrintsItsLinesWithTruncatedHoursMinutesSeconds) {
  const ExitCase cases[] = {
      {3725.5, "Time that you used VALDOR v3.0 was 1 h 2 min 5 s."},
      {0.0, "Time that you used VALDOR v3.0 was 0 h 0 min 0 s."},
      {59.99, "Time that you used VALDOR v3.0 was 0 h 0 min 59 s."},
      {3600.0, "Time that you used VALDOR v3.0 was 1 h 0 min 0 s."},
      {90061.0, "Time that you used VALDOR v3.0 was 25 h 1 min 1 s."},
  };
  for (const ExitCase& c : cases) {
    testing::internal::CaptureStdout();
    morph::showExitScreen(c.seconds);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              shell_test::lines({"", "", c.timeLine, "", "Have fun with VALDOR3 version 30 Apr 94",
                                 "", "Use FRAMLET to generate .FLC animation file",
                                 "Use REELVIEW to see .FLC file"}));
  }
}

// Builds a reading from plain ints; the casts are needed because a braced list rejects narrowing
// from int variables.
ClockReading at(int year, int month, int day, int hour, int minute, int second, int hundredths) {
  return {static_cast<std::uint16_t>(year),     static_cast<std::uint8_t>(month),
          static_cast<std::uint8_t>(day),       static_cast<std::uint8_t>(hour),
          static_cast<std::uint8_t>(minute),    static_cast<std::uint8_t>(second),
          static_cast<std::uint8_t>(hundredths)};
}

struct SpanCase {
  const char* name;
  ClockReading start, now;
  double seconds;
};

// Every span crosses a place where a smaller field falls while a larger one rises, except the
// first. From 1.90 s to 3.10 s is 1.2 s, and the leap day 29 February 23:00:00.25 to 1 March
// 01:00:00.75 is 7200.5 s.
TEST(CalcClock, SecondsAcrossMidnightAndMonthEnds) {
  const SpanCase cases[] = {
      {"same day", at(1994, 4, 30, 10, 0, 0, 0), at(1994, 4, 30, 11, 2, 5, 50), 3725.5},
      {"hundredths go back", at(1994, 4, 30, 10, 0, 1, 90), at(1994, 4, 30, 10, 0, 3, 10), 1.2},
      {"midnight", at(1994, 4, 29, 23, 59, 50, 0), at(1994, 4, 30, 0, 0, 10, 0), 20.0},
      {"month end", at(1994, 4, 30, 23, 59, 50, 0), at(1994, 5, 1, 0, 0, 10, 0), 20.0},
      {"year end", at(1994, 12, 31, 23, 59, 50, 0), at(1995, 1, 1, 0, 0, 10, 0), 20.0},
      {"February", at(1996, 2, 29, 23, 0, 0, 25), at(1996, 3, 1, 1, 0, 0, 75), 7200.5},
  };
  for (const SpanCase& c : cases)
    EXPECT_NEAR(morph::secondsBetween(c.start, c.now), c.seconds, 1e-9) << c.name;
}

// A clock that steps through a list of readings, then stays on the last one.
const ClockReading* gReadings = nullptr;
// fakeClock takes no arguments, so it finds its list through these globals, which a test must set
// before it starts the clock.
int gReadingCount = 0;
int gNext = 0;
ClockReading fakeClock() {
  // gNext also counts the readings handed out, up to the length of the list. A count of zero would
  // give index -1, so the list must not be empty.
  const int i = gNext < gReadingCount ? gNext++ : gReadingCount - 1;
  return gReadings[i];
}

// The start is one reading, with no wait for the clock to move on.
TEST(CalcClock, StartIsOneReading) {
  const ClockReading readings[] = {
      at(2026, 1, 31, 23, 59, 59, 98),
      at(2026, 2, 1, 0, 0, 1, 49),
      at(2026, 2, 1, 0, 0, 1, 49),
  };
  gReadings = readings;
  gReadingCount = 3;
  gNext = 0;
  morph::CalcClock clock;
  clock.read = fakeClock;
  morph::startClock(clock);
  // Checked before secondsSinceStart, which takes a reading of its own and would raise the count.
  EXPECT_EQ(gNext, 1);
  EXPECT_EQ(clock.start.hundredths, 98);
  // From 23:59:59.98 to 00:00:01.49 on the next day is 0.02 + 1.49 = 1.51 s, across a month end.
  EXPECT_NEAR(morph::secondsSinceStart(clock), 1.51, 1e-9);
}

TEST(CalcClock, SystemReadingIsToday) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const ClockReading r = platform::readClock();
  EXPECT_EQ(r.year, local.tm_year + 1900);
  EXPECT_GE(r.month, 1);
  EXPECT_LE(r.month, 12);
  EXPECT_LE(r.hour, 23);
  EXPECT_LE(r.second, 59);
  EXPECT_LE(r.hundredths, 99);
  morph::CalcClock clock;
  morph::startClock(clock);
  platform::delayMilliseconds(30);
  const double t = morph::secondsSinceStart(clock);
  // 30 ms is three hundredths, so the lower bound leaves one step of slack, and the upper one
  // allows for a slow machine.
  EXPECT_GE(t, 0.02);
  EXPECT_LT(t, 5.0);
}

}  // namespace

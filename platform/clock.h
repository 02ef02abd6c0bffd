// Date and time of day with hundredths, read from the system clock, and the
// short pauses the screens make.
#pragma once

#include <cstdint>

namespace platform {

// The date and time as separate fields, because the
// calculation clock compares readings field by field.
struct ClockReading {
  std::uint16_t year;
  std::uint8_t month;
  std::uint8_t day;
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
  std::uint8_t hundredths;
};
static_assert(sizeof(ClockReading) == 8);

// Local date and time now.  The date is taken before the time, as the old
// services were asked, from one system reading so the two cannot disagree.
ClockReading readClock();

void delayMilliseconds(int milliseconds);

}  // namespace platform

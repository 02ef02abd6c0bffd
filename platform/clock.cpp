/*
 * Splits one system clock reading into local date and time fields, and pauses for a number of
 * milliseconds.
 */
#include "platform/clock.h"

#include <time.h>

namespace platform {

ClockReading readClock() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  ClockReading reading{};
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  reading.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  reading.month = static_cast<std::uint8_t>(local.tm_mon + 1);
  reading.day = static_cast<std::uint8_t>(local.tm_mday);
  reading.hour = static_cast<std::uint8_t>(local.tm_hour);
  reading.minute = static_cast<std::uint8_t>(local.tm_min);
  // A leap second (60) is folded into 59 as the readings' second field only goes to 59.
  reading.second = static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  // 987,654,321 nanoseconds give 98, rounded down.
  reading.hundredths = static_cast<std::uint8_t>(now.tv_nsec / 10'000'000);
  return reading;
}

void delayMilliseconds(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000L};
  // A signal can cut the sleep short; nanosleep then leaves the remaining time in `wait`.
  while (::nanosleep(&wait, &wait) != 0) {
  }
}

}  // namespace platform

// The clock, read from the system.
#include "platform/clock.h"

#include <ctime>

namespace kx {

TLocalDateTime SystemLocalDateTime() {
  TLocalDateTime now;
  timespec wall{};
  if (clock_gettime(CLOCK_REALTIME, &wall) != 0) return now;
  std::tm local{};
  const time_t seconds = wall.tv_sec;
  if (localtime_r(&seconds, &local) == nullptr) return now;
  now.Year = static_cast<uint16_t>(local.tm_year + 1900);
  now.Month = static_cast<uint16_t>(local.tm_mon + 1);
  now.Day = static_cast<uint16_t>(local.tm_mday);
  now.Hour = static_cast<uint16_t>(local.tm_hour);
  now.Minute = static_cast<uint16_t>(local.tm_min);
  // A leap second would make an invalid time of day; it reads as the second before.
  now.Second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  now.Hundredths = static_cast<uint16_t>(wall.tv_nsec / 10000000);
  return now;
}

TLocalDateTime LocalDateTime() { return ClockPin.Pinned ? ClockPin.At : SystemLocalDateTime(); }

uint32_t TickCount() {
  timespec up{};
  if (clock_gettime(CLOCK_MONOTONIC, &up) != 0) return 0;
  const uint64_t milliseconds = static_cast<uint64_t>(up.tv_sec) * 1000u +
                                static_cast<uint64_t>(up.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(milliseconds);
}

}  // namespace kx

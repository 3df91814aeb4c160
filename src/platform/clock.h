// The host's clock: the local date and time of day to hundredths of a second, and a
// millisecond tick counter.
#pragma once

#include <cstdint>

namespace kx {

struct TLocalDateTime {
  uint16_t Year = 0;
  uint16_t Month = 0;   // 1..12
  uint16_t Day = 0;     // 1..31
  uint16_t Hour = 0;    // 0..23
  uint16_t Minute = 0;
  uint16_t Second = 0;  // 0..59 (a leap second reads as 59)
  uint16_t Hundredths = 0;
};

// Now, in the process's local time zone, as the system reports it.
TLocalDateTime SystemLocalDateTime();

// A stopped clock for tests: while Pinned, the library reads At as now. Nothing in the
// library pins it.
struct TClockPin {
  bool Pinned = false;
  TLocalDateTime At{};
};
// The library state's pin, bound when the program is loaded rather than at start-up, so a
// test can pin the clock before the library starts.
extern TClockPin& ClockPin;

// Now, as the library reads it: the system's clock unless it is pinned.
TLocalDateTime LocalDateTime();

// Milliseconds since the system started, as a wrapping 32-bit counter.
uint32_t TickCount();

}  // namespace kx

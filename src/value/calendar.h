// The calendar behind Date values: day counts from 1 January 0001 (day 1) in the
// proleptic Gregorian calendar, the time of day as the fraction, and the rules that take
// a value apart and build one.
#pragma once

#include <cstdint>

namespace kx {

// Half a millisecond, as a fraction of a day: added before a value is taken apart, so a
// value a hair below a whole millisecond counts as that millisecond.
constexpr long double HalfMillisecond = 1.0L / 172800000.0L;
constexpr int32_t MillisecondsPerDay = 86400000;

// The day count and the milliseconds of the day of a value (after the half millisecond is
// added). Milliseconds are negative when the value is. A day count outside the signed
// 32-bit range (NaN and infinities too) raises EInvalidOp: the truncation has no result.
struct TDayParts {
  int32_t DayCount;
  int32_t Milliseconds;
};
TDayParts SplitDate(double X);

struct TCivilDate {
  uint16_t Year;  // 16 bits: day counts past 31 December 9999 wrap, they never fail
  uint8_t Month;
  uint8_t Day;
};
// Year, month and day of X; all 0 when the day count is 0 or less. Past year 65535 the
// months are those of the wrapped year.
TCivilDate DecodeDay(double X);

// The text forms show the year of a day count in full.
struct TFullDate {
  int32_t Year;
  int32_t Month;
  int32_t Day;
};
// Year, month and day of a day count; all 0 when it is 0 or less.
TFullDate FullDateOf(int32_t DayCount);

struct TTimeOfDay {
  uint16_t Hour;
  uint16_t Minute;
  uint16_t Second;
  uint16_t Millisecond;
};
// The time of day of X. A value more than half a millisecond below 0 has a negative time
// part, which the 16-bit division cannot hold: EDivByZero (status 14).
TTimeOfDay DecodeTimeOfDay(double X);

// 1 = Sunday … 7 = Saturday for a day count of 0 or more (day 1 is a Monday); day counts
// below 0 give 0 or negative numbers.
int32_t WeekdayOf(double X);

bool IsLeapYear(int32_t Year);
// Days of Month in Year; 0 for a month outside 1..12.
int32_t DaysInMonth(int32_t Year, int32_t Month);

// The day count of a valid date (year 1..9999, month 1..12, day within the month);
// false, leaving Result alone, for any other.
bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, double& Result);
// As TryEncodeDate, but an invalid date raises EConvertError (status 32).
double EncodeDate(int32_t Year, int32_t Month, int32_t Day);
// The fraction of a day of a valid time (hour below 24, minute and second below 60,
// millisecond below 1000); an invalid one raises EConvertError (status 32).
double EncodeTime(int32_t Hour, int32_t Minute, int32_t Second, int32_t Millisecond);

}  // namespace kx

// Day counts, civil dates and times of day.
#include "value/calendar.h"

#include <cmath>

#include "value/status.h"

namespace kx {

namespace {

constexpr int32_t DaysPer400Years = 146097;
constexpr int32_t DaysPer100Years = 36524;
constexpr int32_t DaysPer4Years = 1461;
constexpr int32_t DaysPerYear = 365;

constexpr int32_t MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct TYearDay {
  int32_t Year;
  int32_t DayOfYear;  // from 0
};

// The year of a day count of 1 or more, and the day within it.
TYearDay YearDayOf(int32_t DayCount) {
  int32_t m = DayCount - 1;
  // Whole 400-year cycles first. The last day of a 400-year cycle belongs to its fourth
  // century (and the last day of a 4-year cycle to its fourth year): the leap day that the
  // plain division would misplace.
  const int32_t cycles = m / DaysPer400Years;
  m -= cycles * DaysPer400Years;
  int32_t c = m / DaysPer100Years;
  m %= DaysPer100Years;
  if (c == 4) { c = 3; m += DaysPer100Years; }
  const int32_t q = m / DaysPer4Years;
  m %= DaysPer4Years;
  int32_t k = m / DaysPerYear;
  m %= DaysPerYear;
  if (k == 4) { k = 3; m += DaysPerYear; }
  return {1 + 400 * cycles + 100 * c + 4 * q + k, m};
}

struct TMonthDay {
  uint8_t Month;
  uint8_t Day;
};

// Month and day of a day of Year. The month counts in 8 bits: a day past the end of the
// year (only a wrapped year that is no leap year has one) runs on past December and wraps
// round to 1 January.
TMonthDay MonthDayOf(int32_t Year, int32_t DayOfYear) {
  int32_t m = DayOfYear;
  uint8_t month = 1;
  for (int32_t days = DaysInMonth(Year, month); m >= days; days = DaysInMonth(Year, month)) {
    m -= days;
    ++month;
  }
  return {month, static_cast<uint8_t>(m + 1)};
}

}  // namespace

TDayParts SplitDate(double X) {
  // In extended precision, so the half millisecond is not lost on large day counts.
  const long double sum = static_cast<long double>(X) + HalfMillisecond;
  // The comparisons are false for NaN, which has no day count either.
  if (!(sum > -2147483649.0L && sum < 2147483648.0L)) throw EInvalidOp();
  const long double whole = std::trunc(sum);
  TDayParts parts;
  parts.DayCount = static_cast<int32_t>(whole);
  parts.Milliseconds = static_cast<int32_t>((sum - whole) * MillisecondsPerDay);
  return parts;
}

bool IsLeapYear(int32_t Year) {
  return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
}

int32_t DaysInMonth(int32_t Year, int32_t Month) {
  if (Month < 1 || Month > 12) return 0;
  return Month == 2 && IsLeapYear(Year) ? 29 : MonthDays[Month - 1];
}

TCivilDate DecodeDay(double X) {
  const int32_t n = SplitDate(X).DayCount;
  if (n <= 0) return {0, 0, 0};
  const TYearDay yearDay = YearDayOf(n);
  // The year wraps in 16 bits past 65535 by design, and the months follow the wrapped year.
  const uint16_t year = static_cast<uint16_t>(yearDay.Year);
  const TMonthDay monthDay = MonthDayOf(year, yearDay.DayOfYear);
  return {year, monthDay.Month, monthDay.Day};
}

TFullDate FullDateOf(int32_t DayCount) {
  if (DayCount <= 0) return {0, 0, 0};
  const TYearDay yearDay = YearDayOf(DayCount);
  const TMonthDay monthDay = MonthDayOf(yearDay.Year, yearDay.DayOfYear);
  return {yearDay.Year, monthDay.Month, monthDay.Day};
}

TTimeOfDay DecodeTimeOfDay(double X) {
  const uint32_t ms = static_cast<uint32_t>(SplitDate(X).Milliseconds);
  // The quotient of a negative time (read as unsigned) does not fit the 16-bit result of
  // the division, which the processor reports as a division by zero.
  if (ms / 60000u > 0xFFFFu) throw EDivByZero();
  const uint16_t minutes = static_cast<uint16_t>(ms / 60000u);
  const uint16_t rest = static_cast<uint16_t>(ms % 60000u);
  TTimeOfDay time;
  time.Hour = static_cast<uint16_t>(minutes / 60);
  time.Minute = static_cast<uint16_t>(minutes % 60);
  time.Second = static_cast<uint16_t>(rest / 1000);
  time.Millisecond = static_cast<uint16_t>(rest % 1000);
  return time;
}

int32_t WeekdayOf(double X) {
  return SplitDate(X).DayCount % 7 + 1;  // % keeps the sign of the day count
}

bool TryEncodeDate(int32_t Year, int32_t Month, int32_t Day, double& Result) {
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12) return false;
  if (Day < 1 || Day > DaysInMonth(Year, Month)) return false;
  int32_t days = Day;
  for (int32_t month = 1; month < Month; ++month) days += DaysInMonth(Year, month);
  const int32_t y = Year - 1;
  Result = days + DaysPerYear * y + y / 4 - y / 100 + y / 400;
  return true;
}

double EncodeDate(int32_t Year, int32_t Month, int32_t Day) {
  double result = 0.0;
  if (!TryEncodeDate(Year, Month, Day, result)) throw EConvertError();
  return result;
}

double EncodeTime(int32_t Hour, int32_t Minute, int32_t Second, int32_t Millisecond) {
  if (Hour < 0 || Hour >= 24 || Minute < 0 || Minute >= 60 || Second < 0 || Second >= 60 ||
      Millisecond < 0 || Millisecond >= 1000)
    throw EConvertError();
  const int32_t ms = Hour * 3600000 + Minute * 60000 + Second * 1000 + Millisecond;
  return static_cast<double>(ms) / MillisecondsPerDay;
}

}  // namespace kx

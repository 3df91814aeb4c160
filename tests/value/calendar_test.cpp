// Day counts, civil dates and times of day, checked against std::chrono's civil calendar.
#include "value/calendar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "value/status.h"

namespace kx {
namespace {

namespace chr = std::chrono;

// Day 1 is 1 January 0001, so day n is that date plus n - 1 days.
const chr::sys_days DayOne = chr::sys_days{chr::year{1} / chr::January / 1};
constexpr int32_t LastDay = 3652059;  // 31 December 9999

TEST(Calendar, EveryDayOfYears1To9999MatchesTheCivilCalendar) {
  for (int32_t n = 1; n <= LastDay; ++n) {
    const chr::sys_days day = DayOne + chr::days{n - 1};
    const chr::year_month_day expected{day};
    const TCivilDate got = DecodeDay(n);
    const int32_t year = static_cast<int>(expected.year());
    const int32_t month = static_cast<int32_t>(static_cast<unsigned>(expected.month()));
    const int32_t dayOfMonth = static_cast<int32_t>(static_cast<unsigned>(expected.day()));
    ASSERT_EQ(got.Year, year) << "day " << n;
    ASSERT_EQ(got.Month, month) << "day " << n;
    ASSERT_EQ(got.Day, dayOfMonth) << "day " << n;
    const TFullDate full = FullDateOf(n);
    ASSERT_TRUE(full.Year == year && full.Month == month && full.Day == dayOfMonth) << "day " << n;
    double encoded = 0.0;
    ASSERT_TRUE(TryEncodeDate(year, month, dayOfMonth, encoded)) << "day " << n;
    ASSERT_EQ(encoded, n);
    // c_encoding: 0 = Sunday; ours: 1 = Sunday.
    ASSERT_EQ(WeekdayOf(n), static_cast<int32_t>(chr::weekday{day}.c_encoding()) + 1) << "day " << n;
  }
}

TEST(Calendar, KnownDays) {
  EXPECT_EQ(EncodeDate(1, 1, 1), 1.0);
  EXPECT_EQ(EncodeDate(1995, 12, 25), 728652.0);
  EXPECT_EQ(EncodeDate(9999, 12, 31), LastDay);
  EXPECT_EQ(WeekdayOf(1), 2);  // a Monday
}

struct TInvalidDate { int32_t Year, Month, Day; };
TEST(Calendar, InvalidDatesAreConversionFailures) {
  const TInvalidDate cases[] = {
      {1995, 2, 29}, {1900, 2, 29}, {1995, 13, 1}, {1995, 0, 1}, {1995, 1, 0},
      {1995, 4, 31}, {0, 1, 1},     {10000, 1, 1}, {-1, 1, 1},   {1995, 1, 32}};
  for (const TInvalidDate& c : cases) {
    double untouched = -7.0;
    EXPECT_FALSE(TryEncodeDate(c.Year, c.Month, c.Day, untouched)) << c.Year << '-' << c.Month;
    EXPECT_EQ(untouched, -7.0);
    EXPECT_THROW(EncodeDate(c.Year, c.Month, c.Day), EConvertError);
  }
  EXPECT_EQ(EncodeDate(2000, 2, 29), EncodeDate(2000, 3, 1) - 1);  // 400-year leap day
}

struct TSplitCase { double X; int32_t DayCount; uint16_t Hour, Minute, Second, Millisecond; };
// The half millisecond added first carries values a hair below a millisecond over.
TEST(Calendar, HalfMillisecondRule) {
  const TSplitCase cases[] = {
      {0.0, 0, 0, 0, 0, 0},
      {0.5, 0, 12, 0, 0, 0},
      {728652.75, 728652, 18, 0, 0, 0},
      {0.999999996, 1, 0, 0, 0, 0},              // 0.35 ms before midnight
      {728652.999999996, 728653, 0, 0, 0, 0},
      {0.99999999, 0, 23, 59, 59, 999},          // 0.86 ms before midnight
      {45000000.0 / 86400000.0, 0, 12, 30, 0, 0},
      {(3723000.0 - 0.4) / 86400000.0, 0, 1, 2, 3, 0},  // 0.4 ms short of 01:02:03
      {(3723000.0 - 0.6) / 86400000.0, 0, 1, 2, 2, 999},
      {-0.000000005, 0, 0, 0, 0, 0},             // within half a millisecond of 0
  };
  for (const TSplitCase& c : cases) {
    EXPECT_EQ(SplitDate(c.X).DayCount, c.DayCount) << c.X;
    const TTimeOfDay t = DecodeTimeOfDay(c.X);
    EXPECT_EQ(t.Hour, c.Hour) << c.X;
    EXPECT_EQ(t.Minute, c.Minute) << c.X;
    EXPECT_EQ(t.Second, c.Second) << c.X;
    EXPECT_EQ(t.Millisecond, c.Millisecond) << c.X;
  }
}

TEST(Calendar, NegativeTimePartFailsAsDivisionByZero) {
  for (const double x : {-0.25, -1.0, -0.00000002, -728652.5})
    EXPECT_THROW(DecodeTimeOfDay(x), EDivByZero) << x;
}

TEST(Calendar, DayCountsOutsideThe32BitRangeHaveNoTruncation) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const double x : {2147483648.0, -2147483649.5, 1e300, nan, inf, -inf})
    EXPECT_THROW(SplitDate(x), EInvalidOp) << x;
  EXPECT_EQ(SplitDate(2147483647.0).DayCount, 2147483647);
  EXPECT_EQ(SplitDate(-2147483648.0).DayCount, -2147483647);  // the half ms moves it up
}

TEST(Calendar, DaysNotAfterDayZeroDecodeToZeros) {
  for (const double x : {0.0, 0.5, -1.0, -400000.0}) {
    const TCivilDate d = DecodeDay(x);
    EXPECT_EQ(d.Year + d.Month + d.Day, 0) << x;
  }
}

// The year is 16 bits: far beyond 9999 it wraps, but decoding still ends with a real date.
TEST(Calendar, HugeDayCountsStillDecode) {
  const TCivilDate d = DecodeDay(2147483647.0);
  EXPECT_GE(d.Month, 1);
  EXPECT_LE(d.Month, 12);
  EXPECT_GE(d.Day, 1);
  EXPECT_LE(d.Day, 31);
}

// The text forms show the year in full, where the decoder's 16 bits wrap.
TEST(Calendar, FullDatesOfHugeDayCounts) {
  struct TCase { int32_t DayCount, Year, Month, Day; };
  const TCase cases[] = {{23936532, 65536, 12, 31}, {100000000, 273791, 9, 13},
                         {2147483647, 5879611, 7, 11}};
  for (const TCase& c : cases) {
    const TFullDate full = FullDateOf(c.DayCount);
    EXPECT_EQ(full.Year, c.Year) << c.DayCount;
    EXPECT_EQ(full.Month, c.Month) << c.DayCount;
    EXPECT_EQ(full.Day, c.Day) << c.DayCount;
    EXPECT_EQ(DecodeDay(c.DayCount).Year, static_cast<uint16_t>(c.Year)) << c.DayCount;
  }
}

TEST(Calendar, WeekdayKeepsTheSignOfTheDayCount) {
  EXPECT_EQ(WeekdayOf(0.5), 1);
  EXPECT_EQ(WeekdayOf(-1.0), 1);  // the half millisecond makes its day count 0
  EXPECT_EQ(WeekdayOf(-1.5), 0);
  EXPECT_EQ(WeekdayOf(-6.5), -5);
}

TEST(Calendar, EncodeTime) {
  EXPECT_EQ(EncodeTime(12, 30, 0, 0), 45000000.0 / 86400000.0);
  EXPECT_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);
  EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0.0);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(10, 60, 0, 0), EConvertError);
  EXPECT_THROW(EncodeTime(10, 0, 60, 0), EConvertError);
  EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
}

}  // namespace
}  // namespace kx

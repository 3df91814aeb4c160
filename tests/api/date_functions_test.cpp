// The date and time built-ins through formulas, against std::chrono's civil calendar
// and the system clock. Texts are those of LC_ALL=C: "m/d/yy" and "hh:mm:ss".
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;
namespace chr = std::chrono;

// Text is compared when given; otherwise Number (exactly).
struct TDateCase {
  const char* Formula;
  // When this is not Ok, the test stops after comparing it, and the fields below are not looked
  // at.
  int16_t Status;
  uint8_t Type;
  double Number;
  const char* Text;
};
// GoogleTest finds this by argument-dependent lookup and names a failing case by its formula
// instead of dumping the bytes of the struct.
void PrintTo(const TDateCase& c, std::ostream* os) { *os << c.Formula; }
// N counts days with 1/1/0001 as day 1; its fraction is the time of day, so 728652.75 is
// 12/25/1995 at 18:00.
TDateCase Day(const char* Formula, double N) { return {Formula, Ok, KX_DATE, N, nullptr}; }
TDateCase Int(const char* Formula, double N) { return {Formula, Ok, KX_INTEGER, N, nullptr}; }
TDateCase Str(const char* Formula, const char* Text) { return {Formula, Ok, KX_STRING, 0, Text}; }
// The type and number are fillers, since a case that expects a failure has no value to compare.
TDateCase Fails(const char* Formula, int16_t Status) {
  return {Formula, Status, KX_NOVALUE, 0, nullptr};
}

class DateCases : public ::testing::TestWithParam<TDateCase> {};
TEST_P(DateCases, GiveTheValueOrTheStatus) {
  const TDateCase& c = GetParam();
  const TRun run = RunFormula(c.Formula);
  ASSERT_EQ(run.Status, c.Status);
  if (c.Status != Ok) return;
  EXPECT_EQ(run.Type, c.Type);
  if (c.Text != nullptr) {
    EXPECT_EQ(run.Text, c.Text);
  } else {
    // The comparison is exact, so an expected number must round to the very same double. That is
    // why the times of day are written as milliseconds divided by 86400000.
    EXPECT_EQ(run.Number(), c.Number);
  }
}

// 12.5 hours of 3600000 ms are 45000000 ms; the two constants below are formed the same way.
const double Noon30 = 45000000.0 / 86400000.0;   // 12:30
const double Ten = 36000000.0 / 86400000.0;      // 10:00
const double Evening = 66600000.0 / 86400000.0;  // 18:30

// 65548 is 65536 + 12, so its low 16 bits give month 12; in the same way 65546 gives hour 10. TIME
// has two ways to fail: 61 minutes are out of range at once, while 60 passes that check and fails
// in the conversion. DATEDIFF is the second date minus the first, cut toward zero: 728653.1 to
// 728652.0 is -1.1 and gives -1. A difference of 3000000000 does not fit 32 bits and fails.
INSTANTIATE_TEST_SUITE_P(Building, DateCases, ::testing::Values(
    Day("DATE(12, 25, 1995)", 728652), Day("DATE(1, 1, 1)", 1),
    Day("DATE(12, 31, 9999)", 3652059), Day("DATE(2, 29, 1996)", 728718),
    Day("DATE(65548, 25, 1995)", 728652),  // arguments count by their low 16 bits
    Fails("DATE(2, 29, 1995)", ConversionError), Fails("DATE(2, 29, 1900)", ConversionError),
    Fails("DATE(13, 1, 1995)", ConversionError), Fails("DATE(1, 0, 1995)", ConversionError),
    Fails("DATE(1, 1, 0)", ConversionError), Fails("DATE(1, 1, 10000)", ConversionError),
    Day("TIME(12, 30, 0)", Noon30), Day("TIME(0, 0, 0)", 0),
    Day("TIME(13, 0, 0)", 46800000.0 / 86400000.0),  // the hours of a whole day
    Day("TIME(23, 59, 59)", 86399000.0 / 86400000.0),
    Day("TIME(65546, 0, 0)", Ten),
    Fails("TIME(24, 0, 0)", OutOfRange), Fails("TIME(-1, 0, 0)", OutOfRange),
    Fails("TIME(10, 61, 0)", OutOfRange), Fails("TIME(10, 0, -1)", OutOfRange),
    Fails("TIME(10, 60, 0)", ConversionError), Fails("TIME(10, 0, 60)", ConversionError),
    Int("DATEDIFF(DATE(1, 1, 1995), DATE(1, 1, 1996))", 365),
    Int("DATEDIFF(DATE(1, 1, 1996), DATE(1, 1, 1995))", -365),
    Int("DATEDIFF(728652.9, 728653.1)", 0), Int("DATEDIFF(728653.1, 728652.0)", -1),
    Fails("DATEDIFF(0, 3000000000.0)", UndefinedFloat)));

// Weekdays run from 1 for Sunday: 728652 leaves 1 when divided by 7, which makes it 2, Monday.
// 0.999999996 lies 0.35 ms before midnight, so the added 0.5 ms carries it into the next day;
// 0.99999999 lies 0.86 ms before and stays at 23:59:59. Day 0 comes before the calendar starts, so
// its year, month and day are 0 and its month name is empty, without an error. Day counts beyond
// 32 bits fail.
INSTANTIATE_TEST_SUITE_P(TakingApart, DateCases, ::testing::Values(
    Int("YEAR(728652.75)", 1995), Int("MONTH(728652.75)", 12), Int("DAY(728652.75)", 25),
    Int("HOUR(728652.75)", 18), Int("WEEKDAY(728652.75)", 2),
    Str("MONTHNAME(728652.75)", "December"), Str("DAYNAME(728652.75)", "Monday"),
    Int("MINUTE(TIME(10, 45, 30))", 45), Int("SECOND(TIME(10, 45, 30))", 30),
    // The half millisecond added first carries a value 0.35 ms before midnight over.
    Int("HOUR(0.999999996)", 0), Int("DAY(728652.999999996)", 26),
    Int("HOUR(0.99999999)", 23), Int("SECOND(0.99999999)", 59),
    Int("YEAR(0.5)", 0), Int("MONTH(0.5)", 0), Int("DAY(0.5)", 0), Int("WEEKDAY(0.5)", 1),
    Int("WEEKDAY(-1.5)", 0),
    Str("MONTHNAME(DATE(9, 1, 2000))", "September"),
    Str("MONTHNAME(0.5)", ""), Str("MONTHNAME(-5)", ""),  // no month, no name
    Str("DAYNAME(0.5)", "Sunday"), Str("DAYNAME(-1.5)", ""), Str("DAYNAME(-7.5)", ""),
    Fails("HOUR(-0.25)", DivisionByZero), Fails("HOUR(-1)", DivisionByZero),
    Fails("MINUTE(-1)", DivisionByZero), Fails("SECOND(-0.5)", DivisionByZero),
    Fails("YEAR(3000000000.0)", UndefinedFloat), Fails("DAY(-3000000000.0)", UndefinedFloat),
    Fails("WEEKDAY(1E300)", UndefinedFloat), Fails("MONTHNAME(1E300)", UndefinedFloat)));

// The date and its seven blanks fill the 15 judged characters, so "junk" after them is ignored;
// after a single blank it falls inside them and the text is refused. 12:30:00 AM is half an hour
// after midnight, 1800000 ms. DATETOSTR shows the year as two digits, so day 1 reads "1/1/01", and
// it carries the half millisecond over midnight as DAY does.
INSTANTIATE_TEST_SUITE_P(Text, DateCases, ::testing::Values(
    Day("DATEVALUE('12/25/95')", 728652), Day("DATEVALUE('12/25/1995')", 728652),
    Day("DATEVALUE(' 12 / 25 / 95 ')", 728652),
    Day("DATEVALUE('12/25/95       junk')", 728652),  // only 15 characters are judged
    Int("DATEDIFF(DATEVALUE('12/25'), DATE(12, 25, YEAR(TODAY())))", 0),  // this year
    Fails("DATEVALUE('12/25/95 junk')", InvalidDate),
    Fails("DATEVALUE('no date')", InvalidDate), Fails("DATEVALUE('2/30/95')", InvalidDate),
    Fails("DATEVALUE('')", InvalidDate),
    Day("TIMEVALUE('18:30')", Evening), Day("TIMEVALUE('6:30 pm')", Evening),
    Day("TIMEVALUE('12:30:00 AM')", 1800000.0 / 86400000.0),
    Fails("TIMEVALUE('no time')", ConversionError), Fails("TIMEVALUE('25:00')", ConversionError),
    Str("DATETOSTR(728652.75)", "12/25/95"), Str("DATETOSTR(728652.999999996)", "12/26/95"),
    Str("DATETOSTR(0.5)", "0/0/00"), Str("DATETOSTR(1)", "1/1/01"),
    Str("TIMETOSTR(728652.75)", "18:00:00"), Str("TIMETOSTR(0.999999996)", "00:00:00"),
    Str("TIMETOSTR(TIME(9, 5, 7))", "09:05:07"),
    Fails("TIMETOSTR(-0.25)", DivisionByZero),
    Str("DATETOSTR(DATEVALUE('2/3/04'))", "2/3/04")));

TEST(DateFunctions, AreRegisteredWithTheirPrototypes) {
  // Each entry gives the result type, one letter for each parameter and the number of parameters,
  // so the string's length and the count must agree.
  ExpectPrototypes({
      {"DATE", {KX_DATE, "III", 3}},        {"DATEDIFF", {KX_INTEGER, "DD", 2}},
      {"DATETOSTR", {KX_STRING, "D", 1}},   {"DATEVALUE", {KX_DATE, "S", 1}},
      {"DAY", {KX_INTEGER, "D", 1}},        {"DAYNAME", {KX_STRING, "D", 1}},
      {"HOUR", {KX_INTEGER, "D", 1}},       {"MINUTE", {KX_INTEGER, "D", 1}},
      {"MONTH", {KX_INTEGER, "D", 1}},      {"MONTHNAME", {KX_STRING, "D", 1}},
      {"NOW", {KX_DATE, "", 0}},            {"SECOND", {KX_INTEGER, "D", 1}},
      {"TIME", {KX_DATE, "III", 3}},        {"TIMENOW", {KX_DATE, "", 0}},
      {"TIMETOSTR", {KX_STRING, "D", 1}},   {"TIMEVALUE", {KX_DATE, "S", 1}},
      {"TODAY", {KX_DATE, "", 0}},          {"WEEKDAY", {KX_INTEGER, "D", 1}},
      {"YEAR", {KX_INTEGER, "D", 1}}});
}

// Runs one compiled formula over many values of the Date variable N.
class TDateFormula {
 public:
  // The variable has to exist before the formula is set, because compiling a formula that uses an
  // unknown name fails.
  explicit TDateFormula(const char* Formula) : Handle(KXINITEXPRESSION(0)) {
    EXPECT_EQ(KXADDVARIABLE(Handle, "N", KX_DATE), Ok);
    EXPECT_EQ(KXSETEXPRESSION(Handle, Formula), Ok) << Formula;
  }
  ~TDateFormula() { KXFREEEXPRESSION(Handle); }
  // Sets N and evaluates without compiling again, so thousands of samples share one compilation.
  std::string TextAt(double N) {
    EXPECT_EQ(KXSETDATEVARIABLE(Handle, "N", N), Ok);
    // Room for 255 characters and the terminator. It starts zeroed, so an evaluation that writes
    // nothing gives an empty string.
    char buffer[256] = {};
    EXPECT_EQ(KXEVALUATE(Handle, buffer, 255), Ok);
    return buffer;
  }
 private:
  // Owned by the object and released by its destructor, so an instance must not be copied.
  int32_t Handle;
};

const char* const MonthNames[] = {"January", "February", "March",     "April",
                                  "May",     "June",     "July",      "August",
                                  "September", "October", "November", "December"};
// Indexed from 0 for Sunday, as c_encoding() counts; WEEKDAY gives one more than this index.
const char* const WeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};

// Every 997th day of years 1 to 9999, and the days around the leap rules' edges.
std::vector<int32_t> SampleDays() {
  std::vector<int32_t> days;
  // 3652059 is 12/31/9999. The step leaves 3 when divided by 7, so successive samples fall on
  // different weekdays; the loop yields 3664 days.
  for (int32_t n = 1; n <= 3652059; n += 997) days.push_back(n);
  const chr::sys_days dayOne = chr::sys_days{chr::year{1} / 1 / 1};
  // 100, 1900 and 2100 are not leap years although 4 divides them; 400, 1600 and 2000 are, being
  // multiples of 400. 9999 adds the last day of the range.
  for (const int y : {4, 100, 400, 1600, 1900, 2000, 2100, 9996, 9999}) {
    // 2/28 and 3/1 lie two days apart in a leap year and one day apart otherwise, so a wrong leap
    // rule shifts the second date.
    for (const chr::year_month_day ymd :
         {chr::year{y} / 2 / 28, chr::year{y} / 3 / 1, chr::year{y} / 12 / 31}) {
      // The difference from 1/1/0001 counts from 0 and the library's day numbers from 1, hence the
      // added 1.
      days.push_back(static_cast<int32_t>((chr::sys_days{ymd} - dayOne).count()) + 1);
    }
  }
  return days;
}

TEST(DateFunctions, MatchTheCivilCalendarOverYears1To9999) {
  // Puts the three date parts, the weekday and both names into one text, so a single evaluation
  // checks six functions for a day.
  TDateFormula parts("STR(YEAR(N)) + '-' + STR(MONTH(N)) + '-' + STR(DAY(N)) + ' ' + "
                     "STR(WEEKDAY(N)) + ' ' + MONTHNAME(N) + ' ' + DAYNAME(N)");
  // The added 0.75 makes it 18:00, which must not change the date shown.
  TDateFormula shortDate("DATETOSTR(N + 0.75)");
  // Takes N apart and builds it again with DATE; a difference of 0 shows that the two directions
  // are inverse to each other.
  TDateFormula encoded("STR(DATEDIFF(DATE(MONTH(N), DAY(N), YEAR(N)), N))");
  const chr::sys_days dayOne = chr::sys_days{chr::year{1} / 1 / 1};
  for (const int32_t n : SampleDays()) {
    // Day 1 is dayOne itself, so n - 1 days are added.
    const chr::sys_days day = dayOne + chr::days{n - 1};
    const chr::year_month_day ymd{day};
    const int year = static_cast<int>(ymd.year());
    const unsigned month = static_cast<unsigned>(ymd.month());
    const unsigned dayOfMonth = static_cast<unsigned>(ymd.day());
    const unsigned weekday = chr::weekday{day}.c_encoding();  // 0 = Sunday
    const std::string expected = std::to_string(year) + '-' + std::to_string(month) + '-' +
                                 std::to_string(dayOfMonth) + ' ' + std::to_string(weekday + 1) +
                                 ' ' + MonthNames[month - 1] + ' ' + WeekdayNames[weekday];
    // ASSERT ends the test at the first wrong day, so one broken rule does not report thousands of
    // failures.
    ASSERT_EQ(parts.TextAt(n), expected) << "day " << n;
    // The short form keeps two digits of the year: 2005 gives "05" and 1900 gives "00".
    const int yy = year % 100;
    const std::string text = std::to_string(month) + '/' + std::to_string(dayOfMonth) + '/' +
                             (yy < 10 ? "0" : "") + std::to_string(yy);
    ASSERT_EQ(shortDate.TextAt(n), text) << "day " << n;
    ASSERT_EQ(encoded.TextAt(n), "0") << "day " << n;
  }
}

// The local date and time of day now, by the C library, as a day count and a fraction.
struct TLocalNow {
  double Day;
  double Time;
};
TLocalNow LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted before the calendar date is
  // built.
  const chr::year_month_day ymd{chr::year{local.tm_year + 1900},
                                chr::month{static_cast<unsigned>(local.tm_mon + 1)},
                                chr::day{static_cast<unsigned>(local.tm_mday)}};
  const double day = (chr::sys_days{ymd} - chr::sys_days{chr::year{1} / 1 / 1}).count() + 1;
  // std::tm holds whole seconds, so this can lie up to a second behind the real time; the clock
  // test allows for that.
  return {day, (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec) / 86400.0};
}

// A value a hair before midnight once showed the next day as text while DAY() and
// DATETOSTR kept the current one: both must take the value apart the same way.
TEST(DateFunctions, TextAndDateFunctionsAgreeNearMidnight) {
  THandle handle;
  const int32_t h = handle.Id;
  ASSERT_EQ(KXADDVARIABLE(h, "D", KX_DATE), 1);
  ASSERT_EQ(KXSETEXPRESSION(h, "DATETOSTR(D)"), 1);
  // Half a millisecond as a fraction of a day: a day has 86400000 ms, so 172800000 halves.
  const long double halfMillisecond = 1.0L / 172800000.0L;
  double x = static_cast<double>(728653.0L - halfMillisecond);
  // Doubles near 728653 lie about 0.01 ms apart. Going back 40 of them and then trying 80 in a row
  // covers about 0.9 ms to 0.1 ms before midnight, on both sides of the point where the added half
  // millisecond tips over into the next day.
  for (int i = 0; i < 40; ++i) x = std::nextafter(x, 0.0);
  for (int i = 0; i < 80; ++i, x = std::nextafter(x, 1e9)) {
    ASSERT_EQ(KXSETDATEVARIABLE(h, "D", x), 1);
    char fromFunction[64] = {0}, asText[64] = {0};
    ASSERT_EQ(KXEVALUATE(h, fromFunction, 63), 1);
    ASSERT_EQ(KXGETVARASSTRING(h, "D", asText, 63), 1);
    // rfind with position 0 tests for a prefix: the variable's text must begin with the date that
    // DATETOSTR gives, whatever follows it.
    EXPECT_EQ(std::string(asText).rfind(fromFunction, 0), 0u) << asText << " / " << fromFunction;
  }
}

TEST(ClockFunctions, FollowTheSystemClock) {
  const double second = 1.0 / 86400.0;
  // The C library's clock is read before and after the formulas, so their results must fall
  // between the two readings, give or take a second.
  const TLocalNow before = LocalNow();
  const TRun today = RunFormula("TODAY()");
  const TRun timeNow = RunFormula("TIMENOW()");
  const TRun now = RunFormula("NOW()");
  const TLocalNow after = LocalNow();
  ASSERT_EQ(today.Status, Ok);
  ASSERT_EQ(timeNow.Status, Ok);
  ASSERT_EQ(now.Status, Ok);
  EXPECT_EQ(today.Type, KX_DATE);
  EXPECT_EQ(now.Type, KX_DATE);
  // When the day changes between the readings, there is no single expected date, and the times of
  // day jump back to 0.
  if (before.Day != after.Day) GTEST_SKIP() << "midnight passed during the test";
  // Exact equality, so TODAY must be a whole day number without a time of day.
  EXPECT_EQ(today.Float, before.Day);
  EXPECT_GE(timeNow.Float, before.Time - second);
  EXPECT_LE(timeNow.Float, after.Time + second);
  EXPECT_EQ(std::trunc(now.Float), before.Day);
  // NOW was evaluated after TIMENOW, so its time of day may not be earlier, apart from the second
  // allowed.
  EXPECT_GE(now.Float - before.Day, timeNow.Float - second);
  EXPECT_LE(now.Float - before.Day, after.Time + second);
  // Read to hundredths: a whole number of 10 ms.
  const double tens = timeNow.Float * 8640000.0;
  // A day has 8640000 hundredths of a second, so 10:00:00.25 becomes 3600025. The tolerance covers
  // only the rounding from the division and multiplication.
  EXPECT_NEAR(tens, std::round(tens), 1e-3);
}

}  // namespace

// Built-in functions: building dates and times, taking them apart, month and weekday
// names, dates as text and text as dates, and the clock.
#include <cstdint>
#include <string>
#include <string_view>

#include "functions/builtin_table.h"
#include "functions/builtins.h"
#include "functions/group_rows.h"
#include "platform/clock.h"
#include "resources/string_table.h"
#include "value/calendar.h"
#include "value/conversions.h"

namespace kx {

namespace {

// The name tables hold at most 15 characters a name, whatever a translated table holds.
constexpr std::size_t NameLength = 15;
constexpr uint16_t FirstMonthName = 65488;    // January
constexpr uint16_t FirstWeekdayName = 65511;  // Sunday
// Month names come out cut to their first 11 characters.
constexpr std::size_t MonthNameLength = 11;
// DATEVALUE judges only the start of its text.
constexpr std::size_t DateTextLength = 15;

double DateArg(const TExprValue& Arg) { return Arg.Payload.Float; }

void Day(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, DecodeDay(DateArg(Args[0])).Day);
}

void Month(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, DecodeDay(DateArg(Args[0])).Month);
}

void Year(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, DecodeDay(DateArg(Args[0])).Year);
}

// Days not after day 0 have no month, so no name: the empty text.
void MonthName(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const uint8_t month = DecodeDay(DateArg(Args[0])).Month;
  std::string_view name;
  if (month >= 1 && month <= 12)
    name = ResourceText(static_cast<uint16_t>(FirstMonthName + month - 1)).substr(0, NameLength);
  MakeString(*Result, name.substr(0, MonthNameLength));
}

// Day 0 is a Sunday; days before it have no weekday in the table: the empty text.
void DayName(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const double x = DateArg(Args[0]);
  std::string_view name;
  if (SplitDate(x).DayCount >= 0) {
    const int32_t weekday = WeekdayOf(x);
    name = ResourceText(static_cast<uint16_t>(FirstWeekdayName + weekday - 1)).substr(0, NameLength);
  }
  MakeString(*Result, name);
}

void Weekday(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, WeekdayOf(DateArg(Args[0])));
}

void Hour(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, DecodeTimeOfDay(DateArg(Args[0])).Hour);
}

void Minute(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, DecodeTimeOfDay(DateArg(Args[0])).Minute);
}

void Second(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, DecodeTimeOfDay(DateArg(Args[0])).Second);
}

// Month first; each argument counts only by its low 16 bits, signed.
void Date(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeDate(*Result, EncodeDate(Low16(Args[2]), Low16(Args[0]), Low16(Args[1])));
}

// Whole days from the first date to the second; a fraction of a day does not count.
void DateDiff(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  // A difference without a 32-bit truncation (NaN too) is an undefined operation.
  MakeInteger(*Result, TruncateToInteger(DateArg(Args[1]) - DateArg(Args[0])));
}

// Hours of a whole day are accepted; a minute or second of 60 passes this range test and
// then fails as an invalid time.
void Time(uint8_t, TExprValue* Args, TExprValue* Result, int16_t* Status, int32_t) {
  const int16_t hour = Low16(Args[0]);
  const int16_t minute = Low16(Args[1]);
  const int16_t second = Low16(Args[2]);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 60 || second < 0 || second > 60) {
    *Status = StatusOutOfRange;
    return;
  }
  MakeDate(*Result, EncodeTime(hour, minute, second, 0));
}

void DateValue(uint8_t, TExprValue* Args, TExprValue* Result, int16_t* Status, int32_t) {
  const std::string_view text = TPasView(Args[0].Payload.String).View().substr(0, DateTextLength);
  double day = 0;
  if (!ReadDate(text, day)) {
    *Status = StatusInvalidDate;
    return;
  }
  MakeDate(*Result, day);
}

void TimeValue(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeDate(*Result, TextToTime(TPasView(Args[0].Payload.String).View()));
}

// The short date alone, of the day the value falls on once the half millisecond is added.
void DateToStr(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeString(*Result, ShortDateText(SplitDate(DateArg(Args[0])).DayCount));
}

// The long time alone, of the time of day HOUR, MINUTE and SECOND see; taking the value
// apart first refuses negative times as they do.
void TimeToStr(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const TTimeOfDay t = DecodeTimeOfDay(DateArg(Args[0]));
  MakeString(*Result, LongTimeText(EncodeTime(t.Hour, t.Minute, t.Second, t.Millisecond)));
}

double DayOf(const TLocalDateTime& Now) { return EncodeDate(Now.Year, Now.Month, Now.Day); }

double TimeOf(const TLocalDateTime& Now) {
  return EncodeTime(Now.Hour, Now.Minute, Now.Second, Now.Hundredths * 10);
}

void Today(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  MakeDate(*Result, DayOf(LocalDateTime()));
}

void TimeNow(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  MakeDate(*Result, TimeOf(LocalDateTime()));
}

// One reading for both parts: two readings straddling midnight would pair the earlier
// date with the later time, almost a day early.
void Now(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  const TLocalDateTime now = LocalDateTime();
  MakeDate(*Result, DayOf(now) + TimeOf(now));
}

constexpr TBuiltinRow DateRows[] = {
    {BuiltinDatevalue, TValueType::Date, "s", 1, &DateValue},
    {BuiltinDay, TValueType::Integer, "d", 1, &Day},
    {BuiltinMonth, TValueType::Integer, "d", 1, &Month},
    {BuiltinYear, TValueType::Integer, "d", 1, &Year},
    {BuiltinMonthname, TValueType::String, "d", 1, &MonthName},
    {BuiltinDayname, TValueType::String, "d", 1, &DayName},
    {BuiltinWeekday, TValueType::Integer, "d", 1, &Weekday},
    {BuiltinDatetostr, TValueType::String, "d", 1, &DateToStr},
    {BuiltinDate, TValueType::Date, "iii", 3, &Date},
    {BuiltinDatediff, TValueType::Integer, "dd", 2, &DateDiff},
    {BuiltinTimevalue, TValueType::Date, "s", 1, &TimeValue},
    {BuiltinTime, TValueType::Date, "iii", 3, &Time},
    {BuiltinHour, TValueType::Integer, "d", 1, &Hour},
    {BuiltinMinute, TValueType::Integer, "d", 1, &Minute},
    {BuiltinSecond, TValueType::Integer, "d", 1, &Second},
    {BuiltinTimetostr, TValueType::String, "d", 1, &TimeToStr},
    {BuiltinToday, TValueType::Date, "", 0, &Today},
    {BuiltinTimenow, TValueType::Date, "", 0, &TimeNow},
    {BuiltinNow, TValueType::Date, "", 0, &Now},
};
static_assert(sizeof DateRows / sizeof DateRows[0] == 19, "the date group has 19 functions");

}  // namespace

TRowSpan DateTableRows() { return RowsOf(DateRows); }

void RegisterDateFunctions() { RegisterRows(DateRows); }

}  // namespace kx

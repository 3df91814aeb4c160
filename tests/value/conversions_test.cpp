// Conversions between values, types and text, under the default regional settings and
// under a day-month-year locale with a decimal comma.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "platform/regional.h"
#include "resources/string_table.h"
#include "support/locale_guard.h"
#include "support/pinned_clock.h"
#include "support/unit_support.h"
#include "value/conversions.h"
#include "value/status.h"

namespace kx {
namespace {

// Checks how values turn into text, text into values, and one value type into another, by
// comparing exact texts, payloads and status codes. The parameterized suites run tables of inputs
// through ValueToText and TextToValue, while the fixture tests cover dates, times, scalar readers,
// in-place conversion and the logical words. The results depend on shared state: the regional
// settings, the pinned local clock and the LogicalTexts pointer. A test therefore sets what it
// needs before converting, and one that swaps the words must put the pointer back. The last
// fixture repeats the main rules with settings read from a German locale.
TExprValue FloatValue(double X) { TExprValue v; MakeFloat(v, X); return v; }
TExprValue DateValue(double X) { TExprValue v; MakeDate(v, X); return v; }

// Each test starts from the defaults a C locale gives, and leaves them so.
class Conversions : public ::testing::Test {
 protected:
  void SetUp() override { SetRegionalSettings(TRegionalSettings()); }
  // Settings and the pinned clock outlive a test object, so both are reset here. A null pointer
  // lifts the pin, and a later test does not inherit a fixed date.
  void TearDown() override {
    SetRegionalSettings(TRegionalSettings());
    PinLocalDateTime(nullptr);
  }
};

struct TFloatCase { double X; const char* Text; };
class FloatText : public ::testing::TestWithParam<TFloatCase> {};
TEST_P(FloatText, HasFifteenSignificantDigits) {
  // This suite does not derive from Conversions, so it has to set the default settings itself. A
  // decimal comma left in force would change most of the expected texts.
  SetRegionalSettings(TRegionalSettings());
  EXPECT_EQ(ValueToText(FloatValue(GetParam().X)), GetParam().Text) << GetParam().X;
}
INSTANTIATE_TEST_SUITE_P(GeneralFormat, FloatText, ::testing::Values(
    TFloatCase{3.5, "3.5"}, TFloatCase{100.0, "100"}, TFloatCase{0.0001, "0.0001"},
    TFloatCase{0.00001, "1E-5"}, TFloatCase{1e15, "1E15"},
    TFloatCase{123456789012345.0, "123456789012345"}, TFloatCase{1.0 / 3, "0.333333333333333"},
    TFloatCase{-2.5e-7, "-2.5E-7"}, TFloatCase{2.0, "2"}, TFloatCase{0.5, "0.5"},
    TFloatCase{1e20, "1E20"}, TFloatCase{0.00012, "0.00012"}, TFloatCase{0.0, "0"},
    TFloatCase{-0.0, "0"}, TFloatCase{-1234.5, "-1234.5"},
    TFloatCase{999999999999999.9, "1E15"},           // rounding carries into a new digit
    TFloatCase{0.1 + 0.2, "0.3"},                    // 15 digits hide the binary error
    TFloatCase{1.7976931348623157e308, "1.79769313486232E308"},
    TFloatCase{5e-324, "4.94065645841247E-324"},
    TFloatCase{std::numeric_limits<double>::infinity(), "INF"},
    TFloatCase{std::nan(""), "NAN"}));

TEST_F(Conversions, TextOfEachType) {
  TExprValue v;
  MakeInteger(v, -42);
  EXPECT_EQ(ValueToText(v), "-42");
  // A Boolean counts as true for a nonzero byte, not just for 1, hence the 2. A BOOL, further
  // down, prints as its unsigned number instead of a word.
  MakeBoolean(v, 2);
  EXPECT_EQ(ValueToText(v), "TRUE");
  MakeBoolean(v, 0);
  EXPECT_EQ(ValueToText(v), "FALSE");
  MakeChar(v, 'x');
  EXPECT_EQ(ValueToText(v), "x");
  MakeBOOL(v, 65535);
  EXPECT_EQ(ValueToText(v), "65535");
  InitValue(v, TValueType::String);  // null pointer
  EXPECT_EQ(ValueToText(v), "");
  InitValue(v, TValueType::Pointer);
  // A pointer has no text form: even a non-null one gives the empty text and raises no error.
  v.Payload.Pointer = &v;
  EXPECT_EQ(ValueToText(v), "");
  InitValue(v, TValueType::PChar);
  EXPECT_EQ(ValueToText(v), "");
  std::string longText(300, 'p');
  // The value merely borrows the buffer, so longText must stay alive until the conversion is done.
  // The text is cut from 300 to 255 characters.
  v.Payload.PChar = longText.data();
  EXPECT_EQ(ValueToText(v), std::string(255, 'p'));
}

// Day 1 is 1 January of year 1 and the fraction is the part of the day, so 728652.75 is 25
// December 1995 at 18:00. ValueToText leaves out the time when the fraction is zero and the date
// when the day is zero. DateToText keeps the date even for day zero, which it writes as 0/0/00.
TEST_F(Conversions, DateTexts) {
  EXPECT_EQ(ValueToText(DateValue(1.0)), "1/1/01");
  EXPECT_EQ(ValueToText(DateValue(1.5)), "1/1/01 12:00:00");
  EXPECT_EQ(ValueToText(DateValue(0.25)), "06:00:00");
  EXPECT_EQ(ValueToText(DateValue(728652.75)), "12/25/95 18:00:00");
  // A third of a day is 28800 seconds, but the binary fraction is not exact. The time must be
  // rounded to the nearest second, since truncating could show one second less.
  EXPECT_EQ(ValueToText(DateValue(1.0 / 3)), "08:00:00");  // not 07:59:59
  EXPECT_EQ(DateToText(728652.0), "12/25/95");
  EXPECT_EQ(DateToText(0.5), "0/0/00 12:00:00");  // never a time alone
  EXPECT_EQ(ShortDateText(728652.75), "12/25/95");
  EXPECT_EQ(LongTimeText(728652.75), "18:00:00");
  // A day number too large for a date, like a NaN, reports the undefined-float status and not a
  // conversion error.
  EXPECT_EQ(StatusOf([] { ValueToText(DateValue(1e300)); }), StatusUndefinedFloat);
  EXPECT_EQ(StatusOf([] { ValueToText(DateValue(std::nan(""))); }), StatusUndefinedFloat);
}

TEST_F(Conversions, DateFormatCodes) {
  TRegionalSettings settings;
  // The format gives the order and width of the fields, and mm means the month here but the
  // minutes in the time format. The colon in the time format is a placeholder: with '.' as the
  // separator, h:mm prints as 6.00.
  settings.ShortDateFormat = "yyyy-mm-dd";
  settings.DateSeparator = '-';
  settings.LongTimeFormat = "h:mm AMPM";
  settings.TimeSeparator = '.';
  SetRegionalSettings(settings);
  EXPECT_EQ(ValueToText(DateValue(728652.75)), "1995-12-25 6.00 PM");
  // On the twelve-hour clock both midnight and noon show hour 12, so 0.0 gives 12.00 AM and 0.5
  // gives 12.00 PM.
  EXPECT_EQ(ValueToText(DateValue(0.0)), "12.00 AM");
  EXPECT_EQ(ValueToText(DateValue(0.5)), "12.00 PM");
  // Reading follows the same settings as writing, with year first and '.' between hours and
  // minutes, but accepts the day half in lower case.
  EXPECT_DOUBLE_EQ(TextToDateTime("1995-12-25 6.00 pm"), 728652.75);
}

// A double holds each 32-bit integer exactly, so one Value field serves all the types. It is not
// looked at when Status is an error.
struct TParseCase { TValueType Type; const char* Text; int16_t Status; double Value; };
// GoogleTest finds this overload by argument-dependent lookup and uses it to name a failing case.
// Without it the struct would be shown as raw bytes.
void PrintTo(const TParseCase& c, std::ostream* os) {
  *os << static_cast<int>(c.Type) << " '" << c.Text << "'";
}
class TextParsing : public ::testing::TestWithParam<TParseCase> {};
TEST_P(TextParsing, GivesValueOrConversionError) {
  SetRegionalSettings(TRegionalSettings());
  TLocalDateTime now;
  now.Year = 2024;
  now.Month = 6;
  now.Day = 1;
  // A date without a year takes the current one, so the clock is fixed to 2024 before parsing.
  // Otherwise the expected day for "12/25" would change every year.
  PinLocalDateTime(&now);
  const TParseCase& c = GetParam();
  TExprValue v;
  ASSERT_EQ(StatusOf([&] { TextToValue(v, c.Type, c.Text); }), c.Status);
  PinLocalDateTime(nullptr);
  if (c.Status != StatusOk) return;
  EXPECT_EQ(v.Type, static_cast<uint8_t>(c.Type));
  // The ownership flag is expected on scalars too, not just on values that hold a string.
  EXPECT_EQ(v.Flags, FlagOwnsPayload);
  switch (c.Type) {
    case TValueType::Integer: EXPECT_EQ(Read(v.Payload.Integer), c.Value); break;
    case TValueType::BOOL: EXPECT_EQ(Read(v.Payload.BOOL), c.Value); break;
    case TValueType::Boolean: EXPECT_EQ(v.Payload.Boolean, c.Value); break;
    // Float and Date share this branch because a date keeps its day number in the Float payload.
    default: EXPECT_DOUBLE_EQ(Read(v.Payload.Float), c.Value); break;
  }
}
constexpr TValueType I = TValueType::Integer, F = TValueType::Float, D = TValueType::Date,
                     B = TValueType::Boolean;
constexpr int16_t Ok = StatusOk, Bad = StatusConversionError;
// Integers allow leading blanks but not trailing ones, while floats allow both. Hexadecimal does
// not wrap: $80000000 is 2147483648, one above the largest integer, and fails. BOOL keeps the low
// 16 bits, so 65537 becomes 1 and -1 becomes 65535. Boolean looks at the first letter alone and
// never fails. Year 0100 is the first one taken as written, as smaller numbers mean 19xx.
INSTANTIATE_TEST_SUITE_P(Rules, TextParsing, ::testing::Values(
    TParseCase{I, " 42", Ok, 42}, TParseCase{I, "42 ", Bad, 0},
    TParseCase{I, "$FF", Ok, 255}, TParseCase{I, "-$10", Ok, -16},
    TParseCase{I, "+7", Ok, 7}, TParseCase{I, "$ff", Ok, 255},
    TParseCase{I, "2147483647", Ok, 2147483647},
    TParseCase{I, "-2147483648", Ok, -2147483648.0},
    TParseCase{I, "2147483648", Bad, 0},
    TParseCase{I, "$80000000", Bad, 0},
    TParseCase{I, "99999999999999999999", Bad, 0},
    TParseCase{I, "", Bad, 0}, TParseCase{I, "-", Bad, 0},
    TParseCase{I, "$", Bad, 0}, TParseCase{I, "- 5", Bad, 0},
    TParseCase{I, "1.5", Bad, 0},
    TParseCase{TValueType::BOOL, "65537", Ok, 1},
    TParseCase{TValueType::BOOL, "-1", Ok, 65535},
    TParseCase{F, " -1.5e3 ", Ok, -1500}, TParseCase{F, ".5", Ok, 0.5},
    TParseCase{F, "5.", Ok, 5}, TParseCase{F, "1E-400", Ok, 0},  // underflow is no fault
    TParseCase{F, "1e400", Bad, 0}, TParseCase{F, ".", Bad, 0},
    TParseCase{F, "1e", Bad, 0}, TParseCase{F, "e5", Bad, 0},
    TParseCase{F, "1,5", Bad, 0}, TParseCase{F, "inf", Bad, 0},
    TParseCase{F, "0x10", Bad, 0}, TParseCase{F, "", Bad, 0},
    // Only the first 63 characters are read.
    TParseCase{F, "1                                "
                  "                              x", Ok, 1},
    TParseCase{F, "1                                "
                  "                             x", Bad, 0},
    TParseCase{B, "t", Ok, 1}, TParseCase{B, "true", Ok, 1},
    TParseCase{B, "Tx", Ok, 1}, TParseCase{B, "tomorrow", Ok, 1},
    TParseCase{B, "yes", Ok, 0}, TParseCase{B, "1", Ok, 0}, TParseCase{B, "", Ok, 0},
    TParseCase{D, "12/25/95", Ok, 728652}, TParseCase{D, " 12 / 25 / 1995 ", Ok, 728652},
    TParseCase{D, "12/25", Ok, 739245},  // the current year (pinned to 2024)
    TParseCase{D, "2/30/95", Bad, 0},
    TParseCase{D, "2/29/96", Ok, 728718}, TParseCase{D, "2/29/1900", Bad, 0},
    TParseCase{D, "1/1/1", Ok, 693961},   // years below 100 are 19xx
    TParseCase{D, "1/1/0100", Ok, 36160},
    TParseCase{D, "12/31/9999", Ok, 3652059},
    TParseCase{D, "13/1/95", Bad, 0},
    TParseCase{D, "12/25/95 18:00", Bad, 0},  // date only
    TParseCase{D, "12/25/19955", Bad, 0},
    TParseCase{D, "12", Bad, 0}, TParseCase{D, "12/", Bad, 0},
    TParseCase{D, "1/2/3/4", Bad, 0}, TParseCase{D, "", Bad, 0}));

// A time needs at least hours and minutes. With AM or PM the hour must lie in 1 to 12, so "0:00
// AM" and "13:00 PM" fail, and without them 24:00 is already out of range. " 6 : 30 : 36 " is
// 23436 seconds, or 0.27125 of a day.
TEST_F(Conversions, TimeRule) {
  struct TCase { const char* Text; double Value; };  // Value < 0: conversion error
  const TCase cases[] = {
      {"18:00", 0.75}, {" 6 : 30 : 36 ", (6 * 3600 + 30 * 60 + 36) / 86400.0}, {"6:00 PM", 0.75},
      {"12:00 am", 0.0}, {"12:00pm", 0.5}, {"11:59:59 PM", 86399 / 86400.0},
      {"0:00 AM", -1}, {"13:00 PM", -1}, {"24:00", -1}, {"10:60", -1}, {"10:00:60", -1},
      {"18", -1}, {"18:", -1}, {"18:00 XM", -1}, {"18:00:", -1}, {"00001:00", -1}, {"", -1}};
  for (const TCase& c : cases) {
    double value = -1;
    const int16_t status = StatusOf([&] { value = TextToTime(c.Text); });
    if (c.Value < 0) {
      EXPECT_EQ(status, StatusConversionError) << c.Text;
    } else {
      EXPECT_EQ(status, StatusOk) << c.Text;
      // The tolerance of 1e-12 day is about a ten-millionth of a second, so it absorbs rounding in
      // the division but no wrong second.
      EXPECT_NEAR(value, c.Value, 1e-12) << c.Text;
    }
  }
  // TextToDateTime needs the date first: a time alone is an error here, although TextToTime
  // accepts the same text.
  EXPECT_NEAR(TextToDateTime("12/25/95 18:00"), 728652.75, 1e-9);
  EXPECT_EQ(StatusOf([] { TextToDateTime("12/25/95 x"); }), StatusConversionError);
  EXPECT_EQ(StatusOf([] { TextToDateTime("18:00"); }), StatusConversionError);
  // The date rule alone: blanks may follow, a time may not.
  double date = 0;
  // ReadDate reports failure through its result instead of a status, so it is tested directly.
  EXPECT_TRUE(ReadDate("12/25/95  ", date));
  EXPECT_FALSE(ReadDate("12/25/95 18:00", date));
  EXPECT_FALSE(ReadDate("abc", date));
}

TEST_F(Conversions, ScalarReaders) {
  TExprValue v;
  MakeFloat(v, -2.7);
  EXPECT_EQ(ToInteger(v), -2);
  // The fraction is dropped before the range check, so 2147483647.9 still fits while 2147483648.0
  // does not.
  MakeFloat(v, 2147483647.9);
  EXPECT_EQ(ToInteger(v), 2147483647);
  for (double x : {2147483648.0, -2147483649.0, std::nan(""), 1e300}) {
    MakeFloat(v, x);
    EXPECT_EQ(StatusOf([&] { ToInteger(v); }), StatusUndefinedFloat) << x;
  }
  MakeBoolean(v, 255);  // sign-extended
  EXPECT_EQ(ToInteger(v), -1);
  EXPECT_EQ(ToFloat(v), -1.0);
  EXPECT_EQ(ToBoolean(v), 255);
  // A Boolean gives date zero without an error, whereas an integer, further down, is taken as the
  // day number.
  EXPECT_EQ(ToDate(v), 0.0);
  // A character is widened without a sign, so 200 stays 200, unlike the Boolean byte 255 above,
  // which reads as -1.
  MakeChar(v, 200);
  EXPECT_EQ(ToInteger(v), 200);
  EXPECT_EQ(ToFloat(v), 200.0);
  EXPECT_EQ(StatusOf([&] { ToBoolean(v); }), StatusConversionError);
  MakeBOOL(v, 65535);
  EXPECT_EQ(ToInteger(v), 65535);
  // A BOOL is reduced to 0 or 1, while a Boolean hands back its stored byte unchanged, as the 255
  // above shows.
  EXPECT_EQ(ToBoolean(v), 1);
  MakeFloat(v, -0.0);
  EXPECT_EQ(ToBoolean(v), 0);
  MakeDate(v, 35000.5);
  EXPECT_EQ(ToFloat(v), 35000.5);
  EXPECT_EQ(ToInteger(v), 35000);
  EXPECT_EQ(StatusOf([&] { ToBoolean(v); }), StatusConversionError);
  MakeInteger(v, 728652);
  EXPECT_EQ(ToDate(v), 728652.0);
  InitValue(v, TValueType::String);  // null pointer
  // An empty string reads as zero for the numeric readers but is an error for a date or Boolean.
  // TextToValue differs: it rejects empty text for numbers and gives false for a Boolean.
  EXPECT_EQ(ToInteger(v), 0);
  EXPECT_EQ(ToFloat(v), 0.0);
  EXPECT_EQ(StatusOf([&] { ToDate(v); }), StatusConversionError);
  EXPECT_EQ(StatusOf([&] { ToBoolean(v); }), StatusConversionError);
  EXPECT_EQ(ToChar(v), 0);  // an empty text has no first character
  InitValue(v, TValueType::Object);
  EXPECT_EQ(ToInteger(v), 0);
  EXPECT_EQ(ToFloat(v), 0.0);
  EXPECT_EQ(StatusOf([&] { ToBoolean(v); }), StatusConversionError);
}

TEST_F(Conversions, ConvertValueReplacesOrLeavesUnchanged) {
  TOwnedValue v;
  MakeFloat(v.Get(), -2.7);
  ConvertValue(v.Get(), TValueType::Integer);
  EXPECT_EQ(v.Get().Type, static_cast<uint8_t>(TValueType::Integer));
  EXPECT_EQ(Read(v.Get().Payload.Integer), -2);
  MakeBoolean(v.Get(), 1);
  ConvertValue(v.Get(), TValueType::Float);
  EXPECT_EQ(Read(v.Get().Payload.Float), 1.0);
  MakeDate(v.Get(), 35000.5);
  ConvertValue(v.Get(), TValueType::Float);
  EXPECT_EQ(Read(v.Get().Payload.Float), 35000.5);
  MakeString(v.Get(), std::string_view("abc"));
  ConvertValue(v.Get(), TValueType::Char);  // the old string is released
  EXPECT_EQ(v.Get().Payload.Char, 'a');
  ConvertValue(v.Get(), TValueType::String);
  EXPECT_EQ(TPasView(v.Get().Payload.String).View(), "a");
  // "a" is not a date, so the conversion fails. The old string must survive, which means the new
  // value has to be complete before the old one is given up.
  EXPECT_EQ(StatusOf([&] { ConvertValue(v.Get(), TValueType::Date); }), StatusConversionError);
  EXPECT_EQ(v.Get().Type, static_cast<uint8_t>(TValueType::String));  // failed: unchanged
  EXPECT_EQ(TPasView(v.Get().Payload.String).View(), "a");
  // PChar is refused as a conversion target, even though TextToValue can build one from text.
  EXPECT_EQ(StatusOf([&] { ConvertValue(v.Get(), TValueType::PChar); }), StatusConversionError);
  v = TOwnedValue();
  MakeInteger(v.Get(), 7);
  ConvertValue(v.Get(), TValueType::BOOL);
  // Conversion to BOOL yields 0 or 1, so 7 becomes 1. Parsing text as BOOL keeps the number
  // instead.
  EXPECT_EQ(Read(v.Get().Payload.BOOL), 1);
  MakeString(v.Get(), std::string_view("12/25/95 18:00:00"));
  // Converting a string to a date accepts a time after it, unlike TextToValue with the Date type,
  // which rejects "12/25/95 18:00".
  ConvertValue(v.Get(), TValueType::Date);
  EXPECT_DOUBLE_EQ(Read(v.Get().Payload.Float), 728652.75);
  ConvertValue(v.Get(), TValueType::String);
  EXPECT_EQ(TPasView(v.Get().Payload.String).View(), "12/25/95 18:00:00");
}

TEST_F(Conversions, TextToValueOfStringsAndOthers) {
  TOwnedValue v;
  TextToValue(v.Get(), TValueType::String, "");
  // This compares pointers, not contents: empty text must yield the shared empty string itself.
  EXPECT_EQ(Read(v.Get().Payload.String), SharedEmptyString);
  TextToValue(v.Get(), TValueType::String, std::string(300, 's'));
  // Text beyond 255 characters is cut off without an error, here from 300.
  EXPECT_EQ(TPasView(v.Get().Payload.String).Length(), 255);
  v = TOwnedValue();  // TextToValue overwrites without releasing
  TextToValue(v.Get(), TValueType::PChar, "text");
  EXPECT_STREQ(v.Get().Payload.PChar, "text");
  v = TOwnedValue();
  TextToValue(v.Get(), TValueType::Char, "");
  EXPECT_EQ(v.Get().Payload.Char, 0);
  // An object cannot be made from text. The result is a null pointer, not a conversion error.
  TextToValue(v.Get(), TValueType::Object, "x");
  EXPECT_EQ(Read(v.Get().Payload.Pointer), nullptr);
}

TEST_F(Conversions, BooleanTextsComeFromTheStringTable) {
  const TLogicalTexts* const saved = LogicalTexts;
  TLogicalTexts german;
  german.True = "WAHR";  // as a translated table would deliver it
  german.False = "FALSCH";
  // The pointer now refers to a local object, so it must be set back before this function returns.
  LogicalTexts = &german;
  TExprValue v;
  MakeBoolean(v, 1);
  EXPECT_EQ(ValueToText(v), "WAHR");
  // Parsing compares the first letter with that of the current true word, ignoring case. With WAHR
  // in force "w" is true and "true" is false.
  EXPECT_EQ(TextToBoolean("w"), 1);
  EXPECT_EQ(TextToBoolean("true"), 0);
  // Load replaces the words set by hand with those of the string table, so both accessors must now
  // agree with ResourceText.
  german.Load();
  EXPECT_EQ(TrueText(), ResourceText(TrueTextId));
  EXPECT_EQ(FalseText(), ResourceText(FalseTextId));
  LogicalTexts = nullptr;  // not started: the built-in words
  EXPECT_EQ(ValueToText(v), "TRUE");
  LogicalTexts = saved;
}

// The settings of a real locale, read as start-up reads them.
class GermanLocale : public Conversions {
 protected:
  // The variable must be set before ReadRegionalSettings runs, because the settings are taken from
  // the environment at that moment. The old value is copied into a string first, since setenv may
  // invalidate the pointer that getenv returned.
  void SetUp() override {
    const char* old = std::getenv("LC_ALL");
    Saved = old == nullptr ? "" : old;
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    SetRegionalSettings(ReadRegionalSettings());
    // The default decimal separator is a point, so a comma shows that the German locale really
    // took effect.
    if (RegionalSettings().DecimalSeparator != ',')
      KX_LOCALE_MISSING("de_DE.UTF-8");
  }
  // The environment is restored first, then the base class puts back the default settings and
  // lifts any clock pin.
  void TearDown() override {
    setenv("LC_ALL", Saved.c_str(), 1);
    Conversions::TearDown();
  }
  std::string Saved;
};

TEST_F(GermanLocale, SettingsAreReadAndApplied) {
  const TRegionalSettings& s = RegionalSettings();
  EXPECT_EQ(s.DateSeparator, '.');
  // The slash in the format is a placeholder for the date separator, so dates print with points,
  // as in 25.12.1995.
  EXPECT_EQ(s.ShortDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(ValueToText(FloatValue(3.5)), "3,5");
  EXPECT_EQ(ValueToText(FloatValue(-2.5e-7)), "-2,5E-7");
  EXPECT_EQ(TextToFloat(" 1,25 "), 1.25);
  // The point is not accepted as a second decimal separator: just the one in the settings counts.
  EXPECT_EQ(StatusOf([] { TextToFloat("1.25"); }), StatusConversionError);
  EXPECT_EQ(ValueToText(DateValue(728652.75)), "25.12.1995 18:00:00");
  // A two-digit year is still read as 19xx, although this format writes four digits.
  EXPECT_EQ(TextToDate("25.12.95"), 728652.0);
  EXPECT_EQ(StatusOf([] { TextToDate("12/25/95"); }), StatusConversionError);
  EXPECT_EQ(StatusOf([] { TextToDate("12.25.95"); }), StatusConversionError);  // day first
  EXPECT_NEAR(TextToDateTime("25.12.1995 18:00"), 728652.75, 1e-9);
}

}  // namespace
}  // namespace kx

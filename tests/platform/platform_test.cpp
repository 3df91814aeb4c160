// The platform layer: letters, task identity, clock and regional settings.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "platform/alphabet.h"
#include "platform/clock.h"
#include "platform/regional.h"
#include "platform/task.h"
#include "support/locale_guard.h"
#include "support/pinned_clock.h"

namespace kx {
namespace {

TEST(Alphabet, LettersOfTheSingleByteSet) {
  // The ASCII half is checked code by code; above it the test samples accented letters, then
  // signs. 0xD7 and 0xF7 matter most there: they lie among the letters from 0xC0 to 0xFF, so a
  // plain range test would accept them.
  for (int c = 0; c < 0x80; ++c) {
    const bool ascii = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    EXPECT_EQ(IsCharAlpha(static_cast<unsigned char>(c)), ascii) << c;
  }
  for (unsigned char c : {0xC0, 0xC9, 0xD6, 0xD8, 0xDF, 0xE4, 0xF6, 0xF8, 0xFF, 0x8A, 0x9F})
    EXPECT_TRUE(IsCharAlpha(c)) << int(c);
  for (unsigned char c : {0xD7, 0xF7, 0x80, 0xA0, 0xA9, 0xBF, 0x99})  // × ÷ € nbsp © ¿ ™
    EXPECT_FALSE(IsCharAlpha(c)) << int(c);
}

TEST(Task, IsTheProcessIdCutTo16Bits) {
  // The cast keeps the low 16 bits: process 70000 gives 70000 - 65536 = 4464.
  EXPECT_EQ(CurrentTask(), static_cast<uint16_t>(getpid()));
}

TEST(Clock, ReadsPlausibleValuesAndCanBePinned) {
  const TLocalDateTime now = LocalDateTime();
  EXPECT_GE(now.Year, 2020);
  EXPECT_TRUE(now.Month >= 1 && now.Month <= 12);
  EXPECT_TRUE(now.Day >= 1 && now.Day <= 31);
  EXPECT_LT(now.Hour, 24);
  EXPECT_LT(now.Second, 60);
  EXPECT_LT(now.Hundredths, 100);
  const uint32_t first = TickCount();
  usleep(20000);
  // Unsigned subtraction stays right across a wrap: from 0xFFFFFFF0 to 0x10 it gives 32.
  EXPECT_GE(TickCount() - first, 20u);  // wraps as an unsigned counter
  TLocalDateTime fixed;
  fixed.Year = 1995;
  fixed.Month = 12;
  fixed.Day = 25;
  PinLocalDateTime(&fixed);
  EXPECT_EQ(LocalDateTime().Year, 1995);
  // Null removes the pin before the local it was given goes out of scope; the next check shows the
  // running clock is back.
  PinLocalDateTime(nullptr);
  EXPECT_GE(LocalDateTime().Year, 2020);
}

TEST(Regional, CLocaleGivesTheDefaults) {
  setenv("LC_ALL", "C", 1);
  const TRegionalSettings s = ReadRegionalSettings();
  EXPECT_EQ(s.DecimalSeparator, '.');
  EXPECT_EQ(s.DateSeparator, '/');
  EXPECT_EQ(s.TimeSeparator, ':');
  EXPECT_EQ(s.ShortDateFormat, "m/d/yy");
  EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(s.TimeAMString, "AM");
  EXPECT_EQ(s.TimePMString, "PM");
  setenv("LC_ALL", "xx_NOWHERE.UTF-8", 1);  // unreadable: defaults too
  EXPECT_EQ(ReadRegionalSettings().ShortDateFormat, "m/d/yy");
  setenv("LC_ALL", "C", 1);
}

TEST(Regional, DayMonthYearLocaleIsMapped) {
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  const TRegionalSettings s = ReadRegionalSettings();
  // Restored before the first check, so LC_ALL is back at C whichever way the test leaves.
  setenv("LC_ALL", "C", 1);
  // The comma tells whether the German locale was read, since the defaults have a point.
  if (s.DecimalSeparator != ',') KX_LOCALE_MISSING("de_DE.UTF-8");
  EXPECT_EQ(s.DateSeparator, '.');
  // The format is written with slashes although the date separator is a point; the two are
  // reported apart.
  EXPECT_EQ(s.ShortDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(s.TimeSeparator, ':');
  EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss");
  EXPECT_EQ(s.TimeAMString, "AM");  // the locale has none: the defaults stay
}

TEST(Regional, CategoriesAreReadApart) {
  // An empty LC_ALL counts as unset, so the two categories below decide. Left at C it would
  // override both, and the comma could never appear.
  setenv("LC_ALL", "", 1);
  setenv("LC_NUMERIC", "de_DE.UTF-8", 1);
  setenv("LC_TIME", "C", 1);
  const TRegionalSettings s = ReadRegionalSettings();
  unsetenv("LC_NUMERIC");
  unsetenv("LC_TIME");
  setenv("LC_ALL", "C", 1);
  if (s.DecimalSeparator != ',') KX_LOCALE_MISSING("de_DE.UTF-8");
  EXPECT_EQ(s.ShortDateFormat, "m/d/yy");
}

}  // namespace
}  // namespace kx

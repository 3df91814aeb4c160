// The regional settings are read when the library loads: this executable runs under a
// day-month-year locale with a decimal comma.
#include <gtest/gtest.h>

#include <string>

#include "api_support.h"
#include "kxeval.h"
#include "support/locale_guard.h"

namespace {

using namespace kxtest;

std::string ShortDate(double X) {
  unsigned char result[256];
  KXDATETOPASSTRING(result, X);
  return PasText(result);
}

TEST(LoadedLocale, DecidesTheTextForms) {
  if (ShortDate(728652.0) == "12/25/95") KX_LOCALE_MISSING("de_DE.UTF-8");
  EXPECT_EQ(ShortDate(728652.75), "25.12.1995");
  double date = 0;
  KXLPZTODATE("25.12.95", &date);
  EXPECT_EQ(date, 728652.0);
  KXLPZTODATE("12/25/95", &date);
  EXPECT_EQ(date, 36160.0);
  const TEvalResult r = Eval("3/2");
  ASSERT_EQ(r.Status, Ok);
  EXPECT_EQ(r.Text, "1,5");
  // In formulas a number keeps its full stop in every locale; a date follows the locale.
  EXPECT_EQ(Eval("1.5 + 1").Text, "2,5");
  EXPECT_EQ(Eval("{25.12.95} + 1").Text, "26.12.1995");
  EXPECT_EQ(Eval("{12/25/95}").Status, InvalidDate);
  // Text stored into a variable is read by the locale.
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "X", KX_FLOAT), Ok);
  EXPECT_EQ(KXSETVARFROMSTRING(h.Id, "X", "1,25"), Ok);
  EXPECT_EQ(KXSETVARFROMSTRING(h.Id, "X", "1.25"), ConversionError);
  char text[16] = "";
  ASSERT_EQ(KXGETVARASSTRING(h.Id, "X", text, 15), Ok);
  EXPECT_STREQ(text, "1,25");
}

}  // namespace

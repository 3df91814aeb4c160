// The regional settings are read when the library loads: this executable runs under a
// day-month-year locale with a decimal comma.
#include <gtest/gtest.h>

#include <string>

#include "kxeval.h"

namespace {

std::string ShortDate(double X) {
  unsigned char result[256];
  KXDATETOPASSTRING(result, X);
  return std::string(reinterpret_cast<const char*>(result + 1), result[0]);
}

TEST(LoadedLocale, DecidesTheTextForms) {
  if (ShortDate(728652.0) == "12/25/95") GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  EXPECT_EQ(ShortDate(728652.75), "25.12.1995");
  double date = 0;
  KXLPZTODATE("25.12.95", &date);
  EXPECT_EQ(date, 728652.0);
  KXLPZTODATE("12/25/95", &date);
  EXPECT_EQ(date, 36160.0);
  char text[256] = "";
  uint8_t type = 0;
  ASSERT_EQ(KXEVALEXPRESSION("3/2", &type, text, 255), 1);
  EXPECT_STREQ(text, "1,5");
}

}  // namespace

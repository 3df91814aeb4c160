// The host string and date helpers through the public header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;

// The day count of 1/1/100, where 1/1/01 is day 1: 99 years of 365 days, 24 leap days and 1 make
// 36160. A text naming that very date and an unreadable text therefore give the same number.
constexpr double DateFailValue = 36160.0;

// A library string handed back inside an owning record, the one way hosts release it.
void Release(unsigned char* S) {
  TExprValue v;
  // Clears the fields not set below, so KXFREEVALUE reads no leftover stack bytes.
  std::memset(&v, 0, sizeof v);
  // The ownership flag marks the string as the record's own, to be given back with it.
  v.Flags = KX_OWNS_PAYLOAD;
  v.Type = KX_STRING;
  v.Payload.String = S;
  KXFREEVALUE(&v);
}

TEST(StringHelpers, CreateLibraryStrings) {
  unsigned char* empty = KXCREATESTRING(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(KXCREATESTRING(""), empty);     // the one shared empty string
  EXPECT_EQ(KXSTRINGFROMLPZ(nullptr), empty);
  EXPECT_EQ(KXSTRINGFROMPAS(nullptr), empty);
  Release(empty);  // releasing the shared string does nothing

  // One length byte counts at most 255 characters, so 45 of these 300 are dropped.
  const std::string longText(300, 'x');
  unsigned char* cut = KXCREATESTRING(longText.c_str());
  EXPECT_EQ(PasText(cut), std::string(255, 'x'));
  Release(cut);
  unsigned char* fromLpz = KXSTRINGFROMLPZ("abc");
  EXPECT_EQ(PasText(fromLpz), "abc");
  // A non-empty string is duplicated, so the two pointers differ and each needs its own Release.
  unsigned char* copy = KXSTRINGFROMPAS(fromLpz);
  EXPECT_NE(copy, fromLpz);
  EXPECT_EQ(PasText(copy), "abc");
  Release(fromLpz);
  Release(copy);
}

TEST(StringHelpers, StrNCopyCutsAndToleratesNulls) {
  const unsigned char abcde[] = {5, 'A', 'B', 'C', 'D', 'E'};
  struct TCase { const unsigned char* Source; uint16_t MaxLen; const char* Written; };
  // MaxLen leaves out the closing zero: with 3, "ABC" fills bytes 0 to 2 and the zero lands in
  // byte 3.
  const TCase cases[] = {{abcde, 3, "ABC"}, {abcde, 255, "ABCDE"}, {abcde, 0, ""},
                         {nullptr, 5, ""}, {nullptr, 0, "#"}};  // MaxLen 0: nothing at all
  for (const TCase& c : cases) {
    // The filler shows what was written: a zero after the expected text must come from the call,
    // and a remaining '#' proves the buffer untouched.
    char buffer[8] = "#######";
    KXSTRNCPY(buffer, c.Source, c.MaxLen);
    EXPECT_EQ(std::string(buffer).substr(0, std::strlen(c.Written)), c.Written) << c.MaxLen;
    if (c.Written[0] != '#') {
      EXPECT_EQ(buffer[std::strlen(c.Written)], '\0');
    } else {
      EXPECT_EQ(buffer[0], '#');
    }
  }
  KXSTRNCPY(nullptr, abcde, 3);
}

TEST(StringHelpers, ToPasStringCopiesIntoTheCallersBuffer) {
  unsigned char result[256];
  std::memset(result, 0xEE, sizeof result);
  unsigned char* abc = KXCREATESTRING("abc");
  KXSTRINGTOPASSTRING(result, abc);
  EXPECT_EQ(PasText(result), "abc");
  Release(abc);
  // The length byte still holds 3 from "abc", so reading 0 below proves that a null source stores
  // an empty string.
  KXSTRINGTOPASSTRING(result, nullptr);
  EXPECT_EQ(result[0], 0);
  const std::string full(255, 'z');
  // The longest string fills the buffer exactly: one length byte and 255 characters.
  unsigned char* longest = KXCREATESTRING(full.c_str());
  KXSTRINGTOPASSTRING(result, longest);
  EXPECT_EQ(PasText(result), full);
  Release(longest);
  KXSTRINGTOPASSTRING(nullptr, result);  // no buffer: nothing written
}

struct TDateCase { const char* Text; double Date; };
class DateHelpers : public ::testing::TestWithParam<TDateCase> {};
TEST_P(DateHelpers, ReadTheShortDateOrFallBack) {
  const TDateCase& c = GetParam();
  double date = 0;
  KXLPZTODATE(c.Text, &date);
  EXPECT_EQ(date, c.Date);
  unsigned char* s = KXCREATESTRING(c.Text);
  // Reset so that the second reader cannot pass on the value the first one left.
  date = 0;
  KXSTRINGTODATE(s, &date);
  EXPECT_EQ(date, c.Date);
  EXPECT_EQ(KXPASSTRINGTODATE(s), c.Date);
  Release(s);
}
INSTANTIATE_TEST_SUITE_P(MonthDayYear, DateHelpers, ::testing::Values(
    TDateCase{"12/25/95", 728652.0}, TDateCase{"12/25/1995", 728652.0},
    TDateCase{" 1/1/100 ", 36160.0}, TDateCase{"hello", DateFailValue},
    TDateCase{"12/25/95 10:00", DateFailValue},  // a time part makes it no date
    TDateCase{"2/30/95", DateFailValue}, TDateCase{"", DateFailValue}));

TEST(DateHelpers, NullTextsGiveTheFallback) {
  double date = 0;
  KXLPZTODATE(nullptr, &date);
  EXPECT_EQ(date, DateFailValue);
  date = 0;
  KXSTRINGTODATE(nullptr, &date);
  EXPECT_EQ(date, DateFailValue);
  EXPECT_EQ(KXPASSTRINGTODATE(nullptr), DateFailValue);
  KXLPZTODATE("12/25/95", nullptr);
  // The text has 308 characters; the cut removes only trailing blanks, so the date still reads.
  const std::string longText = "12/25/95" + std::string(300, ' ');  // read to 255 only
  KXLPZTODATE(longText.c_str(), &date);
  EXPECT_EQ(date, 728652.0);
}

TEST(DateHelpers, DateToPasStringWritesTheShortDateOnly) {
  unsigned char result[256];
  // The fraction .75 is a time of day, 18:00, and must not show in the text.
  KXDATETOPASSTRING(result, 728652.75);
  EXPECT_EQ(PasText(result), "12/25/95");
  KXDATETOPASSTRING(result, 1.0);
  EXPECT_EQ(PasText(result), "1/1/01");
  KXDATETOPASSTRING(result, 1e300);  // no day count: the empty string
  EXPECT_EQ(PasText(result), "");
  KXDATETOPASSTRING(nullptr, 728652.0);
}

}  // namespace

// STR, VAL, ASC, CODE, CHAR, ISODD, ISEVEN and CHOOSE through formulas.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "kxeval.h"

namespace {

constexpr int16_t Ok = 1, DivisionByZero = 14, OutOfRange = 19, ConversionError = 32;
constexpr uint8_t TypeInteger = 0, TypeBoolean = 1, TypeFloat = 3, TypeString = 4,
                  TypeDate = 9;

struct TEvalCase {
  const char* Formula;
  int16_t Status;
  uint8_t Type;
  const char* Text;
};
void PrintTo(const TEvalCase& c, std::ostream* os) { *os << '"' << c.Formula << '"'; }

class MiscCases : public ::testing::TestWithParam<TEvalCase> {};
TEST_P(MiscCases, GiveTypeAndText) {
  const TEvalCase& c = GetParam();
  uint8_t type = 255;
  char text[256] = "untouched";
  ASSERT_EQ(KXEVALEXPRESSION(c.Formula, &type, text, 255), c.Status);
  if (c.Status != Ok) return;
  EXPECT_EQ(type, c.Type);
  EXPECT_STREQ(text, c.Text);
}

INSTANTIATE_TEST_SUITE_P(Str, MiscCases, ::testing::Values(
    TEvalCase{"STR(42)", Ok, TypeString, "42"},
    TEvalCase{"STR(-7)", Ok, TypeString, "-7"},
    TEvalCase{"STR(2.5)", Ok, TypeString, "2.5"},
    TEvalCase{"STR(1/3)", Ok, TypeString, "0.333333333333333"},  // 15 significant digits
    TEvalCase{"STR(1234.5678, 2)", Ok, TypeString, "1234.57"},
    TEvalCase{"STR(2.5, 0)", Ok, TypeString, "3"},
    TEvalCase{"STR(-0.001, 2)", Ok, TypeString, "-0.00"},
    TEvalCase{"STR(42, 3)", Ok, TypeString, "42.000"},
    TEvalCase{"STR(0.1, -1)", Ok, TypeString, "0.100000000000000006"},
    TEvalCase{"STR(100, -1)", Ok, TypeString, "100"},
    TEvalCase{"STR(5, 20)", Ok, TypeString, "5.000000000000000000"},
    TEvalCase{"STR(5, 256)", Ok, TypeString, "5"},
    TEvalCase{"STR(1.0E40, 2)", Ok, TypeString, "1.00000000000000003E+0040"},
    TEvalCase{"STR(9.0E43, -1)", Ok, TypeString, "9E+0043"},  // the exponent keeps its zeros
    TEvalCase{"STR(1 = 1)", Ok, TypeString, "TRUE"},
    TEvalCase{"STR(1 = 2, 3)", Ok, TypeString, "FALSE"},
    TEvalCase{"STR('abc', 2)", Ok, TypeString, "abc"},
    TEvalCase{"STR('')", Ok, TypeString, ""}));

INSTANTIATE_TEST_SUITE_P(Conversions, MiscCases, ::testing::Values(
    TEvalCase{"VAL(' 12.5 ')", Ok, TypeFloat, "12.5"},
    TEvalCase{"VAL('-1.5E3')", Ok, TypeFloat, "-1500"},
    TEvalCase{"VAL('12a')", ConversionError, 0, ""},
    TEvalCase{"VAL('')", ConversionError, 0, ""},
    TEvalCase{"ASC('A')", Ok, TypeInteger, "65"},
    TEvalCase{"CODE('A')", Ok, TypeInteger, "65"},
    TEvalCase{"ASC('ABC')", Ok, TypeInteger, "65"},
    TEvalCase{"CHAR(65)", Ok, TypeString, "A"},
    TEvalCase{"CHAR(321)", Ok, TypeString, "A"},  // the low 8 bits
    TEvalCase{"ISODD(3)", Ok, TypeBoolean, "TRUE"},
    TEvalCase{"ISODD(-3)", Ok, TypeBoolean, "TRUE"},
    TEvalCase{"ISEVEN(0)", Ok, TypeBoolean, "TRUE"},
    TEvalCase{"ISEVEN(7)", Ok, TypeBoolean, "FALSE"}));

INSTANTIATE_TEST_SUITE_P(Choose, MiscCases, ::testing::Values(
    TEvalCase{"CHOOSE(1, 'a', 5, 1.5)", Ok, TypeString, "a"},
    TEvalCase{"CHOOSE(2, 'a', 5, 1.5)", Ok, TypeInteger, "5"},
    TEvalCase{"CHOOSE(3, 'a', 5, 1.5)", Ok, TypeFloat, "1.5"},
    TEvalCase{"CHOOSE(65537, 'a')", Ok, TypeString, "a"},  // the index is read as 16 bits
    TEvalCase{"CHOOSE(0, 'a')", OutOfRange, 0, ""},
    TEvalCase{"CHOOSE(2, 'a')", OutOfRange, 0, ""},
    TEvalCase{"CHOOSE(-1, 'a')", OutOfRange, 0, ""},
    TEvalCase{"CHOOSE(1, 1, 1/0)", DivisionByZero, 0, ""}));  // every choice is evaluated

// A handle that frees itself, with one Date variable D.
class DateHandle : public ::testing::Test {
 protected:
  void SetUp() override {
    Handle = KXINITEXPRESSION(0);
    ASSERT_EQ(KXADDVARIABLE(Handle, "D", TypeDate), Ok);
  }
  void TearDown() override { KXFREEEXPRESSION(Handle); }
  std::string Text(const char* Formula) {
    char text[256] = "";
    EXPECT_EQ(KXSETEXPRESSION(Handle, Formula), Ok) << Formula;
    EXPECT_EQ(KXEVALUATE(Handle, text, 255), Ok) << Formula;
    return text;
  }
  int32_t Handle = -1;
};

// A date's STR is its text form: the short date, and the long time when there is one.
TEST_F(DateHandle, StrOfADateIsItsText) {
  for (double day : {730000.0, 730000.75}) {
    ASSERT_EQ(KXSETDATEVARIABLE(Handle, "D", day), Ok);
    const std::string plain = Text("D");
    EXPECT_EQ(Text("STR(D)"), plain);
    EXPECT_EQ(Text("STR(D, 2)"), plain);
    EXPECT_EQ(plain.find(' ') != std::string::npos, day != 730000.0) << plain;
  }
}

TEST(MiscFunctions, CharZeroIsOneNulCharacter) {
  const int32_t handle = KXINITEXPRESSION(0);
  ASSERT_EQ(KXSETEXPRESSION(handle, "CHAR(0)"), Ok);
  TExprValue value;
  ASSERT_EQ(KXEVALUATEPRIM(handle, &value), Ok);
  ASSERT_EQ(value.Type, TypeString);
  const unsigned char* text = value.Payload.String;  // the record is packed: copy first
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 1);
  EXPECT_EQ(text[1], 0);
  KXFREEVALUE(&value);
  KXFREEEXPRESSION(handle);
}

}  // namespace

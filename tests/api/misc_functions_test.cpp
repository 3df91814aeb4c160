// STR, VAL, ASC, CODE, CHAR, ISODD, ISEVEN and CHOOSE through formulas.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;

// Table rows give a formula with the status, type and text it must produce, and one test body runs
// them through Eval. Comparing text as well as type lets one table mix strings, integers, floats
// and booleans. Dates need a variable to hold them, so DateHandle sets one up and evaluates
// formulas on its own handle. CHAR(0) is read from the raw value record, because a zero character
// would look like the end of a C string.
class MiscCases : public ::testing::TestWithParam<TEvalCase> {};
TEST_P(MiscCases, GiveTypeAndText) {
  const TEvalCase& c = GetParam();
  const TEvalResult r = Eval(c.Formula);
  ASSERT_EQ(r.Status, c.Status);
  if (c.Status != Ok) return;
  EXPECT_EQ(r.Type, c.Type);
  EXPECT_EQ(r.Text, c.Text);
}

// Halves go away from zero here, so STR(2.5, 0) is 3 where ROUND(2.5) is 2. A digit count of -1
// asks for up to 18 significant digits, which exposes the binary value of 0.1, and 20 decimals are
// cut to 18. Booleans and strings ignore the count.
INSTANTIATE_TEST_SUITE_P(Str, MiscCases, ::testing::Values(
    TEvalCase{"STR(42)", Ok, KX_STRING, "42"},
    TEvalCase{"STR(-7)", Ok, KX_STRING, "-7"},
    TEvalCase{"STR(2.5)", Ok, KX_STRING, "2.5"},
    TEvalCase{"STR(1/3)", Ok, KX_STRING, "0.333333333333333"},  // 15 significant digits
    TEvalCase{"STR(1234.5678, 2)", Ok, KX_STRING, "1234.57"},
    TEvalCase{"STR(2.5, 0)", Ok, KX_STRING, "3"},
    TEvalCase{"STR(-0.001, 2)", Ok, KX_STRING, "-0.00"},
    TEvalCase{"STR(42, 3)", Ok, KX_STRING, "42.000"},
    TEvalCase{"STR(0.1, -1)", Ok, KX_STRING, "0.100000000000000006"},
    TEvalCase{"STR(100, -1)", Ok, KX_STRING, "100"},
    TEvalCase{"STR(5, 20)", Ok, KX_STRING, "5.000000000000000000"},
    TEvalCase{"STR(5, 256)", Ok, KX_STRING, "5"},
    TEvalCase{"STR(1.0E40, 2)", Ok, KX_STRING, "1.00000000000000003E+0040"},
    TEvalCase{"STR(9.0E43, -1)", Ok, KX_STRING, "9E+0043"},  // the exponent keeps its zeros
    TEvalCase{"STR(1 = 1)", Ok, KX_STRING, "TRUE"},
    TEvalCase{"STR(1 = 2, 3)", Ok, KX_STRING, "FALSE"},
    TEvalCase{"STR('abc', 2)", Ok, KX_STRING, "abc"},
    TEvalCase{"STR('')", Ok, KX_STRING, ""}));

// VAL skips surrounding spaces but rejects the whole text on a stray letter instead of reading 12
// from '12a'. ISODD(-3) matters because -3 % 2 is -1 in C++, so a comparison with 1 would fail.
INSTANTIATE_TEST_SUITE_P(Conversions, MiscCases, ::testing::Values(
    TEvalCase{"VAL(' 12.5 ')", Ok, KX_FLOAT, "12.5"},
    TEvalCase{"VAL('-1.5E3')", Ok, KX_FLOAT, "-1500"},
    TEvalCase{"VAL('12a')", ConversionError, 0, ""},
    TEvalCase{"VAL('')", ConversionError, 0, ""},
    TEvalCase{"ASC('A')", Ok, KX_INTEGER, "65"},
    TEvalCase{"CODE('A')", Ok, KX_INTEGER, "65"},
    TEvalCase{"ASC('ABC')", Ok, KX_INTEGER, "65"},
    TEvalCase{"CHAR(65)", Ok, KX_STRING, "A"},
    TEvalCase{"CHAR(321)", Ok, KX_STRING, "A"},  // the low 8 bits
    TEvalCase{"ISODD(3)", Ok, KX_BOOLEAN, "TRUE"},
    TEvalCase{"ISODD(-3)", Ok, KX_BOOLEAN, "TRUE"},
    TEvalCase{"ISEVEN(0)", Ok, KX_BOOLEAN, "TRUE"},
    TEvalCase{"ISEVEN(7)", Ok, KX_BOOLEAN, "FALSE"}));

// The index starts at 1, and the result takes the type of the chosen argument, not one common
// type.
INSTANTIATE_TEST_SUITE_P(Choose, MiscCases, ::testing::Values(
    TEvalCase{"CHOOSE(1, 'a', 5, 1.5)", Ok, KX_STRING, "a"},
    TEvalCase{"CHOOSE(2, 'a', 5, 1.5)", Ok, KX_INTEGER, "5"},
    TEvalCase{"CHOOSE(3, 'a', 5, 1.5)", Ok, KX_FLOAT, "1.5"},
    TEvalCase{"CHOOSE(65537, 'a')", Ok, KX_STRING, "a"},  // the index is read as 16 bits
    TEvalCase{"CHOOSE(0, 'a')", OutOfRange, 0, ""},
    TEvalCase{"CHOOSE(2, 'a')", OutOfRange, 0, ""},
    TEvalCase{"CHOOSE(-1, 'a')", OutOfRange, 0, ""},
    TEvalCase{"CHOOSE(1, 1, 1/0)", DivisionByZero, 0, ""}));  // every choice is evaluated

// A handle with one Date variable D.
class DateHandle : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(KXADDVARIABLE(Handle.Id, "D", KX_DATE), Ok); }
  // Uses EXPECT because ASSERT needs a function returning void. After a failure the caller still
  // gets the buffer, which starts out empty.
  std::string Text(const char* Formula) {
    char text[256] = "";
    EXPECT_EQ(KXSETEXPRESSION(Handle.Id, Formula), Ok) << Formula;
    EXPECT_EQ(KXEVALUATE(Handle.Id, text, 255), Ok) << Formula;
    return text;
  }
  THandle Handle;
};

// A date's STR is its text form: the short date, and the long time when there is one.
TEST_F(DateHandle, StrOfADateIsItsText) {
  for (double day : {730000.0, 730000.75}) {
    ASSERT_EQ(KXSETDATEVARIABLE(Handle.Id, "D", day), Ok);
    // The expected text comes from evaluating D itself, so the test holds under any regional date
    // format.
    const std::string plain = Text("D");
    EXPECT_EQ(Text("STR(D)"), plain);
    EXPECT_EQ(Text("STR(D, 2)"), plain);
    // The space separates date and time: 730000.0 must have none, while 730000.75, which is 18:00
    // on that day, must have one.
    EXPECT_EQ(plain.find(' ') != std::string::npos, day != 730000.0) << plain;
  }
}

TEST(MiscFunctions, CharZeroIsOneNulCharacter) {
  const THandle handle;
  ASSERT_EQ(KXSETEXPRESSION(handle.Id, "CHAR(0)"), Ok);
  TExprValue value;
  ASSERT_EQ(KXEVALUATEPRIM(handle.Id, &value), Ok);
  ASSERT_EQ(value.Type, KX_STRING);
  // EXPECT and ASSERT take their arguments by reference, which a packed field cannot be bound to.
  const unsigned char* text = value.Payload.String;  // the record is packed: copy first
  ASSERT_NE(text, nullptr);
  // The first byte is the length and the characters follow it, so one NUL character reads as 1, 0.
  EXPECT_EQ(text[0], 1);
  EXPECT_EQ(text[1], 0);
  // Comes after the last use of text, which points into the value being released.
  KXFREEVALUE(&value);
}

}  // namespace

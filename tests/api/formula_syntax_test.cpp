// The formula language as a host sees it: grouping and precedence, literals, calls of
// built-ins with their argument checks, assignments, and each compile status with the
// error position KXGETERRORPOS reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;

struct TResultCase {
  const char* Formula;
  const char* Text;
};
void PrintTo(const TResultCase& c, std::ostream* os) { *os << '"' << c.Formula << '"'; }

class Results : public ::testing::TestWithParam<TResultCase> {};

TEST_P(Results, AreWhatTheGroupingSays) {
  const TOutcome out = Compute(GetParam().Formula);
  ASSERT_EQ(out.Status, Ok);
  EXPECT_EQ(out.Text, GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Formulas, Results, ::testing::Values(
    TResultCase{"-2+3", "1"},          // a sign applies to its operand only
    TResultCase{"-(2)+3", "1"},
    TResultCase{"(-2)+3", "1"},
    TResultCase{"2^3*2", "16"},        // ^ binds tighter than * and groups from the right
    TResultCase{"2*3^2", "18"},
    TResultCase{"-2^2", "-4"},
    TResultCase{"2^3^2", "512"},
    TResultCase{"2^-1*4", "2"},
    TResultCase{"1-2-3", "-4"},
    TResultCase{"8/2/2", "2"},
    TResultCase{"NOT NOT TRUE", "TRUE"},
    TResultCase{"- -2", "2"},
    TResultCase{"2 = 2 AND 3 = 3", "FALSE"},  // reads ((2 = (2 AND 3)) = 3)
    TResultCase{"(2 = 2) AND (3 = 3)", "TRUE"},
    TResultCase{"1E3 DIV 7", "142"},    // a whole number in 32 bits is an Integer
    TResultCase{"1E-3", "0.001"},       // anything else is a Float, never truncated
    TResultCase{"HOUR({1/2/2000 6:00 PM})", "18"},  // a blank: a date and a time
    TResultCase{"99999999999 + 1", "100000000000"},
    TResultCase{"MAX(1,)", "1"},
    TResultCase{"RAND() < 1", "TRUE"},
    TResultCase{"PI > 3", "TRUE"},
    TResultCase{"  1 +\t2\r\n", "3"}));

struct TFailureCase {
  const char* Formula;
  int16_t Status;
  int16_t Position;
};
void PrintTo(const TFailureCase& c, std::ostream* os) { *os << '"' << c.Formula << '"'; }

class Failures : public ::testing::TestWithParam<TFailureCase> {};

TEST_P(Failures, GiveStatusAndPosition) {
  const TOutcome out = Compute(GetParam().Formula);
  EXPECT_EQ(out.Status, GetParam().Status);
  EXPECT_EQ(out.Position, GetParam().Position);
}

INSTANTIATE_TEST_SUITE_P(Compile, Failures, ::testing::Values(
    TFailureCase{"(1", ParenthesisExpected, 3},
    TFailureCase{"1)", ParenthesisExpected, 3},
    TFailureCase{"()", TypeMismatch, 3},
    TFailureCase{"1 2", MissingOperator, 3},
    TFailureCase{"1 +", MissingOperand, 3},
    TFailureCase{"1;2", InvalidToken, 3},
    TFailureCase{"1 + ?", InvalidCharacter, 5},
    TFailureCase{"1.2.3", InvalidNumber, 4},
    TFailureCase{"'abc", StringTooLong, 5},
    TFailureCase{"{10:30}", InvalidDate, 7},
    TFailureCase{"1 + {2/30/2000}", InvalidDate, 15},
    TFailureCase{"{1/2/2000 25:00} + 1", InvalidDate, 16},
    TFailureCase{"{1/2/2000 6:00 PM junk}", InvalidDate, 23},
    TFailureCase{"NOSUCH + 1", UnknownIdentifier, 7},
    TFailureCase{"SIN 1", ParenthesisExpected, 6},
    TFailureCase{"SIN", ParenthesisExpected, 4},
    TFailureCase{"SIN()", ParameterExpected, 6},
    TFailureCase{"SIN(1,2)", InvalidToken, 7},
    TFailureCase{"SIN('a')", TypeMismatch, 9},
    TFailureCase{"ATAN2(1)", ParameterExpected, 9},
    TFailureCase{"ATAN2(1", SyntaxError, 8},
    TFailureCase{"ATAN2(1,2", ParenthesisExpected, 10},
    TFailureCase{"ATAN2(1,2,3)", ParenthesisExpected, 12},
    TFailureCase{"1 + 1 := 2", AssignmentSyntaxError, 10},
    TFailureCase{"5 := 1", VariableExpected, 4}));

TEST(FormulaLimits, DeepFormulasAreRefusedAsTooComplex) {
  const auto nest = [](const std::string& open, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += open;
    return text + "1" + std::string(n, ')');
  };
  EXPECT_EQ(Compute(nest("(", 15)).Status, Ok);
  EXPECT_EQ(Compute(nest("(", 16)).Status, FormulaTooComplex);
  EXPECT_EQ(Compute(nest("ABS(", 256)).Text, "1");
  const TOutcome tooDeep = Compute(nest("ABS(", 257));
  EXPECT_EQ(tooDeep.Status, FormulaTooComplex);
  EXPECT_EQ(tooDeep.Position, 256 * 4 + 4);  // just after the 257th name
  // Far beyond any limit, and still a status rather than a crash.
  EXPECT_EQ(Compute(nest("ABS(", 100000)).Status, FormulaTooComplex);
}

TEST(FormulaAssignment, StoresIntoAVariableOfTheHandle) {
  const THandle handle;
  ASSERT_EQ(KXADDVARIABLE(handle.Id, "Total", KX_FLOAT), Ok);
  const TOutcome out = Compute(handle.Id, "total := 2 + 3");
  ASSERT_EQ(out.Status, Ok);
  EXPECT_EQ(out.Text, "5");
  double total = 0;
  ASSERT_EQ(KXGETFLOATVARIABLE(handle.Id, "Total", &total), Ok);
  EXPECT_EQ(total, 5.0);
  EXPECT_EQ(Compute(handle.Id, "Total := 'x'").Status, TypeMismatch);
}

}  // namespace

// The financial built-ins through formulas: worked examples, zero rates, payments in
// advance, the rate solvers and the failures of the arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;

// Expected to a relative tolerance: values through the reduced-precision power carry
// about 12 digits, the examples' amounts often fewer.
struct TFinanceCase {
  const char* Formula;
  int16_t Status;
  double Expected;
  double Tolerance;
};
void PrintTo(const TFinanceCase& c, std::ostream* os) { *os << '"' << c.Formula << '"'; }

TFinanceCase Gives(const char* Formula, double Expected, double Tolerance = 1e-12) {
  return {Formula, Ok, Expected, Tolerance};
}
// Through the reduced-precision power: the examples' ten digits, with room to spare.
TFinanceCase Reduced(const char* Formula, double Expected) {
  return {Formula, Ok, Expected, 1e-10};
}
TFinanceCase Fails(const char* Formula, int16_t Status) { return {Formula, Status, 0, 0}; }

class FinanceCases : public ::testing::TestWithParam<TFinanceCase> {};
TEST_P(FinanceCases, GiveTheValueOrTheStatus) {
  const TFinanceCase& c = GetParam();
  const TRun run = RunFormula(c.Formula);
  ASSERT_EQ(run.Status, c.Status);
  if (c.Status != Ok) return;
  ASSERT_EQ(run.Type, KX_FLOAT);
  EXPECT_NEAR(run.Float, c.Expected, c.Tolerance * std::fabs(c.Expected) + 1e-15);
}

INSTANTIATE_TEST_SUITE_P(ShortAnnuityForms, FinanceCases, ::testing::Values(
    Gives("FV(100, 0.1, 2)", 210), Gives("FV(100, 0.1, 2, 1)", 231),
    Gives("FV(100, 0.1, 2, 0)", 210), Gives("FV(100, 0.1, 2, -1)", 210),
    Gives("FV(100, 0, 3)", 300), Gives("FV(100, 0, 3, 1)", 300),
    Reduced("PV(100, 0.1, 2)", 173.55371900826446),
    Reduced("PV(100, 0.1, 2, 1)", 190.9090909090909),
    Gives("PV(100, 0, 3)", 300), Gives("PV(100, 0, 3, 1)", 300),
    Gives("PV(100, 1.0E-13, 3)", 300),  // a rate the reduced power would round away
    Reduced("PMT(1000, 0.1, 2)", 576.1904761904762),
    Reduced("PMT(1000, 0.1, 2, 256)", 576.1904761904762),  // only the low byte of the type
    Reduced("PMT(1000, 0.1, 2, -1)", 523.8095238095238),
    Gives("PMT(1000, 0, 2)", 500), Gives("PMT(1000, 0, 2, 1)", 500),  // 0 % financing
    Fails("PMT(1000, 0.1, 0)", DivisionByZero),
    Gives("TERM(100, 0.1, 210)", 2), Gives("TERM(100, 0, 210)", 2.1),
    Fails("TERM(100, -0.5, 210)", UndefinedFloat),
    Gives("CTERM(0.1, 121, 100)", 2), Fails("CTERM(0, 121, 100)", DivisionByZero),
    Fails("CTERM(0.1, 121, -100)", UndefinedFloat),
    Reduced("RATE(121, 100, 2)", 0.1), Fails("RATE(121, 100, 0)", DivisionByZero),
    Fails("RATE(121, 0, 2)", DivisionByZero)));

INSTANTIATE_TEST_SUITE_P(CashFlowForms, FinanceCases, ::testing::Values(
    Gives("FVAL(0.1, 2, -100)", 210), Gives("FVAL(0.1, 2, -100, 0, 1)", 231),
    Gives("FVAL(0.1, 2, -100, -1000)", 1420), Gives("FVAL(0, 3, -100)", 300),
    Fails("FVAL(-1, 2, -100)", DivisionByZero), Fails("FVAL(-2, 2, -100)", UndefinedFloat),
    Gives("PVAL(0.1, 2, -100)", 173.55371900826446), Gives("PVAL(0, 3, -100)", 300),
    Gives("PVAL(0.1, 2, -100, 0, 1)", 190.9090909090909),
    Gives("PAYMT(0.1, 2, 1000)", -576.1904761904762),
    Gives("PAYMT(0.1, 2, 1000, 0, 1)", -523.8095238095238),
    Gives("PAYMT(0, 4, 1000, 200)", -300), Fails("PAYMT(0.1, 0, 1000)", DivisionByZero),
    Gives("NPER(0.1, -576.1904762, 1000)", 2, 1e-9), Gives("NPER(0, -100, 1000)", 10),
    Fails("NPER(0.1, -50, 1000)", UndefinedFloat),  // the interest outruns the payment
    Gives("IPAYMT(0.1, 1, 2, 1000)", -100), Gives("IPAYMT(0.1, 2, 2, 1000)", -52.38095238095238),
    Gives("PPAYMT(0.1, 1, 2, 1000)", -476.1904761904762),
    Gives("PPAYMT(0.1, 2, 2, 1000)", -523.8095238095238),
    // Paid in advance, the first payment is all principal.
    Gives("IPAYMT(0.1, 1, 2, 1000, 0, 1)", 0),
    Gives("IPAYMT(0.1, 2, 2, 1000, 0, 1)", -47.61904761904762),
    Gives("PPAYMT(0.1, 1, 2, 1000, 0, 1)", -523.8095238095238),
    Gives("PPAYMT(0.1, 2, 2, 1000, 0, 1)", -476.1904761904762),
    Gives("IPAYMT(0, 1, 4, 1000)", 0), Gives("PPAYMT(0, 1, 4, 1000)", -250)));

INSTANTIATE_TEST_SUITE_P(RateSolvers, FinanceCases, ::testing::Values(
    Gives("IRATE(2, -576.1904762, 1000)", 0.1, 1e-9),
    Gives("IRATE(2, -523.8095238, 1000, 0, 1)", 0.1, 1e-9),
    Gives("IRATE(10, -100, 1000)", 0),  // 0 % financing
    Fails("IRATE(10, 100, 1000)", DomainError), Fails("IRATE(0, -100, 1000)", DivisionByZero),
    Gives("IRR(0, -100, 110)", 0.1, 1e-10), Gives("IRR(0.3, 0, 0)", 0.3),
    Gives("IRR(0, -1000, 100, 100, 100, 100)", -0.28705255995801989),
    Gives("IRR(0.5, -1000, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 1100)",
          0.1, 1e-10),
    // Far above the root every flow is discounted to almost nothing: Newton settled there
    // and reported the guess itself as the rate.
    Gives("IRR(1.0E11, -1, 2)", 1, 1e-10), Gives("IRR(1.0E20, -100, 110)", 0.1, 1e-10),
    Gives("IRR(0, -1, 1.0E12)", 999999999999, 1e-10),  // a root that high still counts
    Fails("IRR(0, 100, 100)", DomainError), Fails("IRR(0, -100, -100)", DomainError)));

INSTANTIATE_TEST_SUITE_P(DepreciationAndDiscounting, FinanceCases, ::testing::Values(
    Gives("SLN(1000, 100, 9)", 100), Gives("SYD(1000, 100, 9, 1)", 180),
    Gives("SYD(1000, 100, 9, 9)", 20), Fails("SLN(1000, 100, 0)", DivisionByZero),
    Reduced("DB(1000, 100, 5, 1)", 369.0426555198068),
    Reduced("DB(1000, 100, 5, 2)", 232.850173926696), Fails("DB(0, 100, 5, 1)", DivisionByZero),
    Gives("DDB(1000, 100, 5, 0)", 0), Gives("DDB(1000, 100, 5, 1)", 400),
    Gives("DDB(1000, 100, 5, 2)", 240), Gives("DDB(1000, 100, 5, 3)", 144),
    Gives("DDB(1000, 100, 5, 4)", 86.4), Gives("DDB(1000, 100, 5, 5)", 29.6),
    Gives("DDB(1000, 100, 5, 6)", 0), Gives("DDB(1000, 100, 5, 2.5)", 144),
    Gives("DDB(1000, 100, 5, 32767)", 0), Fails("DDB(1000, 100, 5, 32768)", OutOfRange),
    Reduced("NPV(0.1, 100, 100)", 173.55371900826446),
    Gives("NPV(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)", 120),
    Fails("NPV(10000, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1)", FloatOverflow),
    Fails("NPV(-1, 100)", DivisionByZero)));

// The registered signatures: minimum and maximum argument counts.
INSTANTIATE_TEST_SUITE_P(ArgumentCounts, FinanceCases, ::testing::Values(
    Fails("FV(100, 0.1, 2, 1, 1)", ParenthesisExpected),
    Fails("IPAYMT(0.1, 1, 2, 1000, 0, 1, 1)", ParenthesisExpected),
    Fails("NPV(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)", ParenthesisExpected),
    Gives("IRR(0, -1, 2)", 1)));

// Every function refuses fewer arguments than its minimum, whatever status the parser
// picks for it.
TEST(FinancialArguments, BelowTheMinimumDoNotCompile) {
  for (const char* formula : {"CTERM(0.1, 121)", "DB(1, 2, 3)", "DDB(1, 2, 3)", "FV(1, 2)",
                              "FVAL(1, 2)", "IPAYMT(1, 2, 3)", "IRATE(1, 2)", "IRR(0)",
                              "NPER(1, 2)", "NPV(0)", "PAYMT(1, 2)", "PMT(1, 2)",
                              "PPAYMT(1, 2, 3)", "PV(1, 2)", "PVAL(1, 2)", "RATE(1, 2)",
                              "SLN(1, 2)", "SYD(1, 2, 3)", "TERM(1, 2)"})
    EXPECT_NE(RunFormula(formula).Status, Ok) << formula;
}

}  // namespace

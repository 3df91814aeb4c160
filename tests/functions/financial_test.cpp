// The financial procedures called directly, against closed forms computed here in long
// double, a loan schedule simulated period by period, and rate problems with known roots.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "api/boundary.h"
#include "functions/group_rows.h"
#include "functions/rate_search.h"
#include "resources/string_table.h"
#include "value/status.h"
#include "value/value.h"

namespace kx {
namespace {

// Rows by the name the string table gives their id, as a formula would name them.
const TBuiltinRow& RowOf(const std::string& Name) {
  for (const TBuiltinRow& row : FinancialTableRows())
    if (ResourceText(row.Id) == Name) return row;
  throw std::logic_error("no financial function " + Name);
}

struct TCall {
  int16_t Status;
  double Value;
};

// Calls the procedure as the evaluator would: arguments already of the declared types.
TCall Call(const std::string& Name, const std::vector<double>& Args) {
  const TBuiltinRow& row = RowOf(Name);
  TExprValue args[MaxArguments];
  for (std::size_t i = 0; i < Args.size(); ++i) {
    if (row.Signature[i] == 'i')
      MakeInteger(args[i], static_cast<int32_t>(Args[i]));
    else
      MakeFloat(args[i], Args[i]);
  }
  TExprValue result;
  InitValue(result, row.ResultType);
  int16_t status = StatusOk;
  try {
    row.Proc(static_cast<uint8_t>(Args.size()), args, &result, &status, 0);
  } catch (...) {
    status = StatusOfCurrentException();
  }
  return {status, status == StatusOk ? result.Payload.Float : 0};
}

double Value(const std::string& Name, const std::vector<double>& Args) {
  const TCall call = Call(Name, Args);
  EXPECT_EQ(call.Status, StatusOk) << Name;
  return call.Value;
}

using Real = long double;

// Spreadsheet conventions, evaluated directly in full precision; (1 + r)^n - 1 through
// expm1 so that tiny rates keep their digits here too.
Real Growth(Real R, Real N) { return std::pow(1 + R, N); }
Real GrowthLess1(Real R, Real N) { return std::expm1(N * std::log1p(R)); }
Real SheetFv(Real R, Real N, Real Pmt, Real Pv, int T) {
  return -(Pv * Growth(R, N) + Pmt * (1 + R * T) * GrowthLess1(R, N) / R);
}
Real SheetPv(Real R, Real N, Real Pmt, Real Fv, int T) {
  return -(Fv + Pmt * (1 + R * T) * GrowthLess1(R, N) / R) / Growth(R, N);
}
Real SheetPmt(Real R, Real N, Real Pv, Real Fv, int T) {
  return -(Pv * Growth(R, N) + Fv) * R / ((1 + R * T) * GrowthLess1(R, N));
}

void ExpectRelative(double Got, Real Expected, double Tolerance, const std::string& What) {
  EXPECT_NEAR(Got, static_cast<double>(Expected),
              Tolerance * std::fabs(static_cast<double>(Expected)) + 1e-300)
      << What;
}

std::string Describe(Real R, Real N, int T) {
  std::ostringstream text;
  text << "r=" << static_cast<double>(R) << " n=" << static_cast<double>(N) << " t=" << T;
  return text.str();
}

// Rates beyond the first-order branches, terms from one period to thirty years monthly.
const Real Rates[] = {-0.5L, -0.05L, 0.005L, 0.01L, 0.05L, 0.1L, 0.5L, 2};
const Real Terms[] = {1, 2, 12, 30, 360};

TEST(CashFlowForms, MatchTheClosedFormsInFullPrecision) {
  for (Real r : Rates)
    for (Real n : Terms)
      for (int t : {0, 1}) {
        const double r8 = static_cast<double>(r), n8 = static_cast<double>(n);
        const std::string what = Describe(r, n, t);
        ExpectRelative(Value("FVAL", {r8, n8, -100, 700, double(t)}), SheetFv(r, n, -100, 700, t),
                       1e-13, "FVAL " + what);
        ExpectRelative(Value("PVAL", {r8, n8, -100, 500, double(t)}), SheetPv(r, n, -100, 500, t),
                       1e-13, "PVAL " + what);
        const Real pmt = SheetPmt(r, n, 1000, -200, t);
        ExpectRelative(Value("PAYMT", {r8, n8, 1000, -200, double(t)}), pmt, 1e-13,
                       "PAYMT " + what);
        if (Growth(r, n) > 1e-6L && Growth(r, n) < 1e6L)  // else the term is ill-conditioned
          ExpectRelative(Value("NPER", {r8, static_cast<double>(pmt), 1000, -200, double(t)}), n,
                         1e-9, "NPER " + what);
      }
}

// FV, PV and PMT pass 1 + r through the reduced-precision power: about 12 digits on it.
TEST(ShortAnnuityForms, MatchTheClosedFormsToThePowersPrecision) {
  for (Real r : Rates)
    for (Real n : Terms)
      for (int t : {0, 1}) {
        const double r8 = static_cast<double>(r), n8 = static_cast<double>(n);
        const std::string what = Describe(r, n, t);
        const Real due = t == 1 ? 1 + r : 1;
        ExpectRelative(Value("FV", {100, r8, n8, double(t)}), 100 * GrowthLess1(r, n) / r * due,
                       1e-13, "FV " + what);
        if (Growth(r, n) > 1e38L || Growth(r, n) < 1e-38L) {  // beyond the reduced range
          EXPECT_NE(Call("PV", {100, r8, n8, double(t)}).Status, StatusOk) << what;
          EXPECT_NE(Call("PMT", {1000, r8, n8, double(t)}).Status, StatusOk) << what;
          continue;
        }
        const Real annuity = (1 - Growth(r, -n)) / r;
        ExpectRelative(Value("PV", {100, r8, n8, double(t)}), 100 * annuity * due, 1e-9,
                       "PV " + what);
        ExpectRelative(Value("PMT", {1000, r8, n8, double(t)}), 1000 / annuity / due, 1e-9,
                       "PMT " + what);
      }
}

// Near zero the functions switch to first-order forms; those must stay close to the exact
// value, and rates too small for the reduced power must not lose the loan.
TEST(SmallRates, StayCloseToTheExactValue) {
  for (Real r : {1e-7L, -1e-7L, 1e-13L, 1e-300L})
    for (Real n : {1.0L, 12.0L, 360.0L}) {
      const double r8 = static_cast<double>(r), n8 = static_cast<double>(n);
      const std::string what = Describe(r, n, 0);
      const Real annuity = -GrowthLess1(r, -n) / r;
      ExpectRelative(Value("PV", {100, r8, n8}), 100 * annuity, 1e-12, "PV " + what);
      ExpectRelative(Value("PMT", {1000, r8, n8}), 1000 / annuity, 1e-12, "PMT " + what);
      ExpectRelative(Value("FV", {100, r8, n8}), 100 * GrowthLess1(r, n) / r, 1e-9,
                     "FV " + what);
      ExpectRelative(Value("FVAL", {r8, n8, -100, 1000}), SheetFv(r, n, -100, 1000, 0), 1e-9,
                     "FVAL " + what);
      ExpectRelative(Value("PAYMT", {r8, n8, 1000}), SheetPmt(r, n, 1000, 0, 0), 1e-12,
                     "PAYMT " + what);
    }
}

// The interest and principal parts of every payment, against a loan balance carried
// period by period: interest accrues on what is owed, payments at the start of a period
// (type 1) fall before that period's interest.
TEST(PaymentParts, FollowTheSimulatedSchedule) {
  struct TLoan { Real Rate, Periods, Present, Future; };
  for (const TLoan& loan : {TLoan{0.1L, 2, 1000, 0}, TLoan{0.005L, 360, 100000, 0},
                            TLoan{0.02L, 24, 5000, -1000}, TLoan{-0.01L, 12, 1000, 0},
                            TLoan{0, 10, 1000, 200}})
    for (int t : {0, 1}) {
      const Real pmt = loan.Rate == 0
                           ? -(loan.Present + loan.Future) / loan.Periods
                           : SheetPmt(loan.Rate, loan.Periods, loan.Present, loan.Future, t);
      Real owed = loan.Present;
      for (int per = 1; per <= loan.Periods; ++per) {
        Real interest = 0;
        if (t == 0 || per > 1) {
          interest = -owed * loan.Rate;
          owed *= 1 + loan.Rate;
        }
        owed += pmt;
        const std::vector<double> args{static_cast<double>(loan.Rate), double(per),
                                       static_cast<double>(loan.Periods),
                                       static_cast<double>(loan.Present),
                                       static_cast<double>(loan.Future), double(t)};
        const std::string what =
            Describe(loan.Rate, loan.Periods, t) + " per=" + std::to_string(per);
        const double tolerance = 1e-9 * static_cast<double>(loan.Present);
        EXPECT_NEAR(Value("IPAYMT", args), static_cast<double>(interest), tolerance) << what;
        EXPECT_NEAR(Value("PPAYMT", args), static_cast<double>(pmt - interest), tolerance) << what;
      }
    }
}

// Loans whose payment comes from a known rate: IRATE must give the rate back, also where
// the plain secant from 0 runs off to -1 or below.
TEST(Irate, RecoversTheRateOfALoan) {
  struct TLoan { Real Periods, Rate, Present, Future; };
  for (const TLoan& loan : {TLoan{2, 0.1L, 1000, 0}, TLoan{360, 0.005L, 100000, 0},
                            TLoan{60, 0.01L, 20000, 0}, TLoan{12, 0.1L, 1000, 0},
                            TLoan{120, 0.003L, 0, 50000}, TLoan{24, -0.01L, 1000, 0},
                            TLoan{10, 0.25L, 1000, -500}, TLoan{1, 0.07L, 1000, -500},
                            TLoan{240, 1e-7L, 1000, 0}, TLoan{30, 0.8L, 1000, 0},
                            TLoan{480, 0.0001L, 250000, 0}})
    for (int t : {0, 1}) {
      const Real pmt = SheetPmt(loan.Rate, loan.Periods, loan.Present, loan.Future, t);
      const TCall call =
          Call("IRATE", {static_cast<double>(loan.Periods), static_cast<double>(pmt),
                         static_cast<double>(loan.Present), static_cast<double>(loan.Future),
                         double(t)});
      const std::string what = Describe(loan.Rate, loan.Periods, t);
      ASSERT_EQ(call.Status, StatusOk) << what;
      EXPECT_NEAR(call.Value, static_cast<double>(loan.Rate), 1e-9) << what;
    }
}

// Flows whose last amount makes the present value at Rate exactly zero.
std::vector<double> FlowsWithRoot(Real Rate, std::vector<Real> Leading) {
  Real present = 0;
  for (std::size_t i = 0; i < Leading.size(); ++i)
    present += Leading[i] / Growth(Rate, Real(i + 1));
  Leading.push_back(-present * Growth(Rate, Real(Leading.size() + 1)));
  return std::vector<double>(Leading.begin(), Leading.end());
}

TEST(Irr, FindsTheRateWhereverNewtonStarts) {
  struct TCase { double Guess; Real Rate; std::vector<Real> Leading; };
  const TCase cases[] = {
      {0, 0.1L, {-100}},
      {0, 0.1L, {-1000, 200, 300, 400}},
      {0.5, 0.25L, {-1000, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100}},
      {0, -0.5L, {-100, 10, 10}},
      {5, 0.03L, {-5000, 1000, 1000, 1000, 1000}},
      {-0.99, 0.07L, {-200, 50, 50, 50}},
      {-3, 0.07L, {-200, 50, 50, 50}},  // a guess outside the domain still finds the rate
  };
  for (const TCase& c : cases) {
    std::vector<double> args{c.Guess};
    for (double flow : FlowsWithRoot(c.Rate, c.Leading)) args.push_back(flow);
    const TCall call = Call("IRR", args);
    const double rate = static_cast<double>(c.Rate);
    ASSERT_EQ(call.Status, StatusOk) << "rate " << rate;
    EXPECT_NEAR(call.Value, rate, 1e-9) << "rate " << rate;
  }
  // Newton from 0 settles on -1.5 here, below the domain.
  EXPECT_NEAR(Value("IRR", {0, -1000, 100, 100, 100, 100}), -0.287052559958019888L, 1e-12);
}

TEST(RateSolvers, FailWithDomainErrorWhenThereIsNoRoot) {
  struct TCase { const char* Name; std::vector<double> Args; };
  for (const TCase& c : {TCase{"IRR", {0, 100, 100, 100}}, TCase{"IRR", {0.1, -100, -5}},
                         TCase{"IRATE", {10, 100, 1000}}, TCase{"IRATE", {12, -10, -1000, -5, 1}}})
    EXPECT_EQ(Call(c.Name, c.Args).Status, StatusDomainError) << c.Name;
  // The first secant point divides by the term.
  EXPECT_EQ(Call("IRATE", {0, -100, 1000}).Status, StatusDivisionByZero);
}

// The search's bound holds whatever the function does, and probes that fault stay quiet.
TEST(BracketRate, SpendsAtMostItsStepsAndContainsFaults) {
  int calls = 0;
  auto noRoot = [&calls](long double r) { ++calls; return 1 + r * r; };
  int steps = MaxRateSteps;
  long double root = 0;
  EXPECT_FALSE(BracketRate(noRoot, 0.1L, steps, root));
  EXPECT_LE(calls, MaxRateSteps);

  // Overflows above rate 10, root at 3: the failing side closes, the other is searched.
  auto overflowing = [](long double r) -> long double {
    if (r > 10) throw EOverflow();
    return std::exp(r) - std::exp(3.0L);
  };
  steps = MaxRateSteps;
  ASSERT_TRUE(BracketRate(overflowing, 20, steps, root));
  EXPECT_NEAR(static_cast<double>(root), 3, 1e-12);

  // A root ever so close to the bound below: refined, never crossed.
  auto nearMinusOne = [](long double r) { return r + 0.9999L; };
  steps = 20;  // too few to get there
  EXPECT_FALSE(BracketRate(nearMinusOne, 1000, steps, root));
  steps = MaxRateSteps;
  ASSERT_TRUE(BracketRate(nearMinusOne, 1000, steps, root));
  EXPECT_NEAR(static_cast<double>(root), -0.9999, 1e-15);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
}

TEST(Depreciation, DecliningBalanceSpendsExactlyCostLessSalvage) {
  for (double life : {3.0, 5.0, 10.0, 40.0}) {
    double total = 0;
    for (int p = 1; p <= 2 * life; ++p) total += Value("DDB", {1000, 100, life, double(p)});
    EXPECT_NEAR(total, 900, 1e-9) << "life " << life;
  }
  EXPECT_EQ(Value("DDB", {1000, 100, 5, 32767}), 0);  // the last period the counter holds
  EXPECT_EQ(Call("DDB", {1000, 100, 5, 32767.5}).Status, StatusOutOfRange);
  EXPECT_EQ(Call("DDB", {1000, 100, 5, 1e300}).Status, StatusOutOfRange);
}

}  // namespace
}  // namespace kx

// The correctly rounded elementary functions against MPFR: random arguments in every
// range that exercises a different path, hard cases, and the special values with the
// flags they raise (and that a successful call raises none).
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <iterator>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "support/nearest_oracle.h"
#include "value/elementary.h"

namespace kx {
namespace {

constexpr int ArgumentsPerRange = 100000;
constexpr int FaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Tiny = 0x1p-1074;

struct TFunctionUnderTest {
  const char* Name;
  TElementary Function;
  double (*Nearest)(double);
  double (*TElementaryKernels::*Kernel)(double);
};
const TFunctionUnderTest Functions[] = {
    {"Sin", TElementary::Sin, &NearestSin, &TElementaryKernels::Sin},
    {"Cos", TElementary::Cos, &NearestCos, &TElementaryKernels::Cos},
    {"Tan", TElementary::Tan, &NearestTan, &TElementaryKernels::Tan},
    {"Atan", TElementary::Atan, &NearestAtan, &TElementaryKernels::Atan},
    {"Asin", TElementary::Asin, &NearestAsin, &TElementaryKernels::Asin},
    {"Acos", TElementary::Acos, &NearestAcos, &TElementaryKernels::Acos},
    {"Exp", TElementary::Exp, &NearestExp, &TElementaryKernels::Exp},
    {"Log", TElementary::Log, &NearestLog, &TElementaryKernels::Log},
};
const TFunctionUnderTest& Of(TElementary F) { return Functions[static_cast<int>(F)]; }

bool HasFusedMultiplyAdd() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

// The ranges: near zero (down to subnormals), the benchmark's [0.5, 3), the everyday
// [-10, 10), the Cody-Waite reach, and huge arguments (Payne-Hanek for the circular ones).
const TArgumentRange NearZero = {"NearZero", Tiny, 0x1p-5, true, true};
const TArgumentRange Everyday = {"Everyday", 0.5, 3, false, false};
const TArgumentRange Ten = {"Ten", -10, 10, false, false};
const TArgumentRange Million = {"Million", -1e6, 1e6, false, false};
const TArgumentRange Huge = {"Huge", 0x1p20, 0x1p1023, true, true};
const TArgumentRange Unit = {"Unit", -1, 1, false, false};
const TArgumentRange NearOne = {"NearOne", 0x1p-53, 0x1p-5, true, false};  // 1 - argument
const TArgumentRange FullExp = {"FullExp", -746, 710, false, false};  // subnormal to overflow
const TArgumentRange PositiveMillion = {"PositiveMillion", 0, 1e6, false, false};
const TArgumentRange PositiveHuge = {"PositiveHuge", 0x1p20, 0x1p1023, true, false};
const TArgumentRange Subnormal = {"Subnormal", Tiny, 0x1p-1022, true, false};

struct TSweep {
  TElementary Function;
  TArgumentRange Range;
  bool FromOne = false;  // the argument is 1 - x (arcsin, arccos and ln near 1)
};
void PrintTo(const TSweep& s, std::ostream* os) { *os << Of(s.Function).Name << "_" << s.Range.Name; }

class ElementarySweep : public ::testing::TestWithParam<TSweep> {};

// Both kernel builds (the one with FMA where the processor has it) must give MPFR's
// double for every argument, and none of the calls may raise a fault flag (but overflow
// where the result is beyond the double range).
TEST_P(ElementarySweep, EveryResultIsTheNearestDouble) {
  const TSweep& sweep = GetParam();
  const TFunctionUnderTest& f = Of(sweep.Function);
  const bool fused = HasFusedMultiplyAdd();
  TArgumentSource source(sweep.Range, 18);
  int misrounded = 0;
  for (int i = 0; i < ArgumentsPerRange; ++i) {
    const double drawn = source.Next();
    const double x = sweep.FromOne ? 1 - drawn : drawn;
    const double want = OracleNearest(sweep.Function, x);
    std::feclearexcept(FE_ALL_EXCEPT);
    const double generic = (GenericKernels.*f.Kernel)(x);
    const double chosen = f.Nearest(x);
    const double viaFused = fused ? (FusedKernels.*f.Kernel)(x) : want;
    const int raised = std::fetestexcept(FaultFlags);
    const int expected = std::isinf(want) && std::isfinite(x) ? FE_OVERFLOW : 0;
    if (!SameDouble(generic, want) || !SameDouble(chosen, want) || !SameDouble(viaFused, want) ||
        raised != expected) {
      if (++misrounded <= 5)
        ADD_FAILURE() << f.Name << "(" << std::hexfloat << x << ") = " << generic << " / " << chosen
                      << " / " << viaFused << ", MPFR " << want << ", flags " << raised;
    }
  }
  EXPECT_EQ(misrounded, 0);
}

// The exact fallback alone (the kernels take it for one argument in several thousand):
// MPFR's double for random arguments of every range, each decided by its own bound.
TEST_P(ElementarySweep, TheExactFallbackGivesTheNearestDouble) {
  const TSweep& sweep = GetParam();
  TArgumentSource source(sweep.Range, 19);
  int wrong = 0;
  for (int i = 0; i < 1000; ++i) {
    const double drawn = source.Next();
    const double x = sweep.FromOne ? 1 - drawn : drawn;
    const double want = OracleNearest(sweep.Function, x);
    std::feclearexcept(FE_ALL_EXCEPT);
    const double got = SlowNearest(sweep.Function, x);
    const int raised = std::fetestexcept(FaultFlags);
    const int expected = std::isinf(want) ? FE_OVERFLOW : 0;
    if (!SameDouble(got, want) || !SlowNearestDecides(sweep.Function, x) || (raised & ~expected) != 0) {
      if (++wrong <= 5)
        ADD_FAILURE() << Of(sweep.Function).Name << "(" << std::hexfloat << x << ") = " << got
                      << ", MPFR " << want << ", flags " << raised;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// A column gives what the scalar function gives, bit for bit and flag for flag: random
// arguments of the range with special values strewn among them, an odd count (the lanes
// of the wide kernels leave a tail), once into another array and once in place.
TEST_P(ElementarySweep, TheColumnEqualsTheScalarFunction) {
  const TSweep& sweep = GetParam();
  const TFunctionUnderTest& f = Of(sweep.Function);
  const double specials[] = {0.0, -0.0, Inf, -Inf, std::numeric_limits<double>::quiet_NaN(), Tiny, -Tiny,
                             0x1p-1022, 1, -1, 0x1p-26, 0x1p-27, 708, -708, 709.9, -745.5, 0x1p20,
                             0x1.921fb54442d18p+0, 0x1p1023, -0x1.fffffffffffffp+1023};
  TArgumentSource source(sweep.Range, 20);
  std::vector<double> x;
  for (int i = 0; i < 4099; ++i) {
    const double drawn = source.Next();
    x.push_back(i % 37 == 5 ? specials[(i / 37) % std::size(specials)] : sweep.FromOne ? 1 - drawn : drawn);
  }
  std::vector<double> scalar(x.size());
  std::feclearexcept(FE_ALL_EXCEPT);
  for (std::size_t i = 0; i < x.size(); ++i) scalar[i] = f.Nearest(x[i]);
  const int scalarFlags = std::fetestexcept(FaultFlags);
  std::vector<double> column(x.size());
  std::feclearexcept(FE_ALL_EXCEPT);
  NearestColumn(sweep.Function, x.data(), column.data(), x.size());
  EXPECT_EQ(std::fetestexcept(FaultFlags), scalarFlags);
  std::vector<double> inPlace = x;
  NearestColumn(sweep.Function, inPlace.data(), inPlace.data(), inPlace.size());
  int different = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    if ((!SameDouble(column[i], scalar[i]) || !SameDouble(inPlace[i], scalar[i])) && ++different <= 5)
      ADD_FAILURE() << f.Name << "(" << std::hexfloat << x[i] << "): column " << column[i] << ", in place "
                    << inPlace[i] << ", scalar " << scalar[i];
  EXPECT_EQ(different, 0);
}

INSTANTIATE_TEST_SUITE_P(Ranges, ElementarySweep, ::testing::Values(
    TSweep{TElementary::Sin, NearZero}, TSweep{TElementary::Sin, Everyday},
    TSweep{TElementary::Sin, Ten}, TSweep{TElementary::Sin, Million}, TSweep{TElementary::Sin, Huge},
    TSweep{TElementary::Cos, NearZero}, TSweep{TElementary::Cos, Everyday},
    TSweep{TElementary::Cos, Ten}, TSweep{TElementary::Cos, Million}, TSweep{TElementary::Cos, Huge},
    TSweep{TElementary::Tan, NearZero}, TSweep{TElementary::Tan, Everyday},
    TSweep{TElementary::Tan, Ten}, TSweep{TElementary::Tan, Million}, TSweep{TElementary::Tan, Huge},
    TSweep{TElementary::Atan, NearZero}, TSweep{TElementary::Atan, Everyday},
    TSweep{TElementary::Atan, Ten}, TSweep{TElementary::Atan, Million},
    TSweep{TElementary::Atan, Huge},
    TSweep{TElementary::Asin, NearZero}, TSweep{TElementary::Asin, Unit},
    TSweep{TElementary::Asin, NearOne, true},
    TSweep{TElementary::Acos, NearZero}, TSweep{TElementary::Acos, Unit},
    TSweep{TElementary::Acos, NearOne, true},
    TSweep{TElementary::Exp, NearZero}, TSweep{TElementary::Exp, Everyday},
    TSweep{TElementary::Exp, Ten}, TSweep{TElementary::Exp, FullExp},
    TSweep{TElementary::Log, Subnormal}, TSweep{TElementary::Log, Everyday},
    TSweep{TElementary::Log, NearOne, true}, TSweep{TElementary::Log, PositiveMillion},
    TSweep{TElementary::Log, PositiveHuge}),
    [](const ::testing::TestParamInfo<TSweep>& row) {
      return std::string(Of(row.param.Function).Name) + "_" + row.param.Range.Name;
    });

// Arguments that are hard for one step or another: doubles nearest to multiples of pi/2
// (the reduction cancels most digits; the last is the worst case over all doubles),
// arguments whose result lies very near a midpoint between two doubles (found by
// search), and the edges of each kernel's ranges.
struct THardCase {
  TElementary Function;
  double X;
};
void PrintTo(const THardCase& c, std::ostream* os) {
  *os << Of(c.Function).Name << "(" << std::hexfloat << c.X << ")";
}
class ElementaryHardCases : public ::testing::TestWithParam<THardCase> {};
TEST_P(ElementaryHardCases, GiveTheNearestDouble) {
  const THardCase& c = GetParam();
  const TFunctionUnderTest& f = Of(c.Function);
  const double want = OracleNearest(c.Function, c.X);
  EXPECT_TRUE(SameDouble((GenericKernels.*f.Kernel)(c.X), want)) << std::hexfloat << want;
  EXPECT_TRUE(SameDouble(f.Nearest(c.X), want)) << std::hexfloat << want;
  EXPECT_TRUE(SameDouble(SlowNearest(c.Function, c.X), want)) << std::hexfloat << want;
  EXPECT_TRUE(SlowNearestDecides(c.Function, c.X));
}

std::vector<THardCase> HardCases() {
  std::vector<THardCase> cases;
  const TElementary circular[] = {TElementary::Sin, TElementary::Cos, TElementary::Tan};
  const double nearMultiples[] = {
      0x1.921fb54442d18p+0,   // pi/2
      0x1.921fb54442d18p+1,   // pi
      0x1.2d97c7f3321d2p+2,   // 3 pi/2
      0x1.921fb54442d18p+2,   // 2 pi
      0x1.f6a7a2955385ep+3,   // 10 pi/2
      0x1.6ac5b262ca1ffp+849, // 6381956970095103 * 2^797, nearest to a multiple over all doubles
      0x1.0000000000000p+20,  0x1.ffffffffffffp+19,  // either side of the reduction switch
      0x1p1023, 1e22, 0x1.fffffffffffffp+1023};
  for (const double x : nearMultiples)
    for (const TElementary f : circular) {
      cases.push_back({f, x});
      cases.push_back({f, -x});
    }
  // k pi/2 rounded, for k up to a million: the Cody-Waite reach.
  for (double k = 3; k < 1e6; k = k * 7 + 1)
    for (const TElementary f : circular) cases.push_back({f, k * 0x1.921fb54442d18p+0});
  const THardCase nearMidpoints[] = {
#include "elementary_hard_cases.inc"
  };
  cases.insert(cases.end(), std::begin(nearMidpoints), std::end(nearMidpoints));
  const THardCase edges[] = {
      {TElementary::Exp, 0x1.62e42fefa39efp+9},   {TElementary::Exp, -708.39},
      {TElementary::Exp, -0x1.6232bdd7abcd2p+9},  {TElementary::Exp, -0x1.74385446d71c3p+9},
      {TElementary::Exp, -0x1.74910d52d3051p+9},  {TElementary::Exp, -745.2},
      {TElementary::Exp, 0x1p-54},                {TElementary::Exp, -0x1p-54},
      {TElementary::Exp, 0x1.0000000000001p-54},  {TElementary::Exp, -0x1.0000000000001p-54},
      {TElementary::Log, 0x1.0000000000001p+0},   {TElementary::Log, 0x1.fffffffffffffp-1},
      {TElementary::Log, 0x1.6a09e667f3bcdp+0},   {TElementary::Log, 0x1.6a09e667f3bccp+0},
      {TElementary::Log, Tiny},                   {TElementary::Log, 0x1.fffffffffffffp+1023},
      {TElementary::Sin, 0x1p-26},                {TElementary::Sin, 0x1.0000000000001p-26},
      {TElementary::Cos, 0x1p-27},                {TElementary::Cos, 0x1.0000000000001p-27},
      {TElementary::Tan, 0x1p-27},                {TElementary::Tan, 0x1.0000000000001p-27},
      {TElementary::Atan, 0x1p-27},               {TElementary::Atan, 0x1.0000000000001p-27},
      {TElementary::Atan, 0x1p60},                {TElementary::Atan, 0x1.0000000000001p+0},
      {TElementary::Asin, 0x1p-26},               {TElementary::Asin, 0x1.0000000000001p-26},
      {TElementary::Asin, 0x1.6a09e667f3bccp-1},  {TElementary::Asin, 0x1.fffffffffffffp-1},
      {TElementary::Acos, 0x1.6a09e667f3bccp-1},  {TElementary::Acos, 0x1.fffffffffffffp-1},
      {TElementary::Acos, -0x1.fffffffffffffp-1}, {TElementary::Acos, Tiny},
      // |r| near pi/4 in an odd quadrant: a vectorized build once got these a unit off.
      {TElementary::Tan, 0x1.2d96cd8beb30ep+1},   {TElementary::Tan, -0x1.5fdb9a7e685a5p+2},
  };
  cases.insert(cases.end(), std::begin(edges), std::end(edges));
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Arguments, ElementaryHardCases, ::testing::ValuesIn(HardCases()));

// Beyond sqrt(1/2) arcsin and arccos index their table by an estimate of
// sqrt((1 - a)/2): around each point where that root crosses from one row to the next,
// the estimate's row may differ from the nearest one, and the nearest double must hold.
TEST(ElementaryArcs, RowEdgesOfTheRootAreNearest) {
  const bool fused = HasFusedMultiplyAdd();
  int misrounded = 0;
  for (int j = 1; j <= 50; ++j) {
    const double edge = (j - 0.5) / 128;
    for (int k = -20; k <= 20; ++k) {
      const double s = edge * (1 + k * 0x1p-13);
      for (const double x : {1 - 2 * s * s, -(1 - 2 * s * s)}) {
        for (const TElementary function : {TElementary::Asin, TElementary::Acos}) {
          const TFunctionUnderTest& f = Of(function);
          const double want = OracleNearest(function, x);
          const double generic = (GenericKernels.*f.Kernel)(x);
          const double viaFused = fused ? (FusedKernels.*f.Kernel)(x) : want;
          if ((!SameDouble(generic, want) || !SameDouble(viaFused, want)) && ++misrounded <= 5)
            ADD_FAILURE() << f.Name << "(" << std::hexfloat << x << ") = " << generic << " / " << viaFused
                          << ", MPFR " << want;
        }
      }
    }
  }
  EXPECT_EQ(misrounded, 0);
}

// Special values and the flags they raise; a NaN argument comes back without a flag.
struct TSpecialCase {
  TElementary Function;
  double X;
  double Expected;
  int Flags;
};
void PrintTo(const TSpecialCase& c, std::ostream* os) {
  *os << Of(c.Function).Name << "(" << std::hexfloat << c.X << ")";
}
class ElementarySpecialValues : public ::testing::TestWithParam<TSpecialCase> {};
TEST_P(ElementarySpecialValues, GiveTheirValueAndFlag) {
  const TSpecialCase& c = GetParam();
  for (const TElementaryKernels* kernels : {&GenericKernels, HasFusedMultiplyAdd() ? &FusedKernels : &GenericKernels}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const double got = (kernels->*Of(c.Function).Kernel)(c.X);
    EXPECT_EQ(std::fetestexcept(FaultFlags), c.Flags);
    EXPECT_TRUE(SameDouble(got, c.Expected)) << std::hexfloat << got;
  }
}
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double HalfPi = 0x1.921fb54442d18p+0;
INSTANTIATE_TEST_SUITE_P(Values, ElementarySpecialValues, ::testing::Values(
    TSpecialCase{TElementary::Sin, 0.0, 0.0, 0}, TSpecialCase{TElementary::Sin, -0.0, -0.0, 0},
    TSpecialCase{TElementary::Sin, Inf, NaN, FE_INVALID},
    TSpecialCase{TElementary::Sin, -Inf, NaN, FE_INVALID}, TSpecialCase{TElementary::Sin, NaN, NaN, 0},
    TSpecialCase{TElementary::Sin, Tiny, Tiny, 0}, TSpecialCase{TElementary::Cos, -0.0, 1, 0},
    TSpecialCase{TElementary::Cos, Inf, NaN, FE_INVALID}, TSpecialCase{TElementary::Cos, NaN, NaN, 0},
    TSpecialCase{TElementary::Tan, -0.0, -0.0, 0}, TSpecialCase{TElementary::Tan, Inf, NaN, FE_INVALID},
    TSpecialCase{TElementary::Atan, -0.0, -0.0, 0}, TSpecialCase{TElementary::Atan, Inf, HalfPi, 0},
    TSpecialCase{TElementary::Atan, -Inf, -HalfPi, 0}, TSpecialCase{TElementary::Atan, NaN, NaN, 0},
    TSpecialCase{TElementary::Asin, 1, HalfPi, 0}, TSpecialCase{TElementary::Asin, -1, -HalfPi, 0},
    TSpecialCase{TElementary::Asin, -0.0, -0.0, 0},
    TSpecialCase{TElementary::Asin, 0x1.0000000000001p+0, NaN, FE_INVALID},
    TSpecialCase{TElementary::Asin, -Inf, NaN, FE_INVALID},
    TSpecialCase{TElementary::Acos, 1, 0.0, 0}, TSpecialCase{TElementary::Acos, -1, 2 * HalfPi, 0},
    TSpecialCase{TElementary::Acos, 0.0, HalfPi, 0}, TSpecialCase{TElementary::Acos, 2, NaN, FE_INVALID},
    TSpecialCase{TElementary::Exp, 0.0, 1, 0}, TSpecialCase{TElementary::Exp, -0.0, 1, 0},
    TSpecialCase{TElementary::Exp, Inf, Inf, 0}, TSpecialCase{TElementary::Exp, -Inf, 0.0, 0},
    TSpecialCase{TElementary::Exp, 710, Inf, FE_OVERFLOW},
    TSpecialCase{TElementary::Exp, 1e300, Inf, FE_OVERFLOW},
    TSpecialCase{TElementary::Exp, -746, 0.0, 0}, TSpecialCase{TElementary::Exp, -1e300, 0.0, 0},
    TSpecialCase{TElementary::Exp, NaN, NaN, 0},
    TSpecialCase{TElementary::Log, 1, 0.0, 0}, TSpecialCase{TElementary::Log, 0.0, -Inf, FE_DIVBYZERO},
    TSpecialCase{TElementary::Log, -0.0, -Inf, FE_DIVBYZERO},
    TSpecialCase{TElementary::Log, -1, NaN, FE_INVALID},
    TSpecialCase{TElementary::Log, -Inf, NaN, FE_INVALID}, TSpecialCase{TElementary::Log, Inf, Inf, 0},
    TSpecialCase{TElementary::Log, NaN, NaN, 0}));

// Exact powers of the base come out whole; the special bases raise the flag LOG reports.
TEST(LogOfBase, PowersOfTheBaseAreWhole) {
  double power = 1;
  for (int k = 1; k <= 22; ++k) {  // 10^22 is the last power of ten a double holds
    power *= 10;
    EXPECT_EQ(LogOfBase(power, 10), k) << k;
  }
  for (int k = -1074; k <= 1023; k += 7) EXPECT_EQ(LogOfBase(std::ldexp(1.0, k), 2), k) << k;
  EXPECT_EQ(LogOfBase(81, 3), 4);
  EXPECT_EQ(LogOfBase(1, 7), 0);
}
TEST(LogOfBase, SpecialBasesRaiseTheirFlag) {
  const struct { double X, Base; int Flag; } cases[] = {
      {8, 1, FE_DIVBYZERO}, {8, 0, FE_DIVBYZERO}, {8, -2, FE_INVALID}, {-1, 2, FE_INVALID}, {0, 2, FE_DIVBYZERO}};
  for (const auto& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    LogOfBase(c.X, c.Base);
    EXPECT_NE(std::fetestexcept(c.Flag), 0) << c.X << " " << c.Base;
  }
}

// The fallback leaves a host's own MPFR exponent range as it was.
TEST(SlowNearest, KeepsTheCallersExponentRange) {
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  mpfr_set_emin(-100);
  mpfr_set_emax(100);
  EXPECT_EQ(SlowNearest(TElementary::Exp, -745), OracleNearest(TElementary::Exp, -745));
  mpfr_set_emin(-100);
  mpfr_set_emax(100);
  EXPECT_EQ(SlowNearest(TElementary::Log, 3), OracleNearest(TElementary::Log, 3));
  mpfr_set_emin(-100);
  mpfr_set_emax(100);
  SlowNearest(TElementary::Sin, 1);
  EXPECT_EQ(mpfr_get_emin(), -100);
  EXPECT_EQ(mpfr_get_emax(), 100);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
}

}  // namespace
}  // namespace kx

// The math, trigonometric and aggregate built-ins, PI, E and RAND, through formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <string>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;
// Rows of formula, status and value are run through RunFormula by the single test body of
// MathCases. Exact, Near and Fails build the rows and the INSTANTIATE_TEST_SUITE_P tables feed
// them in, so covering another float result takes one more row. That body accepts nothing but
// float results, so SGN, which gives an integer, has its own test. RAND is checked by range and
// step size instead of by particular draws, and the last test compares the function list a host
// can enumerate with a table of prototypes.
constexpr double Pi = 3.141592653589793;

// Expected within a few units in the last place of a double; Ulps 0 asks for equality.
struct TMathCase {
  // Only the pointer is kept, and rows are read long after they are built, so the text must
  // outlive them, as string literals do.
  const char* Formula;
  // A status other than Ok ends the check, so Expected and Ulps count only in rows that succeed.
  int16_t Status;
  double Expected;
  int Ulps;
};
// GoogleTest finds this through the type of its argument, so it has to stay in the namespace of
// TMathCase. Without it a failing row would be shown as the bytes of the struct.
void PrintTo(const TMathCase& c, std::ostream* os) { *os << '"' << c.Formula << '"'; }

// Equality takes 0 and -0 as the same, so a row such as ROUND(1, -39) does not pin the sign of its
// zero.
TMathCase Exact(const char* Formula, double Expected) { return {Formula, Ok, Expected, 0}; }
// Two units leave room for rounding on both sides: an expected value such as 1 / std::tan(0.5) has
// itself been rounded more than once.
TMathCase Near(const char* Formula, double Expected) { return {Formula, Ok, Expected, 2}; }
TMathCase Fails(const char* Formula, int16_t Status) { return {Formula, Status, 0, 0}; }

class MathCases : public ::testing::TestWithParam<TMathCase> {};
// The status is compared first and a mismatch stops the row, because a failed formula has no value
// worth comparing. The type follows, so that Float is read only from a float result.
TEST_P(MathCases, GiveTheValueOrTheStatus) {
  const TMathCase& c = GetParam();
  const TRun run = RunFormula(c.Formula);
  ASSERT_EQ(run.Status, c.Status);
  if (c.Status != Ok) return;
  ASSERT_EQ(run.Type, KX_FLOAT);
  if (c.Ulps == 0) {
    EXPECT_EQ(run.Float, c.Expected);
  } else {
    // Epsilon times the magnitude lies between one and two units in the last place; for 7/3 it is
    // about 1.17 units. For a subnormal value such as 8.95E-309 the product rounds to 0, and the
    // added denorm_min alone still allows one step.
    const double ulp = std::numeric_limits<double>::epsilon() * std::fabs(c.Expected);
    EXPECT_NEAR(run.Float, c.Expected, c.Ulps * ulp + std::numeric_limits<double>::denorm_min());
  }
}

// INT cuts towards zero and FLOOR goes down, so negative arguments tell them apart, and FRAC keeps
// the sign. With digits, ROUND works on the scaled value: 0.125 becomes 12.5, goes to the even 12
// and gives 0.12, while -1350 with -2 becomes -13.5 and gives -1400. In the last row the scaled
// value, 1E320, is no longer a double, yet the argument must come back unchanged.
INSTANTIATE_TEST_SUITE_P(SignAndRounding, MathCases, ::testing::Values(
    Exact("ABS(-2.5)", 2.5), Exact("INT(-2.75)", -2), Exact("FRAC(-2.75)", -0.75),
    Exact("FLOOR(2.5)", 2), Exact("FLOOR(-2.5)", -3), Exact("FLOOR(3)", 3),
    Exact("CEILING(-2.5)", -2), Exact("CEILING(2.1)", 3), Exact("CEILING(3)", 3),
    Exact("ROUND(2.5)", 2), Exact("ROUND(3.5)", 4), Exact("ROUND(-2.5)", -2),  // halves to even
    Exact("ROUND(3000000000.0)", 3000000000.0),  // no 32-bit limit
    Exact("ROUND(2.567, 2)", 2.57), Exact("ROUND(-2.567, 2)", -2.57),
    Exact("ROUND(0.125, 2)", 0.12), Exact("ROUND(1234.5, -2)", 1200),
    Exact("ROUND(1250, -2)", 1200), Exact("ROUND(-1350, -2)", -1400),
    Exact("ROUND(5.5, 65536)", 6),  // the digits are read as 16 bits: 0
    Exact("ROUND(1, 39)", 1), Exact("ROUND(1, -38)", 0), Exact("ROUND(1, -39)", 0),
    Exact("ROUND(2.5, 400)", 2.5), Exact("ROUND(7, -400)", 0),  // scale beyond doubles
    Exact("ROUND(1.0E300, 20)", 1e300)));

// The limits come in pairs on either side of the largest double, about 1.8E308: EXP(709) and
// FACT(170) fit, EXP(710) and FACT(171) do not. LOG's base and FACT's argument keep their low 16
// bits, so 65538 acts as base 2 and 65541 as 5. Base 1 has the logarithm 0, hence the division by
// zero.
INSTANTIATE_TEST_SUITE_P(PowersAndLogarithms, MathCases, ::testing::Values(
    Exact("SQR(-3)", 9), Fails("SQR(1.0E200)", FloatOverflow),
    Exact("SQRT(0)", 0), Near("SQRT(2)", std::sqrt(2.0)), Fails("SQRT(-1)", DomainError),
    Near("EXP(1)", std::exp(1.0)), Near("EXP(709)", std::exp(709.0)),
    Fails("EXP(710)", FloatOverflow), Exact("EXP(-1000)", 0),  // underflow is no failure
    Near("LN(10)", std::log(10.0)), Fails("LN(0)", DomainError), Fails("LN(-1)", DomainError),
    Exact("LOG(100)", 2), Exact("LOG(1000)", 3), Exact("LOG(8, 2)", 3),
    Exact("LOG(8, 65538)", 3), Near("LOG(10, 3)", std::log(10.0) / std::log(3.0)),
    Fails("LOG(8, 1)", DivisionByZero), Fails("LOG(8, 0)", DivisionByZero),
    Fails("LOG(8, -2)", UndefinedFloat), Fails("LOG(-1, 2)", DomainError),
    Exact("FACT(0)", 1), Exact("FACT(-5)", 1), Exact("FACT(5)", 120),
    Exact("FACT(65541)", 120), Near("FACT(170)", 7.257415615307999e306),
    Fails("FACT(171)", FloatOverflow), Fails("FACT(32767)", FloatOverflow)));

// ATAN2 takes x before y, the reverse of std::atan2: ATAN2(-1, 0) is the angle of the point x =
// -1, y = 0, which is Pi. ACOT answers between 0 and Pi, so ACOT(-1) is 3 * Pi / 4 and not -Pi /
// 4. ACOT(1.0E10) rules out computing Pi / 2 minus the arctangent in doubles, since that
// subtraction would lose most digits of 1E-10.
INSTANTIATE_TEST_SUITE_P(Circular, MathCases, ::testing::Values(
    Exact("DEGREES(180)", Pi), Exact("RADIANS(PI)", 180),  // the names are swapped on purpose
    Near("SIN(0.5)", std::sin(0.5)), Near("COS(0.5)", std::cos(0.5)),
    Near("TAN(0.5)", std::tan(0.5)), Near("ATAN(0.5)", std::atan(0.5)),
    Near("COT(0.5)", 1 / std::tan(0.5)), Exact("SEC(0)", 1), Exact("CSC(PI/2)", 1),
    Fails("COT(0)", DivisionByZero), Fails("CSC(0)", DivisionByZero),
    Near("ATAN2(1, 1)", Pi / 4), Exact("ATAN2(-1, 0)", Pi), Near("ATAN2(0, 1)", Pi / 2),
    Exact("ATAN2(0, 0)", 0), Near("ATAN2(1, -1)", -Pi / 4),
    Exact("ASIN(1)", Pi / 2), Exact("ASIN(-1)", -Pi / 2), Near("ASIN(0.5)", Pi / 6),
    Fails("ASIN(1.0000001)", DomainError), Exact("ACOS(-1)", Pi),
    Near("ACOS(0.5)", Pi / 3), Fails("ACOS(2)", DomainError),
    Near("ACOT(0)", Pi / 2), Near("ACOT(1)", Pi / 4), Near("ACOT(-1)", 3 * Pi / 4),
    Near("ACOT(1.0E10)", 1e-10),
    Near("ASEC(2)", Pi / 3), Exact("ASEC(-1)", Pi), Exact("ASEC(1)", 0),
    Fails("ASEC(0.5)", DomainError), Fails("ASEC(0)", DomainError),
    Near("ACSC(2)", Pi / 6), Near("ACSC(-2)", -Pi / 6), Fails("ACSC(0)", DomainError)));

// The nearest double, where the extended result rounded to a double is one unit off.
INSTANTIATE_TEST_SUITE_P(CorrectlyRounded, MathCases, ::testing::Values(
    Exact("SIN(2.073936)", 0.87607299944348049), Exact("COS(2.050077)", -0.46114101691218007),
    Exact("TAN(0.804206)", 1.0383413113143589), Exact("ATAN(1.044046)", 0.8069432678271512),
    Exact("EXP(1.404930)", 4.0752414643804444), Exact("LN(1.628829)", 0.48786135173423212),
    Exact("SIN(1.0E300)", -0.81788191211590855), Exact("COS(1.0E22)", 0.52321478539513899),
    Exact("LOG(1.0E22)", 22), Exact("LOG(1024, 2)", 10)));

// Tiny arguments such as 1.0E-10 catch formulas that subtract two nearly equal exponentials or
// take the logarithm of a number close to 1. ASINH(1.0E300) catches squaring the argument, which
// would overflow although the result is only about 691. The inverse functions report different
// statuses on different sides of their domain: ASECH(2) is a domain error, ASECH(0) a division by
// zero and ASECH(-0.5) an undefined result.
INSTANTIATE_TEST_SUITE_P(Hyperbolic, MathCases, ::testing::Values(
    Near("SINH(1)", std::sinh(1.0)), Near("SINH(1.0E-10)", std::sinh(1e-10)),
    Near("COSH(1)", std::cosh(1.0)), Near("TANH(0.5)", std::tanh(0.5)),
    Fails("SINH(1000)", FloatOverflow), Fails("COSH(-1000)", FloatOverflow), Exact("TANH(1000)", 1),
    Near("COTH(1)", 1 / std::tanh(1.0)), Fails("COTH(0)", DivisionByZero),
    Exact("SECH(0)", 1), Near("SECH(1)", 1 / std::cosh(1.0)), Exact("SECH(20000)", 0),
    Near("CSCH(1)", 1 / std::sinh(1.0)), Near("CSCH(-0.001)", 1 / std::sinh(-0.001)),
    Fails("CSCH(0)", DivisionByZero), Exact("CSCH(20000)", 0),
    Near("ASINH(1)", std::asinh(1.0)), Near("ASINH(-1.0E-10)", std::asinh(-1e-10)),
    Exact("ACOSH(1)", 0), Near("ACOSH(2)", std::acosh(2.0)), Fails("ACOSH(0.5)", DomainError),
    Near("ATANH(0.5)", std::atanh(0.5)), Fails("ATANH(1)", DomainError),
    Fails("ATANH(-1)", DomainError),
    Near("ACOTH(2)", std::atanh(0.5)), Near("ACOTH(-3)", std::atanh(-1.0 / 3)),
    Fails("ACOTH(1)", DomainError), Fails("ACOTH(-1)", DomainError),
    Fails("ACOTH(0.5)", UndefinedFloat),  // the logarithm of a negative number
    Near("ASECH(0.5)", std::acosh(2.0)), Exact("ASECH(1)", 0), Fails("ASECH(2)", DomainError),
    Fails("ASECH(0)", DivisionByZero), Fails("ASECH(-0.5)", UndefinedFloat),
    Near("ACSCH(2)", std::asinh(0.5)), Near("ACSCH(-2)", std::asinh(-0.5)),
    Fails("ACSCH(0)", DivisionByZero),
    // Where e^|x| leaves the double range but the result does not, and the reverse.
    Near("SINH(710)", 1.1169973830808555e308), Near("COSH(-710)", 1.1169973830808555e308),
    Fails("SINH(711)", FloatOverflow), Near("SECH(710)", 8.95257245135026e-309),
    Near("CSCH(-710)", -8.95257245135026e-309), Exact("COTH(-800)", -1),
    Near("SINH(-20)", -242582597.70489514), Near("ASINH(1.0E300)", 691.4686750787737),
    Near("ACOSH(1.0E300)", 691.4686750787737), Exact("ASINH(-1.0E-300)", -1e-300),
    Near("ATANH(1.0E-10)", 1e-10)));

// Both spellings of PI must give the same double, because names are matched without regard to
// case.
INSTANTIATE_TEST_SUITE_P(Constants, MathCases, ::testing::Values(
    Exact("PI", Pi), Exact("pi", Pi), Exact("E", 2.718281828459045)));

// Sixteen arguments are the limit; after the sixteenth the parser accepts only the closing
// parenthesis, which explains the status of the longer SUM. AVG overflows with its sum: the mean
// of 1.0E308 and 1.0E308 would fit, but their sum of 2E308 does not.
INSTANTIATE_TEST_SUITE_P(Aggregates, MathCases, ::testing::Values(
    Exact("SUM(1, 2, 3)", 6), Exact("AVG(1, 2)", 1.5), Exact("PRODUCT(2, 3, 4)", 24),
    Exact("MIN(3, -1, 2)", -1), Exact("MAX(-5, -3)", -3), Exact("MAX(7)", 7), Exact("MIN(7)", 7),
    Exact("MIN(1.75E308)", 1.75e308), Exact("MAX(-1.75E308)", -1.75e308),  // one of the arguments
    Exact("SUM(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)", 136),
    Fails("SUM(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", ParenthesisExpected),
    Fails("SUM(1.0E308, 1.0E308)", FloatOverflow),
    Fails("SUM(1.0E308, 1.0E308, -1.0E308)", FloatOverflow),  // the running value overflows
    Fails("PRODUCT(1.0E200, 1.0E200, 1.0E-200)", FloatOverflow),
    Near("AVG(1, 2, 4)", 7.0 / 3), Fails("AVG(1.0E308, 1.0E308)", FloatOverflow)));

// These rows cannot go through MathCases, which insists on KX_FLOAT. The formula is added to each
// message because one test runs all of them.
TEST(MathFunctions, SgnIsAnInteger) {
  const struct { const char* Formula; int32_t Sign; } cases[] = {
      {"SGN(-3.5)", -1}, {"SGN(0)", 0}, {"SGN(0.001)", 1}};
  for (const auto& c : cases) {
    const TRun run = RunFormula(c.Formula);
    ASSERT_EQ(run.Status, Ok) << c.Formula;
    EXPECT_EQ(run.Type, KX_INTEGER) << c.Formula;
    EXPECT_EQ(run.Integer, c.Sign) << c.Formula;
  }
}

// RAND draws from the one shared generator: every value is a multiple of 2^-24 scaled by
// the arguments, and three arguments draw nothing.
TEST(MathFunctions, RandStaysInItsRanges) {
  const struct { const char* Formula; double Lo, Hi; } cases[] = {
      {"RAND()", 0, 1}, {"RAND(10)", 0, 10}, {"RAND(5, 7)", 5, 7},
      {"RAND(-4, -2)", -4, -2}};
  for (const auto& c : cases) {
    // Stays true only if all 200 draws are whole numbers, which would mean that the result had
    // been rounded to an integer.
    bool whole = true;
    for (int i = 0; i < 200; ++i) {
      const TRun run = RunFormula(c.Formula);
      ASSERT_EQ(run.Status, Ok) << c.Formula;
      ASSERT_GE(run.Float, c.Lo) << c.Formula;
      ASSERT_LT(run.Float, c.Hi) << c.Formula;
      // Undoes the scaling to recover the generator's step number: 5.5 from RAND(5, 7) gives 0.25
      // * 16777216 = 4194304. A fraction here would mean a finer or different generator.
      const double steps = (run.Float - c.Lo) / (c.Hi - c.Lo) * 16777216.0;
      ASSERT_EQ(steps, std::floor(steps)) << c.Formula;
      whole = whole && run.Float == std::floor(run.Float);
    }
    EXPECT_FALSE(whole) << c.Formula << " is not rounded to whole numbers";
  }
  EXPECT_EQ(RunFormula("RAND(1, 2, 3)").Float, 0.0);
  EXPECT_EQ(RunFormula("RAND(1, 2, 3)").Status, Ok);
}

// What a host sees of the math and miscellaneous groups: every name once, with its result
// type, signature and minimum.
TEST(MathFunctions, GroupsAreEnumeratedOnceWithTheirPrototypes) {
  const std::string f16(16, 'F');
  // Result holds the numeric type code, as 3 for KX_FLOAT and 0 for KX_INTEGER. Signature has one
  // letter per argument, and those beyond Min are optional: LOG with "FI" and 1 may omit its base.
  // CHOOSE has an index and 15 choices, which again makes 16 arguments.
  const struct { const char* Name; uint8_t Result; std::string Signature; uint8_t Min; } rows[] = {
      {"ABS", 3, "F", 1}, {"ACOS", 3, "F", 1}, {"ACOSH", 3, "F", 1}, {"ACOT", 3, "F", 1},
      {"ACOTH", 3, "F", 1}, {"ACSC", 3, "F", 1}, {"ACSCH", 3, "F", 1}, {"ASEC", 3, "F", 1},
      {"ASECH", 3, "F", 1}, {"ASIN", 3, "F", 1}, {"ASINH", 3, "F", 1}, {"ATAN", 3, "F", 1},
      {"ATAN2", 3, "FF", 2}, {"ATANH", 3, "F", 1}, {"CEILING", 3, "F", 1}, {"COS", 3, "F", 1},
      {"COSH", 3, "F", 1}, {"COT", 3, "F", 1}, {"COTH", 3, "F", 1}, {"CSC", 3, "F", 1},
      {"CSCH", 3, "F", 1}, {"DEGREES", 3, "F", 1}, {"EXP", 3, "F", 1}, {"FACT", 3, "I", 1},
      {"FLOOR", 3, "F", 1}, {"FRAC", 3, "F", 1}, {"INT", 3, "F", 1}, {"LN", 3, "F", 1},
      {"LOG", 3, "FI", 1}, {"RADIANS", 3, "F", 1}, {"ROUND", 3, "FI", 1}, {"SEC", 3, "F", 1},
      {"SECH", 3, "F", 1}, {"SGN", 0, "F", 1}, {"SIN", 3, "F", 1}, {"SINH", 3, "F", 1},
      {"SQR", 3, "F", 1}, {"SQRT", 3, "F", 1}, {"TAN", 3, "F", 1}, {"TANH", 3, "F", 1},
      {"AVG", 3, f16, 1}, {"MAX", 3, f16, 1}, {"MIN", 3, f16, 1}, {"PRODUCT", 3, f16, 1},
      {"SUM", 3, f16, 1}, {"RAND", 3, "III", 0},
      {"ASC", 0, "C", 1}, {"CHAR", 4, "I", 1}, {"CHOOSE", 11, "I" + std::string(15, 'A'), 2},
      {"CODE", 0, "C", 1}, {"ISEVEN", 1, "I", 1}, {"ISODD", 1, "I", 1}, {"STR", 4, "AI", 1},
      {"VAL", 3, "S", 1}};
  std::map<std::string, TEnumerated> enumerated;
  ASSERT_EQ(EnumerateFunctions(enumerated), Ok);
  int total = 0;
  // Seen counts repeats of a name, so the sum matches the library's own count even if a name were
  // listed twice; the rows below then demand exactly one.
  for (const auto& entry : enumerated) total += entry.second.Seen;
  EXPECT_EQ(total, KXGETFUNCTIONCOUNT());
  for (const auto& row : rows) {
    const auto found = enumerated.find(row.Name);
    // Must stop the test, since the lines below dereference the iterator. Functions missing from
    // the table are not reported by name; they enter only the total above.
    ASSERT_NE(found, enumerated.end()) << row.Name;
    EXPECT_EQ(found->second.Seen, 1) << row.Name;
    const TPrototype& proto = found->second.Prototype;
    EXPECT_EQ(proto.ResultType, row.Result) << row.Name;
    EXPECT_EQ(proto.Signature, row.Signature) << row.Name;
    EXPECT_EQ(proto.MinArgs, row.Min) << row.Name;
  }
}

}  // namespace

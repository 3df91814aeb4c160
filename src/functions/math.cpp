// Built-in functions: mathematics and trigonometry, the aggregates, PI, E and RAND.
#include "functions/group_rows.h"

#include <cmath>

#include "eval/numeric_calls.h"
#include "functions/builtin_table.h"
#include "functions/builtins.h"
#include "functions/domain.h"
#include "functions/random.h"
#include "symbols/symbol_table.h"
#include "value/elementary.h"

namespace kx {
namespace {

constexpr long double Pi = 3.141592653589793238462643383279502884L;
constexpr long double HalfPi = Pi / 2;

// Sign, rounding and parts.
long double Abs(long double X) { return std::fabs(X); }
long double Int(long double X) { return std::trunc(X); }
long double Frac(long double X) { return X - std::trunc(X); }
long double Ceiling(long double X) { return std::ceil(X); }
long double Floor(long double X) { return std::floor(X); }

// Powers, roots, exponentials and logarithms.
long double Sqr(long double X) { return X * X; }
long double Sqrt(long double X) {
  if (X < 0) RaiseDomainError();
  return std::sqrt(static_cast<double>(X));  // the double root: rounded once
}
long double Exp(long double X) { return NearestExp(static_cast<double>(X)); }
long double Ln(long double X) {
  if (X <= 0) RaiseDomainError();
  return NearestLog(static_cast<double>(X));
}

// The names are the wrong way round, and formulas written against them rely on it:
// DEGREES turns degrees into radians, RADIANS radians into degrees.
long double Degrees(long double X) { return X * 0.01745329251994329576923690768488613L; }
long double Radians(long double X) { return X * 57.29577951308232087679815481410517L; }

// Circular functions. Reciprocals divide by zero where the base function is zero, which
// is the failure a host sees for COT(0) and CSC(0).
long double Sin(long double X) { return NearestSin(static_cast<double>(X)); }
long double Cos(long double X) { return NearestCos(static_cast<double>(X)); }
long double Tan(long double X) { return NearestTan(static_cast<double>(X)); }
long double Atan(long double X) { return NearestAtan(static_cast<double>(X)); }
long double Cot(long double X) { return 1 / Tan(X); }
long double Sec(long double X) { return 1 / Cos(X); }
long double Csc(long double X) { return 1 / Sin(X); }
long double Asin(long double X) {
  CheckDomain(X, -1, 1);
  return NearestAsin(static_cast<double>(X));
}
long double Acos(long double X) {
  CheckDomain(X, -1, 1);
  return NearestAcos(static_cast<double>(X));
}
// pi/2 - atan(x), through atan(1/x) away from zero so large x keeps its digits.
long double Acot(long double X) {
  if (X == 0) return HalfPi;
  const long double a = Atan(1 / X);
  return X > 0 ? a : Pi + a;
}
long double Asec(long double X) {
  if (!(std::fabs(X) >= 1)) RaiseDomainError();
  return NearestAcos(static_cast<double>(1 / X));
}
long double Acsc(long double X) {
  if (!(std::fabs(X) >= 1)) RaiseDomainError();
  return NearestAsin(static_cast<double>(1 / X));
}
// The first argument is the x coordinate, the second the y coordinate.
long double Atan2(long double X, long double Y) { return std::atan2(Y, X); }

// Hyperbolic functions, on the correctly rounded e^x and ln x; each works on |x| and
// puts the sign back (they are odd or even), so no negative argument cancels digits.
// Where a formula's terms would cancel (E - 1/E for |x| < 1, the logarithm of a number
// near 1) the same quantity comes from a form that does not: the series of sinh, and
// ln(1 + t) from t. Beyond the double range of e^|x| the limits serve: tanh and coth are
// 1 there, sech and csch 2 e^-|x|, and sinh and cosh (e^(|x|/2))^2 / 2 in long double,
// which overflows on the store exactly where the result leaves the double range. The
// formulas' own operations run in long double, so the result is rounded about once.
constexpr double ExpFinite = 0x1.62e42fefa39efp+9;  // the largest x with e^x finite
constexpr double Ln2 = 0x1.62e42fefa39efp-1;

// sinh x for |x| < 1 from its series to x^19 (19! > 2^53).
long double SinhSeries(long double X) {
  const long double x2 = X * X;
  long double q = 1 / 121645100408832000.0L;  // 1/19!
  for (const long double factorial : {355687428096000.0L, 1307674368000.0L, 6227020800.0L,
                                      39916800.0L, 362880.0L, 5040.0L, 120.0L, 6.0L})
    q = q * x2 + 1 / factorial;
  return X + X * x2 * q;
}

// e^A and 1/e^A for the large branch: e^(A/2) squared in long double (finite: A/2 is at
// most half the double exponent range).
long double LargeExp(double A) {
  const long double h = NearestExp(A / 2);
  return h * h;
}

long double Sinh(long double X) {
  const double x = static_cast<double>(X);
  if (x != x) return x;
  const double a = std::fabs(x);
  if (a < 1) return SinhSeries(x);
  if (a <= ExpFinite) {
    const long double e = NearestExp(a);
    return std::copysign((e - 1 / e) * 0.5L, static_cast<long double>(x));
  }
  const long double e = LargeExp(a);
  return std::copysign((e - 1 / e) * 0.5L, static_cast<long double>(x));
}
long double Cosh(long double X) {
  const double a = std::fabs(static_cast<double>(X));
  if (a != a) return a;
  if (a <= ExpFinite) {
    const long double e = NearestExp(a);
    return (e + 1 / e) * 0.5L;
  }
  const long double e = LargeExp(a);
  return (e + 1 / e) * 0.5L;
}
long double Tanh(long double X) {
  const double x = static_cast<double>(X);
  if (x != x) return x;
  const double a = std::fabs(x);
  if (a >= 22) return std::copysign(1.0, x);  // 1 - tanh x < 2^-63
  const long double e = NearestExp(a);
  const long double difference = a < 1 ? 2 * SinhSeries(a) : e - 1 / e;
  return std::copysign(difference / (e + 1 / e), static_cast<long double>(x));
}
// 1 + 2 e^-x / (e^x - e^-x); the zeros divide by zero with their sign.
long double Coth(long double X) {
  const double x = static_cast<double>(X);
  if (x == 0) return 1 / x;
  if (x != x) return x;
  const double a = std::fabs(x);
  if (a >= 22) return std::copysign(1.0, x);
  const long double minus = NearestExp(-a);
  const long double difference = a < 1 ? 2 * SinhSeries(a) : NearestExp(a) - minus;
  return std::copysign(1 + 2 * minus / difference, static_cast<long double>(x));
}
// 2 / (e^x + e^-x): from e^-|x| alone where e^|x| would overflow on the way.
long double Sech(long double X) {
  const double a = std::fabs(static_cast<double>(X));
  if (a != a) return a;
  const long double minus = NearestExp(-a);
  if (a > ExpFinite) return 2 * minus;
  return 2 / (NearestExp(a) + minus);
}
// 2 / (e^x - e^-x); x = 0 divides by zero.
long double Csch(long double X) {
  const double x = static_cast<double>(X);
  if (x != x) return x;
  const double a = std::fabs(x);
  if (a > ExpFinite) return std::copysign(2 * NearestExp(-a), x);
  const long double difference =
      a < 1 ? 2 * SinhSeries(x)
            : std::copysign(static_cast<long double>(NearestExp(a)) - NearestExp(-a), static_cast<long double>(x));
  return 2 / difference;
}

// ln(1 + T) for T >= 0 (or T < -1, which is the logarithm of a negative number): the
// logarithm of 1 + T rounded to double, corrected by the rounding's error.
long double LnOnePlus(long double T) {
  const double u = static_cast<double>(1 + T);
  if (u == 1) return T - T * T / 2;  // T below half a unit of 1
  // Beyond 2^53 (infinity too) the rounding error of u is below 2^-53 of it.
  if (!(T >= 0) || T > 0x1p53L) return NearestLog(u);
  return NearestLog(u) + (T - (u - 1.0)) / u;  // both differences exact (Sterbenz)
}
// ln(x + sqrt(x^2 + 1)) = ln(1 + t), t = x + x^2 / (sqrt(x^2 + 1) + 1), for x >= 0; beyond
// 2^28 the 1 under the root is below its rounding: ln 2x (2x itself may overflow).
long double AsinhOfMagnitude(double A) {
  if (A > 0x1p28) return NearestLog(A) + Ln2;
  const long double square = static_cast<long double>(A) * A;
  return LnOnePlus(A + square / (std::sqrt(square + 1) + 1));
}
long double Asinh(long double X) {
  const double x = static_cast<double>(X);
  if (x != x) return x;
  return std::copysign(AsinhOfMagnitude(std::fabs(x)), static_cast<long double>(x));
}
// ln(x + sqrt(x^2 - 1)) = ln(1 + t), t = (x - 1) + sqrt((x - 1)(x + 1)), all positive.
long double Acosh(long double X) {
  if (!(X >= 1)) RaiseDomainError();
  const double x = static_cast<double>(X);
  if (x > 0x1p28) return NearestLog(x) + Ln2;
  const long double below = static_cast<long double>(x) - 1;
  return LnOnePlus(below + std::sqrt(below * (x + 1.0L)));
}
// ln(sqrt((1 + x) / (1 - x))) = ln(1 + 2|x| / (1 - |x|)) / 2, odd.
long double Atanh(long double X) {
  if (!(X > -1 && X < 1)) RaiseDomainError();
  const double x = static_cast<double>(X);
  const long double a = std::fabs(x);
  return std::copysign(LnOnePlus(2 * a / (1 - a)) / 2, static_cast<long double>(x));
}
// ln((x + 1) / (x - 1)) / 2 = ln(1 + 2 / (|x| - 1)) / 2 for |x| > 1, odd.
long double Acoth(long double X) {
  if (X == 1 || X == -1) RaiseDomainError();
  // Inside (-1, 1) the logarithm's argument is negative: an undefined operation.
  const double x = static_cast<double>(X);
  if (std::fabs(X) < 1) return NearestLog((x + 1) / (x - 1)) / 2;
  const long double a = std::fabs(x);
  return std::copysign(LnOnePlus(2 / (a - 1)) / 2, static_cast<long double>(x));
}
long double Asech(long double X) {
  if (std::fabs(X) > 1) RaiseDomainError();
  // ln((sqrt(1 - x^2) + 1) / x) as ln(1 + t), exact near 1; x = 0 divides by zero and a
  // negative x takes the logarithm of a negative number.
  const long double x = static_cast<double>(X);
  return LnOnePlus((1 - x + std::sqrt((1 - x) * (1 + x))) / x);
}
// ln((sgn(x) sqrt(x^2 + 1) + 1) / x) = asinh(1/x); x = 0 divides by zero.
long double Acsch(long double X) {
  const long double x = static_cast<double>(X);
  if (x != x) return x;
  const long double inverse = 1 / x;
  const long double a = std::fabs(inverse);
  // asinh(a) = ln(1 + t) as above, in long double from the long double 1/|x|.
  const long double t = a > 0x1p28L ? 0 : a + a * a / (std::sqrt(a * a + 1) + 1);
  const long double value = a > 0x1p28L ? NearestLog(static_cast<double>(a)) + Ln2 : LnOnePlus(t);
  return std::copysign(value, inverse);
}

// 10^N for 0 <= N <= 308; exact up to 10^27, the largest power the significand holds.
long double PowerOfTen(int N) {
  if (N > 27) return std::pow(10.0L, N);
  long double p = 1;
  for (int i = 0; i < N; ++i) p *= 10;
  return p;
}

// x to the nearest multiple of 10^-Digits, halves to the even neighbour. Scaling divides
// by an exact power for negative digits rather than multiplying by an inexact reciprocal.
long double RoundToDigits(long double X, int16_t Digits) {
  if (Digits == 0) return std::nearbyint(X);
  if (Digits > 308) return X;  // the scale leaves the double range: nothing to round
  if (Digits < -308) return 0;
  const long double scale = PowerOfTen(Digits > 0 ? Digits : -Digits);
  if (Digits < 0) return std::nearbyint(X / scale) * scale;
  const long double t = X * scale;
  if (!(std::fabs(t) < 9223372036854775808.0L)) return X;  // already whole at that scale
  return std::nearbyint(t) / scale;
}

void RoundProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  StoreFloat(*Result, [&] {
    return RoundToDigits(Args[0].Payload.Float, ArgCount >= 2 ? Low16(Args[1]) : 0);
  });
}

// The base is not checked: base 1 divides by zero, base 0 or below has no logarithm.
void LogProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  StoreFloat(*Result, [&] {
    const double x = Args[0].Payload.Float;
    if (x <= 0) RaiseDomainError();
    return static_cast<long double>(LogOfBase(x, ArgCount < 2 ? 10 : Low16(Args[1])));
  });
}

void FactProc(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  StoreFloat(*Result, [&] {
    const int16_t n = Low16(Args[0]);
    long double product = 1;
    for (int i = 2; i <= n; ++i) product *= i;  // past 1754 the product overflows
    return product;
  });
}

void SgnProc(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const double x = Args[0].Payload.Float;
  MakeInteger(*Result, x > 0 ? 1 : (x < 0 ? -1 : 0));
}

// Aggregates keep their running value as a double, rounded after every step, so an
// intermediate sum beyond the double range overflows even if later terms would undo it.
// The arguments' doubles, for the folds shared with the numeric forms.
struct TArgumentValues {
  TArgumentValues(uint8_t Count, const TExprValue* Args) {
    for (uint8_t i = 0; i < Count && i < MaxArguments; ++i) Values[i] = Args[i].Payload.Float;
  }
  double Values[MaxArguments];
};

template <class TStep>
double FoldValues(const double* Values, int Count, double Start, TStep&& Step) {
  double running = Start;
  for (int i = 0; i < Count; ++i)
    running = static_cast<double>(Step(static_cast<long double>(running), Values[i]));
  return running;
}

template <class TStep>
void Fold(uint8_t ArgCount, const TExprValue* Args, TExprValue* Result, double Start,
          TStep&& Step) {
  const TArgumentValues values(ArgCount, Args);
  ClearFloatFaults();
  MakeFloat(*Result, FoldValues(values.Values, ArgCount, Start, Step));
  RaiseFloatFaults();
}

long double Plus(long double S, long double A) { return S + A; }
long double Times(long double S, long double A) { return S * A; }

void SumProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  Fold(ArgCount, Args, Result, 0, Plus);
}

void ProductProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  Fold(ArgCount, Args, Result, 1, Times);
}

// A fold as a numeric form: a finite result raised no fault on the way (an infinity or
// NaN met on the way stays one).
template <long double (*Step)(long double, long double), int Start>
bool NumericFold(const double* Args, int Count, double& Result) {
  Result = FoldValues(Args, Count, Start, Step);
  return std::isfinite(Result);
}

void AvgProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t* Status,
             int32_t UserData) {
  SumProc(ArgCount, Args, Result, Status, UserData);
  if (ArgCount == 0) return;  // the compiler never passes none; no 0/0 if a host does
  const double sum = Result->Payload.Float;
  StoreFloat(*Result, [&] { return static_cast<long double>(sum) / ArgCount; });
}

// MIN and MAX start from the first argument, so the result is always one of them.
template <bool Less>
double Extreme(const double* Values, int Count) {
  double best = Values[0];
  for (int i = 1; i < Count; ++i) {
    const double a = Values[i];
    if (Less ? a < best : a > best) best = a;
  }
  return best;
}

template <bool Less>
void ExtremeProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  if (ArgCount == 0) return;
  const TArgumentValues values(ArgCount, Args);
  MakeFloat(*Result, Extreme<Less>(values.Values, ArgCount));
}

template <bool Less>
bool NumericExtreme(const double* Args, int Count, double& Result) {
  if (Count == 0) return false;
  Result = Extreme<Less>(Args, Count);
  return true;  // one of the arguments, as the built-in gives it
}

// Every draw advances the one shared sequence; three arguments draw nothing.
void RandProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  if (ArgCount >= 3) {
    MakeFloat(*Result, 0.0);
    return;
  }
  const long double u = DrawShared(ArgCount, ArgCount >= 1 ? Args[0].Payload.Integer : 0,
                                   ArgCount >= 2 ? Args[1].Payload.Integer : 0);
  MakeFloat(*Result, static_cast<double>(u));
}

constexpr const char* Float16 = "ffffffffffffffff";
constexpr auto F = TValueType::Float;

// Row order is registration order: never sort.
constexpr TBuiltinRow MathRows[] = {
    {BuiltinRadians, F, "f", 1, &FloatOfFloat<Radians>},
    {BuiltinAbs, F, "f", 1, &FloatOfFloat<Abs>},
    {BuiltinCeiling, F, "f", 1, &FloatOfFloat<Ceiling>},
    {BuiltinDegrees, F, "f", 1, &FloatOfFloat<Degrees>},
    {BuiltinExp, F, "f", 1, &FloatOfFloat<Exp>},
    {BuiltinFloor, F, "f", 1, &FloatOfFloat<Floor>},
    {BuiltinFrac, F, "f", 1, &FloatOfFloat<Frac>},
    {BuiltinInt, F, "f", 1, &FloatOfFloat<Int>},
    {BuiltinLn, F, "f", 1, &FloatOfFloat<Ln>},
    {BuiltinSqrt, F, "f", 1, &FloatOfFloat<Sqrt>},
    {BuiltinSqr, F, "f", 1, &FloatOfFloat<Sqr>},
    {BuiltinCos, F, "f", 1, &FloatOfFloat<Cos>},
    {BuiltinCosh, F, "f", 1, &FloatOfFloat<Cosh>},
    {BuiltinAcos, F, "f", 1, &FloatOfFloat<Acos>},
    {BuiltinAcosh, F, "f", 1, &FloatOfFloat<Acosh>},
    {BuiltinTan, F, "f", 1, &FloatOfFloat<Tan>},
    {BuiltinTanh, F, "f", 1, &FloatOfFloat<Tanh>},
    {BuiltinAtan, F, "f", 1, &FloatOfFloat<Atan>},
    {BuiltinAtanh, F, "f", 1, &FloatOfFloat<Atanh>},
    {BuiltinCot, F, "f", 1, &FloatOfFloat<Cot>},
    {BuiltinCoth, F, "f", 1, &FloatOfFloat<Coth>},
    {BuiltinAcot, F, "f", 1, &FloatOfFloat<Acot>},
    {BuiltinAcoth, F, "f", 1, &FloatOfFloat<Acoth>},
    {BuiltinCsc, F, "f", 1, &FloatOfFloat<Csc>},
    {BuiltinCsch, F, "f", 1, &FloatOfFloat<Csch>},
    {BuiltinAcsc, F, "f", 1, &FloatOfFloat<Acsc>},
    {BuiltinAcsch, F, "f", 1, &FloatOfFloat<Acsch>},
    {BuiltinSec, F, "f", 1, &FloatOfFloat<Sec>},
    {BuiltinSech, F, "f", 1, &FloatOfFloat<Sech>},
    {BuiltinAsec, F, "f", 1, &FloatOfFloat<Asec>},
    {BuiltinAsech, F, "f", 1, &FloatOfFloat<Asech>},
    {BuiltinSin, F, "f", 1, &FloatOfFloat<Sin>},
    {BuiltinSinh, F, "f", 1, &FloatOfFloat<Sinh>},
    {BuiltinAsin, F, "f", 1, &FloatOfFloat<Asin>},
    {BuiltinAsinh, F, "f", 1, &FloatOfFloat<Asinh>},
    {BuiltinProduct, F, Float16, 1, &ProductProc},
    {BuiltinSum, F, Float16, 1, &SumProc},
    {BuiltinMax, F, Float16, 1, &ExtremeProc<false>},
    {BuiltinAvg, F, Float16, 1, &AvgProc},
    {BuiltinMin, F, Float16, 1, &ExtremeProc<true>},
    {BuiltinAtan2, F, "ff", 2, &FloatOfFloatFloat<Atan2>},
    {BuiltinSgn, TValueType::Integer, "f", 1, &SgnProc},
    {BuiltinLog, F, "fi", 1, &LogProc},
    {BuiltinRound, F, "fi", 1, &RoundProc},
    {BuiltinFact, F, "i", 1, &FactProc},
};

// Registered after the constants, last of the group.
constexpr TBuiltinRow RandRows[] = {
    {BuiltinRand, F, "iii", 0, &RandProc},
};

void DefineFloatConstant(const char* Name, double Value) {
  if (SymbolTable == nullptr) return;
  TExprValue constant;
  MakeFloat(constant, Value);
  SymbolTable->DefineConstant(Name, constant);
}

}  // namespace

TRowSpan MathTableRows() { return RowsOf(MathRows); }
TRowSpan RandTableRows() { return RowsOf(RandRows); }

void RegisterMathFunctions() {
  RegisterRows(MathRows);
  // The built-ins whose finite results are exactly the fault-free ones run on doubles.
  RegisterNumericForm(&FloatOfFloat<Abs>, &NumericOfFloat<Abs>);
  RegisterNumericForm(&FloatOfFloat<Int>, &NumericOfFloat<Int>);
  RegisterNumericForm(&FloatOfFloat<Frac>, &NumericOfFloat<Frac>);
  RegisterNumericForm(&FloatOfFloat<Sqrt>, &NumericOfFloat<Sqrt>);
  RegisterNumericForm(&FloatOfFloat<Exp>, &NumericOfFloat<Exp>);
  RegisterNumericForm(&FloatOfFloat<Ln>, &NumericOfFloat<Ln>);
  RegisterNumericForm(&FloatOfFloat<Sin>, &NumericOfFloat<Sin>);
  RegisterNumericForm(&FloatOfFloat<Cos>, &NumericOfFloat<Cos>);
  RegisterNumericForm(&ExtremeProc<true>, &NumericExtreme<true>, TNumericKind::Least);
  RegisterNumericForm(&ExtremeProc<false>, &NumericExtreme<false>, TNumericKind::Greatest);
  RegisterNumericForm(&SumProc, &NumericFold<Plus, 0>);
  DefineFloatConstant("pi", 3.141592653589793);
  DefineFloatConstant("e", 2.718281828459045);
  RegisterRows(RandRows);
}

}  // namespace kx

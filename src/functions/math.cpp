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

// Hyperbolic functions. SECH and CSCH are formed from e^-|x|, so a large argument gives
// its tiny result instead of overflowing on the way.
long double Sinh(long double X) { return std::sinh(X); }
long double Cosh(long double X) { return std::cosh(X); }
long double Tanh(long double X) { return std::tanh(X); }
long double Coth(long double X) { return 1 / std::tanh(X); }
long double Sech(long double X) {
  const long double a = std::fabs(X);
  return 2 * std::exp(-a) / (1 + std::exp(-2 * a));
}
long double Csch(long double X) {
  const long double a = std::fabs(X);
  const long double value = 2 * std::exp(-a) / -std::expm1(-2 * a);  // x = 0 divides by zero
  return std::signbit(X) ? -value : value;
}
long double Asinh(long double X) { return std::asinh(X); }
long double Acosh(long double X) {
  if (!(X >= 1)) RaiseDomainError();
  return std::acosh(X);
}
long double Atanh(long double X) {
  if (!(X > -1 && X < 1)) RaiseDomainError();
  return std::atanh(X);
}
long double Acoth(long double X) {
  if (X == 1 || X == -1) RaiseDomainError();
  // Inside (-1, 1) the logarithm's argument is negative: an undefined operation.
  if (std::fabs(X) < 1) return std::log((X + 1) / (X - 1)) / 2;
  return std::atanh(1 / X);
}
long double Asech(long double X) {
  if (std::fabs(X) > 1) RaiseDomainError();
  // ln((sqrt(1 - x^2) + 1) / x) as log1p, exact near 1; x = 0 divides by zero and a
  // negative x takes the logarithm of a negative number.
  return std::log1p((1 - X + std::sqrt((1 - X) * (1 + X))) / X);
}
long double Acsch(long double X) { return std::asinh(1 / X); }  // x = 0 divides by zero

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

// arctan, arcsin and arccos: one table-driven arctan kernel in double-double with a
// proven error bound (about 2^-68 relative), the others through it where a shorter
// evaluation of their own (at the end) cannot decide.
//
// arctan v for 0 <= v <= 1: v is near b = i/128, arctan v = arctan b + arctan t with
// t = (v - b)/(1 + v b), |t| <= 1/256, and arctan t by its series to t^9. Beyond 1,
// arctan x = pi/2 - arctan(1/x). arcsin and arccos are angles of the point
// (sqrt(1 - x^2), x), taken through arctan of the smaller coordinate over the larger.
#pragma once

#include <cstddef>

#include "value/double_double.h"
#include "value/elementary_rounding.h"
#include "value/elementary_tables.h"

namespace kx {
namespace {

// The error of arctan is dominated by the series tail, 3 roundings of a term of at most
// t^2/3 = 2^-17.6 of the result, and the last sums: below 2^-68.5 (the largest seen on a
// million arguments of each function: 2^-69.2); the quotients add about 2^-100.
constexpr double ArcBound = 0x1p-67;

// arctan(V.Hi + V.Lo) for 0 <= V <= 1 (V.Hi may exceed 1 by a unit).
inline TDD AtanOfUnit(TDD V) {
  const int i = static_cast<int>(V.Hi * 128 + 0.5);
  const double b = i * 0x1p-7;
  const double n = V.Hi - b;  // exact (Sterbenz)
  const TDD vb = TwoProduct(V.Hi, b);
  const TDD d0 = FastTwoSum(1, vb.Hi);
  const TDD d = FastTwoSum(d0.Hi, d0.Lo + (vb.Lo + V.Lo * b));
  const double th = n / d.Hi;
  const double tl = (Remainder(n, th, d.Hi) + V.Lo - th * d.Lo) / d.Hi;
  const double t2 = th * th;
  const double tail =
      th * t2 * (-0x1.5555555555555p-2 + t2 * (0.2 + t2 * (-0x1.2492492492492p-3 + t2 * 0x1.c71c71c71c71cp-4)));
  const TConstantPair& a = AtanTable[i];
  const TDD y = FastTwoSum(a.Hi, th);
  return FastTwoSum(y.Hi, ((a.Lo + y.Lo) + tl * (1 - t2)) + tail);
}

// Base + Sign*A (no cancellation: |A| <= pi/4 and Base is 0, pi/2 or pi).
inline TDD Offset(TDD Base, double Sign, TDD A) {
  const TDD s = FastTwoSum(Base.Hi, Sign * A.Hi);
  return FastTwoSum(s.Hi, (s.Lo + Base.Lo) + Sign * A.Lo);
}

double AtanKernel(double X) {
  if (X != X) return X;  // quietly: an ordered comparison would raise invalid
  const double a = Magnitude(X);
  if (a <= 0x1p-27) return X;  // arctan x is within a quarter unit of x
  // Beyond 2^60, and at infinity, pi/2 - 1/x rounds to pi/2.
  if (a > 0x1p60) return X > 0 ? HalfPi.Hi : -HalfPi.Hi;
  TDD y;
  if (a <= 1) {
    y = AtanOfUnit({a, 0});
  } else {
    const double vh = 1 / a;
    y = Offset(HalfPi, -1, AtanOfUnit({vh, Remainder(1, vh, a) / a}));
  }
  if (X < 0) y = Negated(y);
  return Decided(y, ArcBound, TElementary::Atan, X);
}

// sqrt(1 - a^2) for 0 <= a <= 1, from (1 - a)(1 + a) carried exactly.
inline TDD SqrtOneMinusSquare(double A) {
  const TDD d = TwoSum(1, -A);
  const TDD s = TwoSum(1, A);
  const TDD p = TwoProduct(d.Hi, s.Hi);
  const double pl = p.Lo + (d.Hi * s.Lo + d.Lo * s.Hi);
  const double wh = __builtin_sqrt(p.Hi);
  if (wh == 0) return {0, 0};
  return FastTwoSum(wh, (Remainder(p.Hi, wh, wh) + pl) / (2 * wh));
}

// arctan of the smaller of A and W over the larger, and which was smaller. The choice is
// a select, not a branch: in a sweep of arguments it is random.
struct TAngleOfPoint {
  TDD Atan;
  bool AOverW;  // A <= W: the arctan is of A/W, else of W/A
};
inline TAngleOfPoint AtanOfRatio(double A, TDD W) {
  const bool aOverW = A <= W.Hi;
  const TDD n = aOverW ? TDD{A, 0} : W;
  const TDD d = aOverW ? W : TDD{A, 0};
  return {AtanOfUnit(Divide(n, d)), aOverW};
}

// arcsin a = arctan(a/w), or pi/2 - arctan(w/a), with w = sqrt(1 - a^2).
double AsinCareful(double X) {
  if (X != X) return X;  // quietly: an ordered comparison would raise invalid
  const double a = Magnitude(X);
  if (a <= 0x1p-26) return X;  // arcsin x is within a quarter unit of x
  if (a > 1) return Undefined();
  const TAngleOfPoint z = AtanOfRatio(a, SqrtOneMinusSquare(a));
  TDD y = Offset(z.AOverW ? TDD{0, 0} : HalfPi, z.AOverW ? 1 : -1, z.Atan);
  if (X < 0) y = Negated(y);
  return Decided(y, ArcBound, TElementary::Asin, X);
}

// arccos x = pi/2 -+ arctan(a/w), or arctan(w/a) and pi - arctan(w/a) (x < 0).
double AcosCareful(double X) {
  if (X != X) return X;  // quietly: an ordered comparison would raise invalid
  const double a = Magnitude(X);
  if (a > 1) return Undefined();
  const TAngleOfPoint z = AtanOfRatio(a, SqrtOneMinusSquare(a));
  const bool negative = X < 0;
  const TDD base = z.AOverW ? HalfPi : (negative ? PiDD : TDD{0, 0});
  const double sign = z.AOverW == negative ? 1 : -1;
  return Decided(Offset(base, sign, z.Atan), ArcBound, TElementary::Acos, X);
}

// The short evaluation of arcsin and arccos, one path for all of [0, 1): arcsin's Taylor
// series at the nearest j/128 (j <= 91) of v, where v = a up to sqrt(1/2) and beyond,
// v = s = sqrt((1 - a)/2) <= sin(pi/8) with arcsin a = pi/2 - 2 arcsin s. s is carried as
// sh + sl, sh the double root of (1 - a)/2 (exact beyond 1/2) and sl its remainder over
// 2 sh, the reciprocal from a single-precision estimate and a Newton step (2^-22) that
// run beside the root instead of a division after it. The result is Base + K arcsin v
// with Base 0, pi/2 or pi and K = +-1 or +-2; the series (its rest below 2^-66.3 with the
// index from an estimate), the roundings of its small terms (2^-52 of at most 2^-16), sl's error
// and the low parts' sums bound the error below 2^-65 of the result: the test allows 2^-63.
constexpr double ArcShortBound = 0x1p-63;
constexpr double SqrtHalf = 0x1.6a09e667f3bccp-1;

// 1/sqrt(Q) to 1.5 * 2^-12 for Q > 0, in single precision.
inline double ReciprocalRootEstimate(double Q) {
#if defined(__SSE2__)
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(static_cast<float>(Q))));
#else
  return 1 / __builtin_sqrt(Q);
#endif
}

// The point of the series for 0 <= A < 1: V + Vl; Near, for the table's index (which so
// need not wait for the root), V itself or, beyond sqrt(1/2), the estimate of s made a
// little smaller: V (1 - 2^-9) < Near < V for an estimate within 2^-10; and whether A is
// beyond sqrt(1/2).
struct TSeriesPoint {
  double V;
  double Vl;
  double Near;
  std::size_t Beyond;
};
inline TSeriesPoint SeriesPoint(double A) {
  // A branch: the root's path beside the series' costs more than a mispredicted jump.
  if (A <= SqrtHalf) return {A, 0, A, 0};
  const double q = 0.5 - 0.5 * A;  // exact
  const double sh = __builtin_sqrt(q);
  const double e = ReciprocalRootEstimate(q);
  const double r = e * (1.5 - (0.5 * q) * (e * e));  // a Newton step: 2^-22
  return {sh, Remainder(q, sh, sh) * (0.5 * r), (q * (1 - 0x1p-10)) * e, 1};
}

// Base + K arcsin v; |Base.Hi| >= |K| arcsin v where Base is not 0, so no sum cancels.
struct TArcBase {
  double Hi;
  double Lo;
  double K;
};

// Base + K arcsin(V + Vl) for 0 <= V <= sqrt(1/2), |Vl| <= 2^-53 V: V = c + h with
// c = j/128 the nearest to Near and |h| <= 2^-8 + 2^-10.3, A0 + A1 h carried exactly,
// the rest in double. Unnormalized: Lo may reach 2^-16 or so of Hi.
inline TDD AsinSeries(double V, double Vl, double Near, const TArcBase& Base) {
  constexpr double Shifter = 0x1.8p45;
  const double shifted = Near + Shifter;
  // Exact (Sterbenz): V >= c/2, as Near <= V makes c = 2^-7 only for V > 2^-8.
  const double h = V - (shifted - Shifter);
  const TAsinSeriesRow& row = AsinSeriesTable[BitsOf(shifted) - BitsOf(Shifter)];
  const double h2 = h * h;
  const double* c = row.A;
  const double tail = h2 * (((c[0] + c[1] * h) + (c[2] + c[3] * h) * h2) +
                            ((c[4] + c[5] * h) + (c[6] + c[7] * h) * h2) * (h2 * h2));
  const TDD p = TwoProduct(row.A1.Hi, h);
  const double k = Base.K;
  const TDD b = FastTwoSum(Base.Hi, k * row.A0.Hi);  // k A0 exact; |k A0| <= |Base| or Base = 0
  const TDD y = FastTwoSum(b.Hi, k * p.Hi);          // |A0| >= 1/128 > |A1 h|, or A0 = 0
  // Vl moves arcsin by A1 Vl and 2 A2 h Vl (up to 2^-63 of it); the rest is below 2^-70.
  const double low = ((p.Lo + row.A1.Lo * h) + tail) + Vl * (row.A1.Hi + 2 * c[0] * h);
  return {y.Hi, ((b.Lo + (Base.Lo + k * row.A0.Lo)) + y.Lo) + k * low};
}

inline double ShortOrCareful(TDD Y, double (*Careful)(double), double X) {
  double value;
  return ShortDecides({Y, ArcShortBound * Magnitude(Y.Hi), 0}, value) ? value : Careful(X);
}

double AsinKernel(double X) {
  const double a = Magnitude(X);
  // NaN, |x| >= 1 and the tiny arguments; quiet comparisons (no flag for a NaN).
  if (!(__builtin_isless(a, 1.0) && __builtin_isgreater(a, 0x1p-26))) return AsinCareful(X);
  // arcsin a, or pi/2 - 2 arcsin s beyond sqrt(1/2); odd, by the table too.
  static constexpr TArcBase Bases[4] = {
      {0, 0, 1}, {HalfPi.Hi, HalfPi.Lo, -2}, {0, 0, -1}, {-HalfPi.Hi, -HalfPi.Lo, 2}};
  const TSeriesPoint v = SeriesPoint(a);
  const std::size_t negative = X < 0;
  return ShortOrCareful(AsinSeries(v.V, v.Vl, v.Near, Bases[v.Beyond + 2 * negative]), &AsinCareful, X);
}

double AcosKernel(double X) {
  const double a = Magnitude(X);
  if (!__builtin_isless(a, 1.0)) return AcosCareful(X);  // NaN too, quietly
  // arccos a = pi/2 - arcsin a, or 2 arcsin s beyond sqrt(1/2); arccos -a = pi/2 +
  // arcsin a, or pi - 2 arcsin s.
  static constexpr TArcBase Bases[4] = {
      {HalfPi.Hi, HalfPi.Lo, -1}, {0, 0, 2}, {HalfPi.Hi, HalfPi.Lo, 1}, {PiDD.Hi, PiDD.Lo, -2}};
  const TSeriesPoint v = SeriesPoint(a);
  const std::size_t negative = X < 0;
  return ShortOrCareful(AsinSeries(v.V, v.Vl, v.Near, Bases[v.Beyond + 2 * negative]), &AcosCareful, X);
}

}  // namespace
}  // namespace kx

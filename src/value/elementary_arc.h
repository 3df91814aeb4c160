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

// The short evaluation of arcsin and arccos: up to sqrt(1/2) from arcsin's Taylor series
// at the nearest j/128 (AsinBelowSqrtHalf, no root); beyond, as follows. The point
// (w, a) on the unit circle, w = sqrt(1 - a^2) carried as double-double from
// (1 - a)(1 + a) exact, has the angle psi from the axis of the larger coordinate, whose
// sine is the smaller one, s <= sqrt(1/2). With the table's angle alpha = arcsin(i/128)
// near psi (i = 128 s rounded) and c = cos alpha, delta = sin(psi - alpha) is
// a c - w i/128 where a is the smaller, and w c - a i/128 = a (-i/128) - w (-c) where w
// is: |delta| <= 2^-7.5 and psi = alpha + arcsin(delta) by its series to delta^9 (for
// i = 1 the table takes alpha = 0 and then |delta| <= 2^-6.4, still within the series'
// reach). No division but the one of w's low part, and no cancellation the double-double
// products could not carry. The result is T + sigma arcsin(delta) with T = alpha,
// pi/2 - alpha, pi/2 + alpha or pi - alpha from the table and sigma = +-1. The roundings
// of the series (2^-52 of at most 2^-25) and of the low parts bound the error below
// 2^-66 of the result (the largest seen: 2^-66.3): the test allows 2^-63.
constexpr double ArcShortBound = 0x1p-63;
constexpr double SqrtHalf = 0x1.6a09e667f3bccp-1;

// The angle Angle (0: alpha, 1: pi/2 - alpha, 2: pi/2 + alpha, 3: pi - alpha) plus or
// minus arcsin(delta), for 0 <= A < 1; Beyond: A > sqrt(1/2), so w is the smaller
// coordinate. Unnormalized: Lo may reach a few units of Hi.
// sqrt(P) to within 2^-10 or so, for the table's index: an estimate in single precision
// that runs beside the double root instead of after it.
inline double RootEstimate(double P) {
#if defined(__SSE2__)
  const __m128 p = _mm_set_ss(static_cast<float>(P));
  return _mm_cvtss_f32(_mm_mul_ss(p, _mm_rsqrt_ss(p)));
#else
  return __builtin_sqrt(P);
#endif
}

inline TDD AngleOnCircle(double A, bool Beyond, std::size_t Angle) {
  const TDD d = FastTwoSum(1, -A);  // 1 - a
  const TDD u = FastTwoSum(1, A);   // 1 + a
  const TDD p = TwoProduct(d.Hi, u.Hi);
  const double wh = __builtin_sqrt(p.Hi);
  const double wl = (Remainder(p.Hi, wh, wh) + (p.Lo + (d.Hi * u.Lo + d.Lo * u.Hi))) / (wh + wh);
  // i = 128 s rounded, by the bits of a sum: no conversion to an integer and back; s from
  // an estimate of w (the index need not wait for the root; |delta| grows by 2^-11 at
  // most). Near sqrt(1/2) the smaller of a and w may be the other one than Beyond says:
  // then a and w are close, and so i is as good.
  constexpr double Shifter = 0x1.8p45;
  const TAsinRow& row = AsinTable[BitsOf(__builtin_fmin(A, RootEstimate(p.Hi)) + Shifter) - BitsOf(Shifter)];
  const TConstantPair* factors = row.Factor + 2 * static_cast<std::size_t>(Beyond);
  const TConstantPair& f = factors[0];
  const TConstantPair& g = factors[1];
  const TDD p1 = TwoProduct(A, f.Hi);
  const TDD p2 = TwoProduct(wh, g.Hi);
  const double t = p1.Hi - p2.Hi;  // exact: 0, or within a factor 2 (Sterbenz)
  const double dl = (p1.Lo - p2.Lo) + ((A * f.Lo - wh * g.Lo) - wl * g.Hi);
  const double t2 = t * t;
  const double series =
      t * t2 * ((0x1.5555555555555p-3 + t2 * 0x1.3333333333333p-4) +
                t2 * t2 * (0x1.6db6db6db6db7p-5 + t2 * 0x1.f1c71c71c71c7p-6));
  static constexpr double Sign[4] = {1, -1, 1, -1};
  const double sign = Sign[Angle];
  const TConstantPair& base = row.Angle[Angle];
  const TDD y = FastTwoSum(base.Hi, sign * t);  // |base| >= 1/128 > |t|, or base = 0
  return {y.Hi, (base.Lo + y.Lo) + sign * (dl + series)};
}

// arcsin a for 0 <= a <= sqrt(1/2) without a root: a = c + h with c = j/128 and |h| <=
// 2^-8, and the table's Taylor series of arcsin at c to h^9 (the rest is below 2^-68.8 of
// the result); A0 + A1 h carried exactly, the rest in double (at most 2^-16 of the
// result, its roundings below 2^-67).
inline TDD AsinBelowSqrtHalf(double A) {
  constexpr double Shifter = 0x1.8p45;
  const double shifted = A + Shifter;
  const double h = A - (shifted - Shifter);  // exact
  const TAsinSeriesRow& row = AsinSeriesTable[BitsOf(shifted) - BitsOf(Shifter)];
  const double h2 = h * h;
  const double* c = row.A;
  const double tail = h2 * (((c[0] + c[1] * h) + (c[2] + c[3] * h) * h2) +
                            ((c[4] + c[5] * h) + (c[6] + c[7] * h) * h2) * (h2 * h2));
  const TDD p = TwoProduct(row.A1.Hi, h);
  const TDD y = FastTwoSum(row.A0.Hi, p.Hi);  // |A0| >= 1/128 > |A1 h|, or A0 = 0
  return FastTwoSum(y.Hi, (row.A0.Lo + y.Lo) + ((p.Lo + row.A1.Lo * h) + tail));
}

inline double ShortOrCareful(TDD Y, double (*Careful)(double), double X) {
  double value;
  return ShortDecides({Y, ArcShortBound * Magnitude(Y.Hi), 0}, value) ? value : Careful(X);
}

double AsinKernel(double X) {
  const double a = Magnitude(X);
  // NaN, |x| >= 1 and the tiny arguments; quiet comparisons (no flag for a NaN).
  if (!(__builtin_isless(a, 1.0) && __builtin_isgreater(a, 0x1p-26))) return AsinCareful(X);
  // Up to sqrt(1/2) by the series; beyond, arcsin a = pi/2 - psi. Odd.
  const TDD y = a <= SqrtHalf ? AsinBelowSqrtHalf(a) : AngleOnCircle(a, true, 1);
  return ShortOrCareful(WithSignOf(X, y), &AsinCareful, X);
}

double AcosKernel(double X) {
  const double a = Magnitude(X);
  if (!__builtin_isless(a, 1.0)) return AcosCareful(X);  // NaN too, quietly
  // arccos a = pi/2 - psi (a <= w) or psi; arccos -a = pi/2 + psi or pi - psi.
  // Up to sqrt(1/2), pi/2 -+ arcsin a by the series; beyond, psi or pi - psi.
  const bool negative = X < 0;
  if (a <= SqrtHalf) return ShortOrCareful(Offset(HalfPi, negative ? 1 : -1, AsinBelowSqrtHalf(a)), &AcosCareful, X);
  return ShortOrCareful(AngleOnCircle(a, true, negative ? 3 : 0), &AcosCareful, X);
}

}  // namespace
}  // namespace kx

// arctan, arcsin and arccos: one table-driven arctan kernel in double-double with a
// proven error bound (about 2^-68 relative), the others through it.
//
// arctan v for 0 <= v <= 1: v is near b = i/128, arctan v = arctan b + arctan t with
// t = (v - b)/(1 + v b), |t| <= 1/256, and arctan t by its series to t^9. Beyond 1,
// arctan x = pi/2 - arctan(1/x). arcsin and arccos are angles of the point
// (sqrt(1 - x^2), x), taken through arctan of the smaller coordinate over the larger.
#pragma once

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
double AsinKernel(double X) {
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
double AcosKernel(double X) {
  if (X != X) return X;  // quietly: an ordered comparison would raise invalid
  const double a = Magnitude(X);
  if (a > 1) return Undefined();
  const TAngleOfPoint z = AtanOfRatio(a, SqrtOneMinusSquare(a));
  const bool negative = X < 0;
  const TDD base = z.AOverW ? HalfPi : (negative ? PiDD : TDD{0, 0});
  const double sign = z.AOverW == negative ? 1 : -1;
  return Decided(Offset(base, sign, z.Atan), ArcBound, TElementary::Acos, X);
}

}  // namespace
}  // namespace kx

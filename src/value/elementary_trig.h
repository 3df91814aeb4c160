// sin, cos and tan: argument reduction to |r| <= pi/4 and table-driven kernels in
// double-double with a proven error bound (about 2^-68 relative).
//
// Reduction: below 2^20 by Cody and Waite with pi/2 in three parts (k times the first two
// is exact); the rare reduced angles below 2^-30, where that loses digits to
// cancellation, and every larger argument by Payne and Hanek from the bits of 2/pi.
// Kernel: r = i/128 + t with |t| <= 1/256; sin r and cos r from the table's sin and cos
// of i/128 and the Taylor series of sin t and cos t - 1.
#pragma once

#include <cstdint>

#include "value/double_double.h"
#include "value/elementary_constants.h"
#include "value/elementary_rounding.h"
#include "value/elementary_tables.h"

namespace kx {
namespace {

// The error of sin and cos is dominated by S*(cos t - 1) and the last sums of the low
// parts, about 2^-69.5 of the table value, at most doubled by the cancellation for i = 1:
// below 2^-67.4 (the largest seen on a million arguments: 2^-67.7). tan: the series tail
// of tan t, 3 roundings of at most t^2/3 of it, and the quotient: below 2^-68.5 (seen:
// 2^-69.4). (SinCosBound, 2^-66, is in elementary_constants.h.)
constexpr double TanBound = 0x1p-67;

struct TReduced {
  TDD R;         // x - Quadrant*pi/2, |R| <= pi/4 (a little beyond where k was rounded)
  int Quadrant;  // k mod 4
};

// Payne-Hanek: x*2/pi mod 4 from the product of x's significand with the four words of
// 2/pi that reach the units place; the words before add multiples of 4 only.
TReduced ReduceLarge(double X) {
  using TWide = unsigned __int128;
  const uint64_t bits = BitsOf(X);
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1075;  // |x| = m 2^e
  const int j0 = e >= 2 ? (e - 2) / 64 : 0;
  uint64_t p[6];  // m * words j0 … j0+3, least significant first; p[5] stays 0
  TWide acc = 0;
  for (int i = 0; i < 4; ++i) {
    acc += static_cast<TWide>(m) * TwoOverPiBits[j0 + 3 - i];
    p[i] = static_cast<uint64_t>(acc);
    acc >>= 64;
  }
  p[4] = static_cast<uint64_t>(acc);
  p[5] = 0;
  // Bit q of p is the units bit of x*2/pi; take 2 integer and 190 fraction bits.
  const int q = 64 * (j0 + 4) - e;
  const int shift = q - 190;
  const int word = shift / 64;
  const int bit = shift % 64;
  uint64_t w[3];
  for (int i = 0; i < 3; ++i)
    w[i] = bit == 0 ? p[word + i] : (p[word + i] >> bit) | (p[word + i + 1] << (64 - bit));
  int quadrant = static_cast<int>(w[2] >> 62);
  // The fraction's first 128 bits; a fraction of a half or more rounds k up and leaves
  // a negative remainder.
  const TWide top = (static_cast<TWide>((w[2] << 2) | (w[1] >> 62)) << 64) | ((w[1] << 2) | (w[0] >> 62));
  const uint64_t rest = w[0] << 2;  // the next 62 bits, below the 128
  const bool roundsUp = static_cast<__int128>(top) < 0;
  if (roundsUp) ++quadrant;
  // |fraction| times 2^128 as a double-double; it is at least about 2^66 for doubles.
  const TWide mag = roundsUp ? TWide{0} - top : top;
  const double mh = static_cast<double>(mag);
  const double below = static_cast<double>(static_cast<__int128>(mag - static_cast<TWide>(mh)));
  const double ml = below + (roundsUp ? -0x1p-64 : 0x1p-64) * static_cast<double>(rest);
  TDD fraction = FastTwoSum(mh * 0x1p-128, ml * 0x1p-128);
  if (roundsUp) fraction = Negated(fraction);
  TDD r = Multiply(fraction, HalfPi);
  if (X < 0) {
    r = Negated(r);
    quadrant = -quadrant;
  }
  return {r, quadrant & 3};
}

// Cody-Waite for |x| < 2^20; false where the reduction of ReduceLarge must serve. The
// kernels below take the two ways apart (the large one in a function of its own), so
// the reduced angle of the common way stays in registers.
inline bool ReduceSmall(double X, TReduced& Out) {
  if (!(Magnitude(X) < 0x1p20)) return false;
  const double kd = NearestWhole(X * TwoOverPi);
  const double a = X - kd * HalfPi1;  // exact: k*HalfPi1 is, and Sterbenz
  const TDD s = TwoSum(a, -(kd * HalfPi2));
  const TDD c = TwoProduct(kd, HalfPi3);
  const TDD u = TwoSum(s.Hi, -c.Hi);
  const TDD r = FastTwoSum(u.Hi, (s.Lo + u.Lo) - c.Lo);
  if (!(kd == 0 || Magnitude(r.Hi) > 0x1p-30)) return false;
  Out = {r, static_cast<int>(static_cast<int64_t>(kd) & 3)};
  return true;
}

// sin r and cos r for the reduced angle, from r = i/128 + t.
struct TSinCos {
  TDD Sin;
  TDD Cos;
};
template <bool WantSin, bool WantCos>
inline TSinCos SinCosOfReduced(TDD R) {
  const bool negative = R.Hi < 0;
  const double ah = negative ? -R.Hi : R.Hi;
  const double al = negative ? -R.Lo : R.Lo;
  const int i = static_cast<int>(ah * 128 + 0.5);
  const double th = ah - i * 0x1p-7;  // exact (Sterbenz)
  const double t2 = th * th;
  // cos t - 1 (with the first-order effect of al) and sin t - th.
  const double cm1 = t2 * (-0.5 + t2 * (0x1.5555555555555p-5 + t2 * -0x1.6c16c16c16c17p-10)) - th * al;
  const double st = al + th * t2 * (-0x1.5555555555555p-3 + t2 * (0x1.1111111111111p-7 + t2 * -0x1.a01a01a01a01ap-13));
  const TSinCosRow& row = SinCosTable[i];
  TSinCos out{};
  if (WantSin) {
    const TDD p = TwoProduct(row.Cos.Hi, th);
    const TDD y = FastTwoSum(row.Sin.Hi, p.Hi);
    const double lo = (((row.Cos.Lo * th + row.Sin.Lo) + (y.Lo + p.Lo)) + row.Cos.Hi * st) + row.Sin.Hi * cm1;
    out.Sin = FastTwoSum(y.Hi, lo);
    if (negative) out.Sin = Negated(out.Sin);
  }
  if (WantCos) {
    const TDD p = TwoProduct(row.Sin.Hi, th);
    const TDD y = FastTwoSum(row.Cos.Hi, -p.Hi);
    const double lo = (((row.Cos.Lo - row.Sin.Lo * th) + (y.Lo - p.Lo)) - row.Sin.Hi * st) + row.Cos.Hi * cm1;
    out.Cos = FastTwoSum(y.Hi, lo);
  }
  return out;
}

// sin(x + Shift*pi/2): Shift 0 gives the sine, 1 the cosine.
inline double ShiftedSinOfReduced(const TReduced& reduced, double X, int Shift, TElementary Function) {
  const int quadrant = reduced.Quadrant + Shift;
  TDD y = quadrant & 1 ? SinCosOfReduced<false, true>(reduced.R).Cos
                       : SinCosOfReduced<true, false>(reduced.R).Sin;
  if (quadrant & 2) y = Negated(y);
  return Decided(y, SinCosBound, Function, X);
}
__attribute__((noinline)) double ShiftedSinOfLarge(double X, int Shift, TElementary Function) {
  return ShiftedSinOfReduced(ReduceLarge(X), X, Shift, Function);
}
inline double ShiftedSin(double X, int Shift, TElementary Function) {
  TReduced reduced;
  if (!ReduceSmall(X, reduced)) return ShiftedSinOfLarge(X, Shift, Function);
  return ShiftedSinOfReduced(reduced, X, Shift, Function);
}

double SinKernel(double X) {
  if (X != X) return X;  // quietly: an ordered comparison would raise invalid
  const double a = Magnitude(X);
  if (a <= 0x1p-26) return X;  // sin x is within a quarter unit of x
  if (a == Infinity) return Undefined();
  return ShiftedSin(X, 0, TElementary::Sin);
}

double CosKernel(double X) {
  if (X != X) return X;  // quietly: an ordered comparison would raise invalid
  const double a = Magnitude(X);
  if (a <= 0x1p-27) return 1;  // cos x is within a quarter unit of 1
  if (a == Infinity) return Undefined();
  return ShiftedSin(X, 1, TElementary::Cos);
}

// tan |r| = (T + u) / (1 - T u) with T = tan(i/128) from the table and u = tan t by its
// series to t^9; for an odd quadrant the quotient turns over: -cot r.
inline double TanOfReduced(const TReduced& reduced, double X) {
  const bool negative = reduced.R.Hi < 0;
  const double ah = negative ? -reduced.R.Hi : reduced.R.Hi;
  const double al = negative ? -reduced.R.Lo : reduced.R.Lo;
  const int i = static_cast<int>(ah * 128 + 0.5);
  const double th = ah - i * 0x1p-7;  // exact (Sterbenz)
  const double t2 = th * th;
  // u = th + ul: the low part of t (with its first-order effect) and the series' tail.
  const double ul =
      al * (1 + t2) + th * t2 * (0x1.5555555555555p-2 + t2 * (0x1.1111111111111p-3 +
                                 t2 * (0x1.ba1ba1ba1ba1cp-5 + t2 * 0x1.664f4882c10fap-6)));
  const TConstantPair& tan = TanTable[i];
  const TDD n0 = FastTwoSum(tan.Hi, th);
  const TDD n = FastTwoSum(n0.Hi, n0.Lo + (tan.Lo + ul));
  const TDD p = TwoProduct(tan.Hi, th);
  const TDD d0 = FastTwoSum(1, -p.Hi);
  const TDD d = FastTwoSum(d0.Hi, d0.Lo - (p.Lo + (tan.Hi * ul + tan.Lo * th)));
  const bool odd = reduced.Quadrant & 1;
  const TDD y = Divide(odd ? d : n, odd ? n : d);
  const double sign = odd != negative ? -1 : 1;
  return Decided({sign * y.Hi, sign * y.Lo}, TanBound, TElementary::Tan, X);
}
__attribute__((noinline)) double TanOfLarge(double X) { return TanOfReduced(ReduceLarge(X), X); }

double TanKernel(double X) {
  if (X != X) return X;  // quietly: an ordered comparison would raise invalid
  const double a = Magnitude(X);
  if (a <= 0x1p-27) return X;  // tan x is within a quarter unit of x
  if (a == Infinity) return Undefined();
  TReduced reduced;
  if (!ReduceSmall(X, reduced)) return TanOfLarge(X);
  return TanOfReduced(reduced, X);
}

}  // namespace
}  // namespace kx

// e^x and ln x: table-driven kernels with a proven error bound, in two steps. A short
// evaluation (the large terms carried exactly, the small ones in plain double, accurate
// to about 2^-63) decides all but about one argument in a thousand; those go on to the
// same reductions in full double-double (below).
//
// e^x = 2^(k/256) * e^r with k = x*256/ln 2 rounded and |r| <= ln 2/512; e^r by its
// Taylor series to r^6. ln x = e ln 2 - ln c + ln(1 + z) with x = 2^e m,
// m in [sqrt(1/2), sqrt(2)), c the table's reciprocal of m and |z| = |m c - 1| <= 2^-8.5;
// ln(1 + z) by its series to z^9. Both are accurate to about 2^-70 relative.
#pragma once

#include <cstdint>

#include "value/double_double.h"
#include "value/elementary_constants.h"
#include "value/elementary_rounding.h"
#include "value/elementary_tables.h"

namespace kx {
namespace {


// e^x: the rounding of the series part (at most 2^-19 of the result) and the last sum,
// below 2^-70.5. ln x: the series tail and the sums, below 2^-69 relative to a result of
// at least 2^-9 (x near 1 is computed all relative); the largest seen: 2^-70.0.
constexpr double ExpBound = 0x1p-67;
constexpr double LogBound = 0x1p-67;

// Largest x with e^x below the double range; below ExpSubnormal the result is subnormal
// (rounded twice by a scaled kernel: the exact path takes it); below ExpZero it is 0.
constexpr double ExpOverflow = 0x1.62e42fefa39efp+9;  // 709.78
constexpr double ExpSubnormal = -708.39;
constexpr double ExpZero = -745.2;

double ExpCareful(double X) {
  if (X != X) return X;  // quietly: an ordered comparison would raise invalid
  if (!(X >= ExpSubnormal && X <= ExpOverflow)) {
    if (X > ExpOverflow) return X == Infinity ? X : Overflowed();
    if (X < ExpZero) return 0;
    return SlowNearest(TElementary::Exp, X);
  }
  const double kd = NearestWhole(X * InverseLn2By256);
  const int k = static_cast<int>(kd);
  // r = x - k ln2/256: the first difference is exact (Sterbenz), the second carried.
  const double r0 = X - kd * Ln2By256High;
  const TDD p = TwoProduct(kd, Ln2By256Low);
  const TDD r = TwoSum(r0, -p.Hi);
  const double rh = r.Hi;
  const double rl = r.Lo - p.Lo;
  // e^r - 1 - r, to r^6; the r*rl term is the first-order effect of the low part.
  const double q =
      rh * rh * (0.5 + rh * (0x1.5555555555555p-3 +
                             rh * (0x1.5555555555555p-5 +
                                   rh * (0x1.1111111111111p-7 + rh * 0x1.6c16c16c16c17p-10)))) +
      rh * rl;
  const int j = k & 255;
  const int m = (k - j) / 256;
  const TConstantPair& t = ExpTable[j];
  const TDD tr = TwoProduct(t.Hi, rh);
  const TDD y = FastTwoSum(t.Hi, tr.Hi);
  const double lo = (((tr.Lo + y.Lo) + t.Hi * rl + t.Lo * rh) + t.Lo) + t.Hi * q;
  // The test of Decided, before the scaling (exact: the result is normal, and the
  // exponent field takes m without a carry into the sign).
  const TDD v = FastTwoSum(y.Hi, lo);
  const double e = ExpBound * v.Hi;
  const double value = v.Hi + (v.Lo + e);
  if (value != v.Hi + (v.Lo - e)) return SlowNearest(TElementary::Exp, X);
  return DoubleOfBits(BitsOf(value) + (static_cast<uint64_t>(m) << 52));  // times 2^m
}

// ln x for finite positive normal or subnormal x, as double-double.
TDD LogParts(double X) {
  int e = 0;
  if (X < 0x1p-1022) {
    X *= 0x1p54;
    e = -54;
  }
  // Without a branch (the choice is random in a sweep): counting the exponent from the
  // bits of sqrt(1/2) makes the borrow out of the significand pick m or m/2.
  const uint64_t bits = BitsOf(X);
  const int64_t shift = static_cast<int64_t>(bits - SqrtHalfBits) >> 52;
  e += static_cast<int>(shift);
  const double m = DoubleOfBits(bits - (static_cast<uint64_t>(shift) << 52));
  const TLogRow& row = LogTable[static_cast<int>(m * 256 + 0.5) - LogTableFirst];
  // z = m c - 1 exactly: the product as two doubles, the first less 1 exact (Sterbenz).
  const TDD mc = TwoProduct(m, row.C);
  const TDD z = TwoSum(mc.Hi - 1, mc.Lo);
  const double zh = z.Hi;
  const TDD z2 = TwoProduct(zh, zh);
  // ln(1 + z) = z - z^2/2 + z^3 (1/3 - z/4 + ... + z^6/9).
  // The series by Estrin's scheme: a shorter chain of dependent operations than Horner's.
  const double zz = z2.Hi;
  const double tail =
      zh * zz *
      ((0x1.5555555555555p-2 - 0.25 * zh) + zz * (0.2 - 0x1.5555555555555p-3 * zh) +
       zz * zz * ((0x1.2492492492492p-3 - 0.125 * zh) + zz * 0x1.c71c71c71c71cp-4));
  const TDD u = FastTwoSum(zh, -0.5 * z2.Hi);
  const double uLow = u.Lo + ((z.Lo - 0.5 * z2.Lo) - zh * z.Lo) + tail;
  const double ed = e;
  const TDD a = TwoSum(ed * Ln2High, row.MinusLogC.Hi);
  const TDD b = TwoSum(a.Hi, u.Hi);
  const double lo = ((a.Lo + b.Lo) + (row.MinusLogC.Lo + ed * Ln2Low)) + uLow;
  return FastTwoSum(b.Hi, lo);
}

double LogCareful(double X) {
  if (X != X) return X;  // quietly: an ordered comparison would raise invalid
  if (!(X > 0 && X < Infinity)) {
    if (X == 0) return DividedByZero();
    return X > 0 ? X : Undefined();
  }
  return Decided(LogParts(X), LogBound, TElementary::Log, X);
}

// The short evaluations. Their error is bounded from above, never estimated: where the
// rounding test cannot tell, the careful kernel decides.
//
// e^x for |x| < 708 (a normal result): r = x - k ln2/256 with |r| <= ln2/512 as rh + rl,
// rl the second product's rounding error (rh's own rounding, 2^-62.5 of the result at
// most, is left in the bound); e^r - 1 - r to r^5 (the rest is below 2^-66.7); and
// 2^(j/256) e^r with the product of the table's first part and rh carried exactly. The
// series' rounding (2^-52 of at most 2^-20) and the sums of the low part add below 2^-70:
// the error is below 2^-62.4 of the result (ExpShortBound).
inline TShort ExpShort(double X) {
  constexpr double Shifter = 0x1.8p52;
  const double shifted = X * InverseLn2By256 + Shifter;
  const double kd = shifted - Shifter;
  const int64_t k = static_cast<int64_t>(BitsOf(shifted) - BitsOf(Shifter));  // kd, whole
  const double r0 = X - kd * Ln2By256High;  // exact
  const double kl = kd * Ln2By256Low;
  const double rh = r0 - kl;
  const double rl = Remainder(kl, kd, Ln2By256Low);  // kl - kd ln2/256's low part, exact
  const double r2 = rh * rh;
  const double q = r2 * ((0.5 + rh * 0x1.5555555555555p-3) +
                         r2 * (0x1.5555555555555p-5 + rh * 0x1.1111111111111p-7));
  const TConstantPair& t = ExpTable[k & 255];
  const TDD tr = TwoProduct(t.Hi, rh);
  const TDD y = FastTwoSum(t.Hi, tr.Hi);
  const double lo = (y.Lo + tr.Lo) + (t.Lo + (t.Lo * rh + t.Hi * (q + rl)));
  return {{y.Hi, lo}, ExpShortBound * y.Hi, k >> 8};
}

double ExpKernel(double X) {
  // Every special argument (NaN, infinities, overflow, a subnormal result) fails one
  // comparison of the magnitude's bits: no ordered comparison of a NaN, no flag.
  if ((BitsOf(X) & ~(uint64_t{1} << 63)) >= ExpShortLimitBits) return ExpCareful(X);
  const TShort y = ExpShort(X);
  double value;
  if (!ShortDecides(y, value)) return ExpCareful(X);
  // Times 2^Scale, exact: the result is normal.
  return DoubleOfBits(BitsOf(value) + (static_cast<uint64_t>(y.Scale) << 52));
}

// ln x for a positive normal x: x = 2^e m with m in [sqrt(1/2), sqrt(2)), c the table's
// reciprocal of m; m c = p + pl exactly and z = p - 1 is exact (Sterbenz), |z| <= 2^-8.5.
// ln x = (e ln2 - ln c) + z + [pl (1 - z) + ln(1 + z) - z], where the first part (the
// table's split of -ln c makes it exact) plus z is carried exactly and ln(1 + z) - z goes
// to z^8 (the rest is below 2^-71 of the result). The error of the bracket is below
// 2^-51.5 z^2 (the roundings of z^2, of the series and of the sums, and pl z^2), and the
// rest below 2^-69 of the result: the test allows 2^-50 z^2 + 2^-64 |result|.
inline TShort LogShort(uint64_t Bits) {
  const int64_t shift = static_cast<int64_t>(Bits - SqrtHalfBits) >> 52;
  const double m = DoubleOfBits(Bits - (static_cast<uint64_t>(shift) << 52));
  const TLogRow& row = LogTable[static_cast<int>(m * 256 + 0.5) - LogTableFirst];
  const TDD p = TwoProduct(m, row.C);
  const double z = p.Hi - 1;  // exact
  const double ed = static_cast<double>(shift);
  const double w = ed * Ln2High + row.MinusLogC.Hi;  // exact
  const TDD h = FastTwoSum(w, z);  // |w| >= |z| or w = 0
  const double z2 = z * z;
  const double series =
      z2 * (-0.5 + z * ((0x1.5555555555555p-2 - 0.25 * z) + z2 * (0.2 - 0x1.5555555555555p-3 * z) +
                        z2 * z2 * (0x1.2492492492492p-3 - 0.125 * z)));
  const double lo = (h.Lo + (ed * Ln2Low + row.MinusLogC.Lo)) + (p.Lo * (1 - z) + series);
  return {{h.Hi, lo}, 0x1p-50 * z2 + 0x1p-64 * Magnitude(h.Hi), 0};
}

double LogKernel(double X) {
  const uint64_t bits = BitsOf(X);
  // Zero, subnormals, negative numbers, infinity and NaN, all in one unsigned comparison.
  if (bits - 0x0010000000000000 >= 0x7fe0000000000000) return LogCareful(X);
  double value;
  return ShortDecides(LogShort(bits), value) ? value : LogCareful(X);
}

double LogOfBaseKernel(double X, double Base) {
  if (X != X || Base != Base) return X + Base;
  if (!(X > 0 && X < Infinity && Base > 0 && Base < Infinity && Base != 1))
    return LogKernel(X) / LogKernel(Base);  // the flags of the special cases
  const TDD q = Divide(LogParts(X), LogParts(Base));
  return q.Hi + q.Lo;
}

}  // namespace
}  // namespace kx

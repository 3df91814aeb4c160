// The elementary functions over a column, four arguments at a time in AVX2 registers with
// fused multiply-add (this file is built with -mavx2 -mfma and runs only where the
// processor has both). Each lane follows the scalar kernel's first step (the short
// evaluation of e^x and ln x, the table kernel of sin and cos after the reduction below
// 2^20) with the same error bound, written out operation by operation so no compiler
// regroups it; a lane whose rounding test cannot decide, or whose argument is special
// (NaN, infinite, out of range, tiny), is computed again by the scalar function. Every
// decided lane is the correctly rounded result, so it equals the scalar one, and a
// special argument is replaced by a harmless one before the vector arithmetic, so the
// lanes raise no flag the scalar function would not.
#include "value/elementary_column.h"

#include <immintrin.h>

#include <cstdint>

#include "value/elementary_constants.h"
#include "value/elementary_tables.h"

namespace kx {
namespace {

using TVector = __m256d;
using TLanes = __m256i;

inline TVector Splat(double X) { return _mm256_set1_pd(X); }
inline TLanes SplatBits(uint64_t X) { return _mm256_set1_epi64x(static_cast<long long>(X)); }
inline TVector AsDouble(TLanes X) { return _mm256_castsi256_pd(X); }
inline TLanes AsBits(TVector X) { return _mm256_castpd_si256(X); }
inline TVector Add(TVector A, TVector B) { return _mm256_add_pd(A, B); }
inline TVector Sub(TVector A, TVector B) { return _mm256_sub_pd(A, B); }
inline TVector Mul(TVector A, TVector B) { return _mm256_mul_pd(A, B); }
inline TVector Fma(TVector A, TVector B, TVector C) { return _mm256_fmadd_pd(A, B, C); }
inline TVector Abs(TVector X) { return _mm256_andnot_pd(Splat(-0.0), X); }
inline TVector Negate(TVector X) { return _mm256_xor_pd(X, Splat(-0.0)); }

struct TWide {  // a double-double in each lane
  TVector Hi;
  TVector Lo;
};
inline TWide TwoProduct(TVector A, TVector B) {
  const TVector p = Mul(A, B);
  return {p, _mm256_fmsub_pd(A, B, p)};
}
inline TWide FastTwoSum(TVector A, TVector B) {  // |A| >= |B| or A = 0
  const TVector s = Add(A, B);
  return {s, Sub(B, Sub(s, A))};
}
inline TWide TwoSum(TVector A, TVector B) {
  const TVector s = Add(A, B);
  const TVector b = Sub(s, A);
  return {s, Add(Sub(A, Sub(s, b)), Sub(B, b))};
}

// Lanes with the rounding test passed: Hi + (Lo + E) equals Hi + (Lo - E); the double is
// the first sum.
inline TVector Decide(TWide Y, TVector E, TVector& Decided) {
  const TVector up = Add(Y.Hi, Add(Y.Lo, E));
  Decided = _mm256_and_pd(Decided, _mm256_cmp_pd(up, Add(Y.Hi, Sub(Y.Lo, E)), _CMP_EQ_OQ));
  return up;
}

// Table entries by lane: the doubles at Base + 8 Index (Index in doubles).
// (The masked form: the plain one starts from an undefined register GCC warns about.)
inline TVector Gather(const double* Base, __m128i Index) {
  return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), Base, Index, AsDouble(SplatBits(~uint64_t{0})), 8);
}
inline TVector Gather(const double* Base, TLanes Index) {
  return _mm256_mask_i64gather_pd(_mm256_setzero_pd(), Base, Index, AsDouble(SplatBits(~uint64_t{0})), 8);
}

// e^x for |x| < 708, as ExpShort.
inline TVector ExpLanes(TVector X, TVector& Decided) {
  const TLanes magnitude = AsBits(Abs(X));
  const TLanes special = _mm256_cmpgt_epi64(magnitude, SplatBits(ExpShortLimitBits - 1));
  Decided = _mm256_andnot_pd(AsDouble(special), Decided);
  const TVector x = _mm256_blendv_pd(X, Splat(0), AsDouble(special));
  const TVector shifter = Splat(0x1.8p52);
  const TVector shifted = Fma(x, Splat(InverseLn2By256), shifter);
  const TVector kd = Sub(shifted, shifter);
  const TLanes k = _mm256_sub_epi64(AsBits(shifted), AsBits(shifter));
  const TVector r0 = _mm256_fnmadd_pd(kd, Splat(Ln2By256High), x);  // exact
  const TVector kl = Mul(kd, Splat(Ln2By256Low));
  const TVector rh = Sub(r0, kl);
  const TVector rl = _mm256_fnmadd_pd(kd, Splat(Ln2By256Low), kl);  // exact
  const TVector r2 = Mul(rh, rh);
  const TVector q = Mul(r2, Fma(r2, Fma(rh, Splat(0x1.1111111111111p-7), Splat(0x1.5555555555555p-5)),
                                Fma(rh, Splat(0x1.5555555555555p-3), Splat(0.5))));
  const TLanes j = _mm256_and_si256(k, SplatBits(255));
  const double* table = &ExpTable[0].Hi;
  const TLanes row = _mm256_slli_epi64(j, 1);
  const TVector th = Gather(table, row);
  const TVector tl = Gather(table + 1, row);
  const TWide tr = TwoProduct(th, rh);
  const TWide y = FastTwoSum(th, tr.Hi);
  const TVector lo = Add(Add(y.Lo, tr.Lo), Add(tl, Fma(tl, rh, Mul(th, Add(q, rl)))));
  const TVector value = Decide({y.Hi, lo}, Mul(Splat(ExpShortBound), y.Hi), Decided);
  // Times 2^((k - j)/256): k - j is a multiple of 256, shifted into the exponent field.
  return AsDouble(_mm256_add_epi64(AsBits(value), _mm256_slli_epi64(_mm256_sub_epi64(k, j), 44)));
}

// ln x for a positive normal x, as LogShort.
inline TVector LogLanes(TVector X, TVector& Decided) {
  const TLanes bits = AsBits(X);
  // Normal and positive: 0 <= bits - 2^52 < 0x7fe0000000000000 as signed numbers.
  const TLanes u = _mm256_sub_epi64(bits, SplatBits(0x0010000000000000));
  const TLanes normal = _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), u),
                                            _mm256_cmpgt_epi64(SplatBits(0x7fe0000000000000), u));
  Decided = _mm256_and_pd(AsDouble(normal), Decided);
  const TLanes b = _mm256_blendv_epi8(SplatBits(0x3ff0000000000000), bits, normal);
  // shift = (b - sqrt(1/2)'s bits) >> 52, arithmetic, by a logical shift of the value
  // moved up by 2^63.
  const TLanes offset = _mm256_sub_epi64(b, SplatBits(SqrtHalfBits));
  const TLanes biased = _mm256_srli_epi64(_mm256_xor_si256(offset, SplatBits(uint64_t{1} << 63)), 52);
  const TLanes shift = _mm256_sub_epi64(biased, SplatBits(2048));
  const TVector m = AsDouble(_mm256_sub_epi64(b, _mm256_slli_epi64(shift, 52)));
  const TVector shifter = Splat(0x1.8p52);
  const TVector ed = Sub(AsDouble(_mm256_add_epi64(shift, AsBits(shifter))), shifter);
  // j = 256 m rounded; the table's c is the double nearest 256/j, which is what the
  // division gives (one division of four lanes costs less than a gather).
  const TVector j = _mm256_round_pd(Fma(m, Splat(256), Splat(0.5)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m128i index = _mm_sub_epi32(_mm256_cvttpd_epi32(j), _mm_set1_epi32(LogTableFirst));
  const __m128i row = _mm_add_epi32(index, _mm_add_epi32(index, index));  // 3 doubles a row
  const double* table = &LogTable[0].C;
  const TVector c = _mm256_div_pd(Splat(256), j);
  const TVector logHi = Gather(table + 1, row);
  const TVector logLo = Gather(table + 2, row);
  const TWide p = TwoProduct(m, c);
  const TVector one = Splat(1);
  const TVector z = Sub(p.Hi, one);  // exact
  const TVector w = Fma(ed, Splat(Ln2High), logHi);  // exact
  const TWide h = FastTwoSum(w, z);
  const TVector z2 = Mul(z, z);
  const TVector inner = Add(Add(_mm256_fnmadd_pd(Splat(0.25), z, Splat(0x1.5555555555555p-2)),
                                Mul(z2, _mm256_fnmadd_pd(Splat(0x1.5555555555555p-3), z, Splat(0.2)))),
                            Mul(Mul(z2, z2), _mm256_fnmadd_pd(Splat(0.125), z, Splat(0x1.2492492492492p-3))));
  const TVector series = Mul(z2, Fma(z, inner, Splat(-0.5)));
  const TVector lo = Add(Add(h.Lo, Fma(ed, Splat(Ln2Low), logLo)), Fma(p.Lo, Sub(one, z), series));
  const TVector e = Fma(Splat(0x1p-50), z2, Mul(Splat(0x1p-64), Abs(h.Hi)));
  return Decide({h.Hi, lo}, e, Decided);
}

// sin(x + Shift pi/2) for 2^-26 < |x| < 2^20 (Shift 0: sine, 1: cosine), as ShiftedSin
// with the Cody-Waite reduction; a reduced angle below 2^-30 goes to the scalar kernel.
inline TVector SinLanes(TVector X, int Shift, TVector& Decided) {
  const TVector magnitude = Abs(X);
  const TVector inRange = _mm256_and_pd(_mm256_cmp_pd(magnitude, Splat(0x1p20), _CMP_LT_OQ),
                                        _mm256_cmp_pd(magnitude, Splat(0x1p-26), _CMP_GT_OQ));
  Decided = _mm256_and_pd(inRange, Decided);
  const TVector x = _mm256_blendv_pd(Splat(1), X, inRange);
  const TVector shifter = Splat(0x1.8p52);
  const TVector shifted = Add(Mul(x, Splat(TwoOverPi)), shifter);
  const TVector kd = Sub(shifted, shifter);
  const TLanes quadrant = _mm256_add_epi64(_mm256_sub_epi64(AsBits(shifted), AsBits(shifter)),
                                           SplatBits(static_cast<uint64_t>(Shift)));
  const TVector a = _mm256_fnmadd_pd(kd, Splat(HalfPi1), x);  // exact
  const TWide s = TwoSum(a, Negate(Mul(kd, Splat(HalfPi2))));
  const TWide c = TwoProduct(kd, Splat(HalfPi3));
  const TWide u = TwoSum(s.Hi, Negate(c.Hi));
  const TWide r = FastTwoSum(u.Hi, Sub(Add(s.Lo, u.Lo), c.Lo));
  // Where k is not 0 and the reduced angle is tiny, the scalar kernel reduces again.
  const TVector tiny = _mm256_and_pd(_mm256_cmp_pd(Abs(r.Hi), Splat(0x1p-30), _CMP_LE_OQ),
                                     _mm256_cmp_pd(kd, Splat(0), _CMP_NEQ_OQ));
  Decided = _mm256_andnot_pd(tiny, Decided);
  // |r| = i/128 + t.
  const TVector sign = _mm256_and_pd(r.Hi, Splat(-0.0));
  const TVector ah = _mm256_xor_pd(r.Hi, sign);
  const TVector al = _mm256_xor_pd(r.Lo, sign);
  const __m128i i = _mm256_cvttpd_epi32(Fma(ah, Splat(128), Splat(0.5)));
  const TVector th = _mm256_fnmadd_pd(_mm256_cvtepi32_pd(i), Splat(0x1p-7), ah);  // exact
  const TVector t2 = Mul(th, th);
  const TVector cm1 = _mm256_fnmadd_pd(
      th, al, Mul(t2, Fma(t2, Fma(t2, Splat(-0x1.6c16c16c16c17p-10), Splat(0x1.5555555555555p-5)), Splat(-0.5))));
  const TVector st = Fma(Mul(th, t2),
                         Fma(t2, Fma(t2, Splat(-0x1.a01a01a01a01ap-13), Splat(0x1.1111111111111p-7)),
                             Splat(-0x1.5555555555555p-3)),
                         al);
  // An odd quadrant takes the cosine's formula: A = cos, B = -sin in place of A = sin,
  // B = cos; then sin(a + t) or cos(a + t) = A + B t + A (cos t - 1) + B (sin t - t).
  const TVector odd = _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_and_si256(quadrant, SplatBits(1)), SplatBits(1)));
  const __m128i row = _mm_slli_epi32(i, 2);  // 4 doubles a row
  const double* table = &SinCosTable[0].Sin.Hi;
  const TVector sinHi = Gather(table, row), sinLo = Gather(table + 1, row);
  const TVector cosHi = Gather(table + 2, row), cosLo = Gather(table + 3, row);
  const TVector aHi = _mm256_blendv_pd(sinHi, cosHi, odd), aLo = _mm256_blendv_pd(sinLo, cosLo, odd);
  const TVector bHi = _mm256_blendv_pd(cosHi, Negate(sinHi), odd);
  const TVector bLo = _mm256_blendv_pd(cosLo, Negate(sinLo), odd);
  const TWide p = TwoProduct(bHi, th);
  const TWide y = FastTwoSum(aHi, p.Hi);
  const TVector lo = Add(Add(Add(Fma(bLo, th, aLo), Add(y.Lo, p.Lo)), Mul(bHi, st)), Mul(aHi, cm1));
  TWide v = FastTwoSum(y.Hi, lo);
  // The sine is odd in r, the cosine even; the quadrant's second bit turns the sign.
  const TVector flip = _mm256_xor_pd(_mm256_andnot_pd(odd, sign),
                                     AsDouble(_mm256_slli_epi64(_mm256_and_si256(quadrant, SplatBits(2)), 62)));
  v = {_mm256_xor_pd(v.Hi, flip), _mm256_xor_pd(v.Lo, flip)};
  return Decide(v, Mul(Splat(SinCosBound), v.Hi), Decided);
}

inline TVector SineLanes(TVector X, TVector& Decided) { return SinLanes(X, 0, Decided); }
inline TVector CosineLanes(TVector X, TVector& Decided) { return SinLanes(X, 1, Decided); }

// One function's loop: four lanes at a time, the undecided ones again by Scalar.
template <TVector (*Lanes)(TVector, TVector&)>
void Columns(double (*Scalar)(double), const double* X, double* Out, std::size_t Count) {
  std::size_t i = 0;
  for (; i + 4 <= Count; i += 4) {
    alignas(32) double x[4];
    const TVector v = _mm256_loadu_pd(X + i);
    _mm256_store_pd(x, v);  // the arguments, kept for the lanes redone (Out may be X)
    TVector decided = AsDouble(SplatBits(~uint64_t{0}));
    _mm256_storeu_pd(Out + i, Lanes(v, decided));
    const int undecided = ~_mm256_movemask_pd(decided) & 15;
    if (undecided != 0)
      for (int lane = 0; lane < 4; ++lane)
        if (undecided & (1 << lane)) Out[i + lane] = Scalar(x[lane]);
  }
  for (; i < Count; ++i) Out[i] = Scalar(X[i]);
}

}  // namespace

void WideColumn(TElementary Function, double (*Scalar)(double), const double* X, double* Out,
                std::size_t Count) {
  switch (Function) {
    case TElementary::Exp: return Columns<&ExpLanes>(Scalar, X, Out, Count);
    case TElementary::Log: return Columns<&LogLanes>(Scalar, X, Out, Count);
    case TElementary::Sin: return Columns<&SineLanes>(Scalar, X, Out, Count);
    default: return Columns<&CosineLanes>(Scalar, X, Out, Count);
  }
}

}  // namespace kx

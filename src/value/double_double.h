// Double-double arithmetic: a number carried as the unevaluated sum Hi + Lo of two
// doubles, about 106 bits, built from the error-free sum and product of two doubles.
//
// Only the elementary-function kernels include this, and they are compiled twice (with
// and without fused multiply-add): everything here has internal linkage so the two
// builds never share a definition.
#pragma once

namespace kx {
namespace {

struct TDD {
  double Hi;
  double Lo;
};

inline TDD Negated(TDD A) { return {-A.Hi, -A.Lo}; }

// A + B exactly, for any A and B.
inline TDD TwoSum(double A, double B) {
  const double s = A + B;
  const double b = s - A;
  return {s, (A - (s - b)) + (B - b)};
}

// A + B exactly when |A| >= |B| or A = 0: three operations instead of six.
inline TDD FastTwoSum(double A, double B) {
  const double s = A + B;
  return {s, B - (s - A)};
}

// A * B exactly (barring overflow and underflow).
inline TDD TwoProduct(double A, double B) {
#if defined(__FMA__) || defined(__ARM_FEATURE_FMA)
  double p = A * B;
  // The rounded product is opaque from here on: the compiler may not fuse A*B into a
  // later addition of p (it contracts a*b + c freely), which would make p.Hi and the
  // error below disagree.
  __asm__("" : "+x"(p));
  return {p, __builtin_fma(A, B, -p)};
#else
  // Dekker: split each factor into two halves of 26 bits whose products are exact.
  constexpr double Splitter = 134217729.0;  // 2^27 + 1
  const double ca = Splitter * A;
  const double ah = ca - (ca - A);
  const double al = A - ah;
  const double cb = Splitter * B;
  const double bh = cb - (cb - B);
  const double bl = B - bh;
  const double p = A * B;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
#endif
}

// N - Q*D, exact when Q is N/D or sqrt(N) (D = Q) rounded to nearest: the remainder of
// a correctly rounded quotient or root is itself a double.
inline double Remainder(double N, double Q, double D) {
#if defined(__FMA__) || defined(__ARM_FEATURE_FMA)
  return __builtin_fma(-Q, D, N);
#else
  const TDD p = TwoProduct(Q, D);
  return (N - p.Hi) - p.Lo;
#endif
}

// (A.Hi + A.Lo) * (B.Hi + B.Lo), relative error about 2^-102.
inline TDD Multiply(TDD A, TDD B) {
  const TDD p = TwoProduct(A.Hi, B.Hi);
  return FastTwoSum(p.Hi, p.Lo + (A.Hi * B.Lo + A.Lo * B.Hi));
}

// N / D for double-double N and D, relative error about 2^-100, with one division: the
// quotient's correction is the residual times the reciprocal. The residual N.Hi - q*D.Hi
// is carried exactly as far as its first rounding, which is below 2^-53 of it.
inline TDD Divide(TDD N, TDD D) {
  const double inverse = 1 / D.Hi;
  const double q = N.Hi * inverse;
  const TDD p = TwoProduct(q, D.Hi);
  const double r = ((N.Hi - p.Hi) - p.Lo) + (N.Lo - q * D.Lo);
  return FastTwoSum(q, r * inverse);
}

}  // namespace
}  // namespace kx

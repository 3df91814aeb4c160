// The reference for the elementary functions: MPFR's correctly rounded result at 53 bits
// in the double exponent range (subnormals rounded once, as a double would be).
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

#include "value/elementary.h"

namespace kx {

inline double OracleNearest(TElementary Function, double X) {
  using TMpfrFunction = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  static const TMpfrFunction Functions[] = {&mpfr_sin,  &mpfr_cos,  &mpfr_tan, &mpfr_atan,
                                            &mpfr_asin, &mpfr_acos, &mpfr_exp, &mpfr_log};
  mpfr_set_emin(-1073);
  mpfr_set_emax(1024);
  mpfr_t x, y;
  mpfr_inits2(53, x, y, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(x, X, MPFR_RNDN);
  const int inexact = Functions[static_cast<int>(Function)](y, x, MPFR_RNDN);
  mpfr_subnormalize(y, inexact, MPFR_RNDN);
  const double result = mpfr_get_d(y, MPFR_RNDN);
  mpfr_clears(x, y, static_cast<mpfr_ptr>(nullptr));
  return result;
}

// Same double, bit for bit (the sign of zero counts); any NaN matches any NaN.
inline bool SameDouble(double A, double B) {
  if (A != A) return B != B;
  uint64_t a, b;
  std::memcpy(&a, &A, sizeof a);
  std::memcpy(&b, &B, sizeof b);
  return a == b;
}

// Where random arguments are drawn from: uniform in [Lo, Hi), or with a magnitude
// uniform in its exponent between Lo and Hi and a random sign (Logarithmic).
struct TArgumentRange {
  const char* Name;
  double Lo;
  double Hi;
  bool Logarithmic;
  bool Signed;
};

class TArgumentSource {
 public:
  TArgumentSource(const TArgumentRange& From, uint64_t Seed) : Range(From), Random(Seed) {}
  double Next() {
    if (!Range.Logarithmic) return std::uniform_real_distribution<double>(Range.Lo, Range.Hi)(Random);
    const double exponent =
        std::uniform_real_distribution<double>(std::log2(Range.Lo), std::log2(Range.Hi))(Random);
    const double x = std::exp2(exponent);
    return Range.Signed && (Random() & 1) ? -x : x;
  }

 private:
  TArgumentRange Range;
  std::mt19937_64 Random;
};

}  // namespace kx

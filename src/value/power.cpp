// Power through the reduced-precision real format.
#include "value/power.h"

#include <cmath>

#include "value/status.h"

namespace kx {

namespace {

constexpr int SignificandBits = 40;
// Normalised as 1.f x 2^E, the format holds E from -128 to 126.
constexpr int MinExponent = -128;
constexpr int MaxExponent = 126;

}  // namespace

long double RoundReduced(long double X) {
  if (std::isnan(X)) throw EInvalidOp();
  if (std::isinf(X)) throw EOverflow();
  if (X == 0) return 0;
  int exponent = 0;
  const long double fraction = std::frexp(X, &exponent);  // |fraction| in [0.5, 1)
  // roundl rounds halfway cases away from zero, which is the format's rule.
  long double significand = std::round(std::ldexp(fraction, SignificandBits));
  if (std::fabs(significand) == std::ldexp(1.0L, SignificandBits)) {
    significand /= 2;
    ++exponent;
  }
  const int normalised = exponent - 1;
  if (normalised > MaxExponent) throw EOverflow();
  if (normalised < MinExponent) return 0;
  return std::ldexp(significand, exponent - SignificandBits);
}

double Power(double Base, double Exponent) {
  if (std::isnan(Base) || std::isnan(Exponent)) throw EInvalidOp();
  if (Exponent == 0) return 1;
  if (Base == 0) {
    // 0 ^ -y is 1 / 0: silently answering 0 would corrupt every result built on it.
    if (Exponent < 0) throw EZeroDivide();
    return 0;
  }
  const long double a = RoundReduced(std::fabs(static_cast<long double>(Base)));
  const long double b = RoundReduced(std::fabs(static_cast<long double>(Exponent)));
  long double r = 0;
  if (a != 0) r = RoundReduced(std::exp(b * std::log(a)));
  if (Base < 0) {
    // A whole exponent has a defined sign; any other keeps the sign of the base.
    const bool whole = std::floor(Exponent) == Exponent;
    if (!whole || std::fmod(std::fabs(Exponent), 2.0) == 1.0) r = -r;
  }
  if (Exponent < 0) {
    // a ^ b fell below the range and became 0, so the reciprocal divides by zero.
    if (r == 0) throw EZeroDivide();
    r = RoundReduced(1 / r);
  }
  return static_cast<double>(r);
}

}  // namespace kx

// What every elementary kernel shares: the rounding test that decides from an
// approximation and its error bound, and the special results that raise their flag.
// Internal linkage, like double_double.h: the kernels are compiled twice.
#pragma once

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "value/double_double.h"
#include "value/elementary.h"

namespace kx {
namespace {

constexpr double Infinity = __builtin_inf();
constexpr TDD HalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
constexpr TDD PiDD = {0x1.921fb54442d18p+1, 0x1.1a62633145c07p-53};

// The exact value lies within Bound*|Y| of Y.Hi + Y.Lo. If both ends of that interval
// round to the same double, so does the exact value (rounding is monotonic), and that
// double is the answer; otherwise the exact fallback decides. The bounds passed in are
// a few times the proven error, which also covers the rounding of Lo ± Bound*Hi.
inline double Decided(TDD Y, double Bound, TElementary Function, double X) {
  const double e = Bound * Y.Hi;
  const double up = Y.Hi + (Y.Lo + e);
  const double down = Y.Hi + (Y.Lo - e);
  if (up == down) return up;
  return SlowNearest(Function, X);
}

// A short evaluation: the value as Value.Hi + Value.Lo, the bound on its absolute error,
// and for e^x the power of two the value is still to be scaled by.
struct TShort {
  TDD Value;
  double Bound;
  int64_t Scale;
};

// The rounding test of Decided for a short evaluation: whether it decides, and the
// double in Out if it does.
inline bool ShortDecides(const TShort& Y, double& Out) {
  Out = Y.Value.Hi + (Y.Value.Lo + Y.Bound);
  return Out == Y.Value.Hi + (Y.Value.Lo - Y.Bound);
}

// Results that must raise a flag: computed at run time from a volatile so the compiler
// cannot fold the flag away.
inline double Overflowed() {
  volatile double huge = 0x1p1023;
  return huge * 2;
}
inline double DividedByZero() {  // the pole of the logarithm: -infinity
  volatile double zero = 0;
  return -1 / zero;
}
inline double Undefined() {
  volatile double zero = 0;
  return zero / zero;
}

inline uint64_t BitsOf(double X) {
  uint64_t bits;
  std::memcpy(&bits, &X, sizeof bits);
  return bits;
}
inline double DoubleOfBits(uint64_t Bits) {
  double x;
  std::memcpy(&x, &Bits, sizeof x);
  return x;
}
inline double Magnitude(double X) { return __builtin_fabs(X); }  // exact, no flag

// X rounded to a whole number, for |X| < 2^51, without a library call.
inline double NearestWhole(double X) {
  constexpr double Shifter = 0x1.8p52;
  return (X + Shifter) - Shifter;
}

}  // namespace
}  // namespace kx

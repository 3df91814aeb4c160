// The elementary functions, correctly rounded: each returns the double nearest to the
// exact value of the function at its double argument (ties cannot occur).
//
// Special values follow IEEE 754: a NaN argument comes back unchanged; an argument
// outside the domain gives a NaN and raises the invalid-operation flag; a pole (ln 0)
// gives an infinity and raises division by zero; a finite result beyond the double range
// gives infinity and raises overflow. A successful call raises none of these flags and
// never reads the floating-point status, so a caller may judge a call by its value.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kx {

double NearestSin(double X);
double NearestCos(double X);
double NearestTan(double X);
double NearestAtan(double X);
double NearestAsin(double X);  // domain [-1, 1]
double NearestAcos(double X);  // domain [-1, 1]
double NearestExp(double X);
double NearestLog(double X);   // natural logarithm, domain [0, inf]

// ln X / ln Base in one rounding (within 2^-60 or so, not always the nearest double):
// exact powers come out whole, LOG(1000) is 3. Base 1 divides by zero.
double LogOfBase(double X, double Base);

// The functions as an enumeration, for the exact fallback and for tests.
enum class TElementary : uint8_t { Sin, Cos, Tan, Atan, Asin, Acos, Exp, Log };

// One function over a column: Out[i] is exactly what the scalar function gives for X[i],
// special values and raised flags included, so column and row evaluation cannot differ.
// Out may be X.
void NearestColumn(TElementary Function, const double* X, double* Out, std::size_t Count);

// The exact evaluation (256-bit arithmetic) behind the fast kernels, used when their
// error bound cannot decide the rounding: slow (microseconds) but always right. For a
// finite nonzero X inside the function's domain (the kernels answer the rest).
double SlowNearest(TElementary Function, double X);
// Whether that evaluation's own error bound decided the rounding (for tests: no double
// argument is known for which it does not).
bool SlowNearestDecides(TElementary Function, double X);

// One build of the kernels; two exist (with and without fused multiply-add) and the
// processor picks one at first use.
struct TElementaryKernels {
  double (*Sin)(double);
  double (*Cos)(double);
  double (*Tan)(double);
  double (*Atan)(double);
  double (*Asin)(double);
  double (*Acos)(double);
  double (*Exp)(double);
  double (*Log)(double);
  double (*LogOfBase)(double, double);
};
extern const TElementaryKernels GenericKernels;
extern const TElementaryKernels FusedKernels;  // only where the processor has FMA

}  // namespace kx

// Solving for an interest rate: a rate above -1 at which a function of the rate is zero.
// IRR and IRATE first run their classic iteration; when its answer does not hold, the
// safeguarded search below finds the root by bracketing, which always terminates.
#pragma once

#include <cfenv>
#include <cmath>
#include <limits>

#include "value/float_faults.h"
#include "value/status.h"

namespace kx {

// Input that never settles must not hang a formula: one solve evaluates its function at
// most MaxRateSteps times, the classic iteration at most MaxClassicSteps of them.
constexpr int MaxRateSteps = 1000;
constexpr int MaxClassicSteps = 100;

// A rate at or below this is no answer: near -1 some functions tend to 0 without a root.
constexpr long double LowestRate = -1 + 1e-6L;

// Function(Rate) with its faults contained: NaN when the arithmetic failed, and the fault
// flags cleared either way, so a probe that went astray never fails the formula.
template <class TFunction>
long double Probe(TFunction& Function, long double Rate) {
  ClearFloatFaults();
  long double value;
  try {
    value = Function(Rate);
  } catch (const EMathError&) {
    value = std::numeric_limits<long double>::quiet_NaN();
  }
  if (std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) != 0)
    value = std::numeric_limits<long double>::quiet_NaN();
  ClearFloatFaults();
  return value;
}

// The classic iteration's answer stands only inside the domain and with a residual that
// is zero to within 1e-9 of Scale, the sum of the magnitudes of the amounts.
inline bool RateHolds(long double Rate, long double Value, long double Scale) {
  return std::isfinite(Rate) && Rate > LowestRate && std::isfinite(Value) &&
         std::fabs(Value) <= 1e-9L * Scale;
}

namespace rate_search {

inline bool SameSign(long double A, long double B) { return (A > 0) == (B > 0); }

// Brent's method on a bracket [A, B] whose values FA and FB differ in sign, to about
// 1e-13 relative. Each evaluation spends one of Steps.
template <class TFunction>
bool Refine(TFunction& Function, long double A, long double FA, long double B, long double FB,
            int& Steps, long double& Root) {
  constexpr long double Epsilon = std::numeric_limits<long double>::epsilon();
  long double c = A, fc = FA, d = B - A, e = d;
  for (;;) {
    if (std::fabs(fc) < std::fabs(FB)) {  // B is always the best estimate so far
      A = B; B = c; c = A;
      FA = FB; FB = fc; fc = FA;
    }
    const long double tolerance = 2 * Epsilon * std::fabs(B) + 5e-14L * std::fabs(B) + 1e-24L;
    const long double middle = (c - B) / 2;
    if (std::fabs(middle) <= tolerance || FB == 0) {
      Root = B;
      return true;
    }
    if (Steps <= 0) return false;
    if (std::fabs(e) < tolerance || std::fabs(FA) <= std::fabs(FB)) {
      d = e = middle;
    } else {
      // Secant (two points) or inverse quadratic interpolation (three), kept only while
      // it shrinks the bracket faster than bisection would.
      const long double s = FB / FA;
      long double p, q;
      if (A == c) {
        p = 2 * middle * s;
        q = 1 - s;
      } else {
        const long double qa = FA / fc, rb = FB / fc;
        p = s * (2 * middle * qa * (qa - rb) - (B - A) * (rb - 1));
        q = (qa - 1) * (rb - 1) * (s - 1);
      }
      if (p > 0) q = -q; else p = -p;
      if (2 * p < 3 * middle * q - std::fabs(tolerance * q) && p < std::fabs(e * q / 2)) {
        e = d;
        d = p / q;
      } else {
        d = e = middle;
      }
    }
    A = B;
    FA = FB;
    B += std::fabs(d) > tolerance ? d : (middle > 0 ? tolerance : -tolerance);
    FB = Probe(Function, B);
    --Steps;
    if (!std::isfinite(FB)) return false;
    if (SameSign(FB, fc)) {
      c = A; fc = FA;
      d = e = B - A;
    }
  }
}

}  // namespace rate_search

// Finds a root of Function in (-1, inf), nearest to Start, by scanning outward from it in
// widening steps of ln(1 + rate) for a change of sign, then refining that bracket.
// Every evaluation spends one of Steps; false when none is found before they run out.
// The probes clear the fault flags: raise the caller's own faults before calling.
template <class TFunction>
bool BracketRate(TFunction&& Function, long double Start, int& Steps, long double& Root) {
  constexpr long double LowX = -13.815510557964274104L;  // ln(1e-6): the rate -1 + 1e-6
  constexpr long double HighX = 100;                     // rates beyond e^100 mean nothing
  long double x0 = 0;
  if (std::isfinite(Start) && Start > LowestRate) x0 = std::fmin(std::log1p(Start), HighX);
  long double f0 = Probe(Function, std::expm1(x0));
  --Steps;
  if (!std::isfinite(f0) && x0 != 0) {  // an unusable start: try the neutral rate 0
    x0 = 0;
    f0 = Probe(Function, 0.0L);
    --Steps;
  }
  if (!std::isfinite(f0)) return false;
  if (f0 == 0) {
    Root = std::expm1(x0);
    return true;
  }
  struct TSide {
    long double X, F, Direction;
    bool Open;
  } sides[2] = {{x0, f0, 1, true}, {x0, f0, -1, true}};
  long double offset = 0, width = 0.01L;
  while ((sides[0].Open || sides[1].Open) && Steps > 0) {
    offset += width;
    width *= 1.25L;
    for (TSide& side : sides) {
      if (!side.Open || Steps <= 0) continue;
      long double x = x0 + side.Direction * offset;
      if (x >= HighX || x <= LowX) {
        x = x >= HighX ? HighX : LowX;
        side.Open = false;
      }
      const long double fx = Probe(Function, std::expm1(x));
      --Steps;
      if (!std::isfinite(fx)) {
        side.Open = false;
        continue;
      }
      if (fx == 0) {
        Root = std::expm1(x);
        return true;
      }
      if (!rate_search::SameSign(fx, side.F))
        return rate_search::Refine(Function, std::expm1(side.X), side.F, std::expm1(x), fx,
                                   Steps, Root);
      side.X = x;
      side.F = fx;
    }
  }
  return false;
}

}  // namespace kx

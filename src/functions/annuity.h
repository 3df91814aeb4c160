// The annuity computations the financial built-ins share. All in extended precision;
// failures surface as floating-point fault flags (see platform/fpu.h), never as throws.
#pragma once

#include <cmath>

namespace kx {

// Below this rate (|r| < or <=, as each function states) the functions use first-order
// forms instead of dividing by a rate that is nearly zero.
constexpr long double SmallRate = 1e-6L;

// (1 + r)^n as e^(n ln(1 + r)). 1 + r = 0 raises the division-by-zero flag, 1 + r < 0
// the invalid flag: there is no sign handling.
inline long double AnnuityFactor(long double Rate, long double Periods) {
  return std::exp(Periods * std::log1p(Rate));
}

// AnnuityFactor - 1 without the cancellation, so tiny rates keep their digits.
inline long double AnnuityGrowth(long double Rate, long double Periods) {
  return std::expm1(Periods * std::log1p(Rate));
}

// The value after Periods periods of an account holding Present and paid Amount per
// period (at the start of each period when Type is 1); money received is positive, so
// the result has the opposite sign of what went in.
inline long double FutureValue(long double Rate, long double Periods, long double Amount,
                               long double Present, int Type) {
  const long double f = AnnuityFactor(Rate, Periods);
  if (std::fabs(Rate) < SmallRate)
    return -Amount * Periods * ((Periods - 1) * Rate / 2 + 1) * (Rate * Type + 1) - Present * f;
  return -AnnuityGrowth(Rate, Periods) * Amount * (1 / Rate + Type) - Present * f;
}

// The payment per period that takes Present to Future in Periods periods. A zero rate is
// 0 % financing: the amounts are simply spread over the periods.
inline long double Payment(long double Rate, long double Periods, long double Present,
                           long double Future, int Type) {
  if (Rate == 0) return -(Present + Future) / Periods;
  const long double g = AnnuityGrowth(Rate, Periods);
  return (Present * (g + 1) + Future) * Rate / ((Rate * Type + 1) * -g);
}

}  // namespace kx

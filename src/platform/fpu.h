// Floating-point faults: invalid operation, division by zero and overflow fault in every
// formula (operators, conversions, built-ins); underflow and inexact never do. The one
// mechanism is the <cfenv> flags: clear them before a computation, raise after it.
#pragma once

#include <cfenv>

#include "value/status.h"

namespace kx {

inline void ClearFloatFaults() { std::feclearexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); }

// Throws the failure kind of the first fault flag raised since ClearFloatFaults.
inline void RaiseFloatFaults() {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  if (raised == 0) return;
  ClearFloatFaults();
  if (raised & FE_INVALID) throw EInvalidOp();
  if (raised & FE_DIVBYZERO) throw EZeroDivide();
  throw EOverflow();
}

}  // namespace kx

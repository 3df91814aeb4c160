// The floating-point fault flags as the library's failure kinds: the flags are platform/fpu.h's,
// the kinds (EInvalidOp 25, EZeroDivide 14, EOverflow 22) value/status.h's.
#pragma once

#include <cfenv>

#include "platform/fpu.h"
#include "value/status.h"

namespace kx {

// Throws the failure kind of the fault flags in Raised, if any.
inline void ThrowFloatFault(int Raised) {
  if (Raised & FE_INVALID) throw EInvalidOp();
  if (Raised & FE_DIVBYZERO) throw EZeroDivide();
  if (Raised & FE_OVERFLOW) throw EOverflow();
}

// The slow path of a value test: Compute (A, B) runs again with the flags cleared, and
// the fault it raises is thrown. The flags that were up before (a host's among them) are
// up again afterwards, and the probe leaves none of its own. The operands pass through
// memory on both sides, so the computation cannot be merged with the one that was tested.
template <class TCompute>
auto ProbeFloatFaults(double A, double B, TCompute&& Compute) {
  std::fexcept_t saved;
  std::fegetexceptflag(&saved, FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GNUC__)
  __asm__ __volatile__("" : "+m"(A), "+m"(B) : : "memory");
#endif
  auto result = Compute(A, B);
#if defined(__GNUC__)
  __asm__ __volatile__("" : "+m"(result) : : "memory");
#endif
  const int raised = std::fetestexcept(FloatFaultFlags);
  std::fesetexceptflag(&saved, FE_ALL_EXCEPT);
  ThrowFloatFault(raised);
  return result;
}

// Throws the failure kind of the first fault flag raised since ClearFloatFaults.
inline void RaiseFloatFaults() {
  const int raised = PendingFloatFaults();
  if (raised == 0) return;
  std::feclearexcept(FloatFaultFlags);
  ThrowFloatFault(raised);
}

}  // namespace kx

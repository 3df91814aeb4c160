// Floating-point faults: invalid operation, division by zero and overflow fault in every
// formula (operators, conversions, built-ins); underflow and inexact never do. The one
// mechanism is the <cfenv> flags: clear them before a computation, raise after it.
//
// Clearing and testing run once or more per evaluated operation, so both first read the
// flags directly (a couple of cycles on x86) and only go through <cfenv> when a fault
// flag is actually up; clearing flags that are already clear changes nothing.
#pragma once

#include <cfenv>
#include <cstdint>

#include "value/status.h"

namespace kx {

constexpr int FloatFaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
static_assert(FE_INVALID == 1 && FE_DIVBYZERO == 4 && FE_OVERFLOW == 8,
              "the <cfenv> flags are the x87 and SSE status bits");
// The fault flags raised so far, from the x87 status word (long double work) and the SSE
// control register (double work). The memory clobber keeps the read where it is written.
inline int PendingFloatFaults() {
  uint16_t x87 = 0;
  uint32_t sse = 0;
  __asm__ __volatile__("fnstsw %0" : "=m"(x87) : : "memory");
  __asm__ __volatile__("stmxcsr %0" : "=m"(sse) : : "memory");
  return static_cast<int>((x87 | sse) & FloatFaultFlags);
}
#else
inline int PendingFloatFaults() { return std::fetestexcept(FloatFaultFlags); }
#endif

inline void ClearFloatFaults() {
  if (PendingFloatFaults() != 0) std::feclearexcept(FloatFaultFlags);
}

// Throws the failure kind of the first fault flag raised since ClearFloatFaults.
inline void RaiseFloatFaults() {
  const int raised = PendingFloatFaults();
  if (raised == 0) return;
  std::feclearexcept(FloatFaultFlags);
  if (raised & FE_INVALID) throw EInvalidOp();
  if (raised & FE_DIVBYZERO) throw EZeroDivide();
  throw EOverflow();
}

}  // namespace kx

// Floating-point faults: invalid operation, division by zero and overflow fault in every
// formula (operators, conversions, built-ins); underflow and inexact never do. The
// evaluator's operators find them from values and ask the flags only for a result that is
// not finite (ProbeFloatFaults); conversions and built-ins clear the flags before a
// computation and raise after it (ClearFloatFaults, RaiseFloatFaults), both of which read
// the flags directly (a couple of cycles on x86) and only go through <cfenv> when a fault
// flag is actually up. Every export runs under the library's own environment
// (TFloatEnvironment). The failures they throw are value/float_faults.h's.
#pragma once

#include <cfenv>
#include <cstdint>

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

// The library's own floating-point environment, in force while an export runs: every
// exception masked, rounding to nearest, x87 precision at 64 bits. The host gets back the
// environment it had, flags included, so a flag it had raised stays raised and the
// library's own do not leak out.
//
// Reading the x87 control word is cheap (fnstcw) where reading or changing MXCSR is not,
// so the full save, switch and restore runs only when that word differs from the default.
// glibc's <fenv.h> functions change masks and rounding in both units together, so a host
// that unmasks an exception or rounds otherwise is caught by the word. A change of MXCSR
// alone is the host's own business: flush-to-zero and denormals-are-zero (as -ffast-math
// start-up code sets them) stay as the host set them and then apply to subnormal results.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KX_X87_SSE 1
#endif

#if defined(KX_X87_SSE)
// Masks (bits 0-5), precision (8-9) and rounding (10-11) as the default 0x037F has them.
inline bool IsLibraryControl(uint16_t Control) { return (Control & 0x0F3F) == 0x033F; }
#endif

// True when the host's environment is the library's own, so that TFloatEnvironment would
// switch nothing (a path that does no more than it may then run without it): the control
// word exactly as the library sets it, one compare (another word that TFloatEnvironment
// would keep makes this false, and the caller goes the general way). Scratch: two bytes
// of the caller's that the test may overwrite (it needs memory).
inline bool LibraryEnvironmentInForce(void* Scratch) noexcept {
#if defined(KX_X87_SSE)
  uint16_t* const control = static_cast<uint16_t*>(Scratch);
  __asm__ __volatile__("fnstcw %0" : "=m"(*control));
  return *control == 0x037F;
#else
  (void)Scratch;
  return false;
#endif
}

class TFloatEnvironment {
 public:
  TFloatEnvironment() noexcept {
#if defined(KX_X87_SSE)
    __asm__ __volatile__("fnstcw %0" : "=m"(HostControl));
    Switched = !IsLibraryControl(HostControl);
#else
    Switched = true;
#endif
    if (Switched) Enter();
  }
  ~TFloatEnvironment();
  TFloatEnvironment(const TFloatEnvironment&) = delete;
  TFloatEnvironment& operator=(const TFloatEnvironment&) = delete;

 private:
#if defined(KX_X87_SSE)
  // The control words only: the host's flags stay up where they are (MXCSR's are put back
  // exactly on the way out; the x87 ones are compared then).
  void Enter() noexcept {
    __asm__ __volatile__("fnstsw %0" : "=m"(HostStatus));
    __asm__ __volatile__("stmxcsr %0" : "=m"(HostMxcsr));
    const uint16_t control = 0x037F;
    const uint32_t mxcsr = 0x1F80 | (HostMxcsr & 0x3F);
    __asm__ __volatile__("fldcw %0" : : "m"(control));
    __asm__ __volatile__("ldmxcsr %0" : : "m"(mxcsr));
  }
  void Leave() noexcept {
    uint16_t status;
    __asm__ __volatile__("fnstsw %0" : "=m"(status));
    if (((status ^ HostStatus) & 0x3F) == 0) {
      __asm__ __volatile__("fldcw %0" : : "m"(HostControl));
    } else {
      // x87 flags the library raised (or cleared): the host's set back with its control
      // word, through the whole environment (rare, and slow).
      std::fenv_t env;
      std::fegetenv(&env);
      env.__control_word = HostControl;
      env.__status_word = static_cast<unsigned short>((env.__status_word & ~0xBFu) |
                                                      (HostStatus & 0xBFu));
      std::fesetenv(&env);
    }
    __asm__ __volatile__("ldmxcsr %0" : : "m"(HostMxcsr));
  }
  uint16_t HostControl;
  uint16_t HostStatus = 0;
  uint32_t HostMxcsr = 0;
#else
  void Enter() noexcept {
    std::fegetenv(&Host);
    std::fesetenv(FE_DFL_ENV);
  }
  void Leave() noexcept { std::fesetenv(&Host); }
  std::fenv_t Host;
#endif
  bool Switched;
};

// Fault flags that were up when ClearFloatFaults cleared them (a host's, say): raised
// again when the export returns (TFloatEnvironment), so the library never clears a flag
// it did not raise. Initial-exec: a plain load from the thread pointer.
#if defined(__GNUC__)
inline thread_local int FaultsBefore __attribute__((tls_model("initial-exec"))) = 0;
#else
inline thread_local int FaultsBefore = 0;
#endif

#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
inline void RaiseFaultsBeforeNow() noexcept {
  std::feraiseexcept(FaultsBefore);  // masked in the host's environment: no trap
  FaultsBefore = 0;
}
// What TFloatEnvironment does on the way out when it switched nothing.
inline void RaiseFaultsBefore() noexcept {
  if (FaultsBefore != 0) RaiseFaultsBeforeNow();
}
// The same for a path that returns Status after it: a tail call, when flags are up.
template <int16_t Status>
#if defined(__GNUC__)
__attribute__((noinline, cold))
#endif
int16_t RaiseFaultsBeforeAndReturn() noexcept {
  RaiseFaultsBeforeNow();
  return Status;
}
template <int16_t Status>
inline int16_t ReturnRaisingFaultsBefore() noexcept {
  return FaultsBefore != 0 ? RaiseFaultsBeforeAndReturn<Status>() : Status;
}

inline TFloatEnvironment::~TFloatEnvironment() {
  if (Switched) {
    FaultsBefore = 0;  // the host's flags come back with its environment
    Leave();
  } else {
    RaiseFaultsBefore();
  }
}

inline void ClearFloatFaults() {
  const int pending = PendingFloatFaults();
  if (pending == 0) return;
  FaultsBefore |= pending;
  std::feclearexcept(pending);
}

}  // namespace kx

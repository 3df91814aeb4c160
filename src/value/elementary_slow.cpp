// The exact fallback of the elementary functions: MPFR at 53 bits with the double
// exponent range, so its correctly rounded result is the double's, subnormals included.
// It runs only when a kernel's error bound cannot decide the rounding (about one call in
// several thousand), and leaves the caller's own MPFR settings as they were, and the
// floating-point flags too: MPFR's internal double arithmetic raises some (overflow for
// huge arguments) that would otherwise read as a fault of the call.
#include <mpfr.h>

#include <cfenv>

#include "value/elementary.h"

namespace kx {
namespace {

// MPFR caches constants (pi, ln 2) per thread; a host thread that ever took this path
// frees them when it ends, or each finished thread would leave them behind.
struct TMpfrThreadCache {
  ~TMpfrThreadCache() { mpfr_free_cache2(MPFR_FREE_LOCAL_CACHE); }
};
thread_local TMpfrThreadCache ThreadCache;

}  // namespace

double SlowNearest(TElementary Function, double X) {
  static_cast<void>(&ThreadCache);  // the first use in a thread registers the release
  std::fenv_t environment;
  std::feholdexcept(&environment);
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  const mpfr_flags_t flags = mpfr_flags_save();
  mpfr_set_emin(-1073);  // 2^-1074 = 0.1b * 2^-1073
  mpfr_set_emax(1024);
  mpfr_t x, y;
  mpfr_init2(x, 53);
  mpfr_init2(y, 53);
  mpfr_set_d(x, X, MPFR_RNDN);
  int inexact = 0;
  switch (Function) {
    case TElementary::Sin: inexact = mpfr_sin(y, x, MPFR_RNDN); break;
    case TElementary::Cos: inexact = mpfr_cos(y, x, MPFR_RNDN); break;
    case TElementary::Tan: inexact = mpfr_tan(y, x, MPFR_RNDN); break;
    case TElementary::Atan: inexact = mpfr_atan(y, x, MPFR_RNDN); break;
    case TElementary::Asin: inexact = mpfr_asin(y, x, MPFR_RNDN); break;
    case TElementary::Acos: inexact = mpfr_acos(y, x, MPFR_RNDN); break;
    case TElementary::Exp: inexact = mpfr_exp(y, x, MPFR_RNDN); break;
    case TElementary::Log: inexact = mpfr_log(y, x, MPFR_RNDN); break;
  }
  mpfr_subnormalize(y, inexact, MPFR_RNDN);
  const double result = mpfr_get_d(y, MPFR_RNDN);
  mpfr_clear(x);
  mpfr_clear(y);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  mpfr_flags_restore(flags, MPFR_FLAGS_ALL);
  std::fesetenv(&environment);
  return result;
}

}  // namespace kx

// The elementary functions: the kernel build the processor can run, chosen at first use.
#include "value/elementary.h"

#if defined(KX_WIDE_COLUMNS)
#include "value/elementary_column.h"
#endif

namespace kx {
namespace {

// Sends the scalar functions and the column loop through one table of kernel pointers, so both use
// the same build. The table is picked from the processor's features on the first call and then
// kept. Columns of sine, cosine, exponential and logarithm may go to four-lane code, which falls
// back on that table's scalar kernel.
const TElementaryKernels& ChooseKernels() {
#if defined(KX_FUSED_KERNELS) && (defined(__x86_64__) || defined(__i386__))
  // Fills the feature data the test below reads, in case a static initializer calls in before the
  // runtime has done so.
  __builtin_cpu_init();
  if (__builtin_cpu_supports("fma")) return FusedKernels;
#endif
  return GenericKernels;
}

const TElementaryKernels& Kernels() {
  // Initialized once, even when threads race here.
  static const TElementaryKernels& chosen = ChooseKernels();
  return chosen;
}

bool HasWideColumns() {
#if defined(KX_WIDE_COLUMNS)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

}  // namespace

double NearestSin(double X) { return Kernels().Sin(X); }
double NearestCos(double X) { return Kernels().Cos(X); }
double NearestTan(double X) { return Kernels().Tan(X); }
double NearestAtan(double X) { return Kernels().Atan(X); }
double NearestAsin(double X) { return Kernels().Asin(X); }
double NearestAcos(double X) { return Kernels().Acos(X); }
double NearestExp(double X) { return Kernels().Exp(X); }
double NearestLog(double X) { return Kernels().Log(X); }
double LogOfBase(double X, double Base) { return Kernels().LogOfBase(X, Base); }

void NearestColumn(TElementary Function, const double* X, double* Out, std::size_t Count) {
  const TElementaryKernels& kernels = Kernels();
  double (*scalar)(double) = nullptr;
  switch (Function) {
    case TElementary::Sin: scalar = kernels.Sin; break;
    case TElementary::Cos: scalar = kernels.Cos; break;
    case TElementary::Tan: scalar = kernels.Tan; break;
    case TElementary::Atan: scalar = kernels.Atan; break;
    case TElementary::Asin: scalar = kernels.Asin; break;
    case TElementary::Acos: scalar = kernels.Acos; break;
    case TElementary::Exp: scalar = kernels.Exp; break;
    case TElementary::Log: scalar = kernels.Log; break;
  }
#if defined(KX_WIDE_COLUMNS)
  static const bool wide = HasWideColumns();
  // WideColumn's default case computes cosines, so a function without lanes of its own must not
  // get past this test.
  const bool vectorized = Function == TElementary::Sin || Function == TElementary::Cos ||
                          Function == TElementary::Exp || Function == TElementary::Log;
  // With Count 10, two blocks of four go through the lanes and the last two arguments through
  // scalar.
  if (wide && vectorized) return WideColumn(Function, scalar, X, Out, Count);
#endif
  for (std::size_t i = 0; i < Count; ++i) Out[i] = scalar(X[i]);
}

}  // namespace kx

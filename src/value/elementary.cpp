// The elementary functions: the kernel build the processor can run, chosen at first use.
#include "value/elementary.h"

namespace kx {
namespace {

const TElementaryKernels& ChooseKernels() {
#if defined(KX_FUSED_KERNELS) && (defined(__x86_64__) || defined(__i386__))
  __builtin_cpu_init();
  if (__builtin_cpu_supports("fma")) return FusedKernels;
#endif
  return GenericKernels;
}

const TElementaryKernels& Kernels() {
  static const TElementaryKernels& chosen = ChooseKernels();
  return chosen;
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

}  // namespace kx

// The elementary kernels built with fused multiply-add (compiled with -mfma), used only
// where the processor has it.
#include "value/elementary_kernel_set.h"

namespace kx {
extern const TElementaryKernels FusedKernels = KernelSet;
}  // namespace kx

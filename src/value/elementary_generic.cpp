// The elementary kernels for every processor: products split the Dekker way.
#include "value/elementary_kernel_set.h"

namespace kx {
extern const TElementaryKernels GenericKernels = KernelSet;
}  // namespace kx

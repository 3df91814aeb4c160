// The column kernels of the elementary functions for processors with AVX2 and fused
// multiply-add (elementary_column.cpp, built for them).
#pragma once

#include <cstddef>

#include "value/elementary.h"

namespace kx {

// Out[i] = Scalar(X[i]) for sin, cos, e^x and ln x (Function says which, Scalar is its
// scalar function), four at a time; only where the processor has AVX2 and FMA.
void WideColumn(TElementary Function, double (*Scalar)(double), const double* X, double* Out,
                std::size_t Count);

}  // namespace kx

// The kernels of the elementary functions as one set; included once by
// elementary_generic.cpp and once by elementary_fused.cpp (built with FMA).
#pragma once

#include "value/elementary.h"
#include "value/elementary_arc.h"
#include "value/elementary_exp_log.h"
#include "value/elementary_trig.h"

namespace kx {
namespace {

constexpr TElementaryKernels KernelSet = {&SinKernel,  &CosKernel,  &TanKernel,
                                          &AtanKernel, &AsinKernel, &AcosKernel,
                                          &ExpKernel,  &LogKernel,  &LogOfBaseKernel};

}  // namespace
}  // namespace kx

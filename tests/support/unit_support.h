// What the unit tests of the internals share: failures as the status a host would see,
// and reading members of the packed value record.
#pragma once

#include <cstdint>

#include "api/boundary.h"
#include "value/status.h"

namespace kx {

// The status Body's failure maps to at the boundary, or StatusOk when it returns.
template <class TBody>
int16_t StatusOf(TBody&& Body) {
  try {
    Body();
    return StatusOk;
  } catch (...) {
    return StatusOfCurrentException();
  }
}

// Packed members are read by value: the test macros would bind a misaligned reference.
template <class T>
T Read(T Member) { return Member; }

}  // namespace kx

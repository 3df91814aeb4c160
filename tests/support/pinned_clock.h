// The clock unit-test executables link in place of the shared object's: the system's,
// unless a test pins it.
#pragma once

#include "platform/clock.h"

namespace kx {

// Pins LocalDateTime to Fixed; a null pointer returns to the system's clock.
void PinLocalDateTime(const TLocalDateTime* Fixed);

}  // namespace kx

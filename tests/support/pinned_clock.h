// A clock tests can stop: the library's own pin, set and cleared in one call.
#pragma once

#include "platform/clock.h"

namespace kx {

// Pins LocalDateTime to Fixed; a null pointer returns to the system's clock.
void PinLocalDateTime(const TLocalDateTime* Fixed);

}  // namespace kx

// Pinning the library's clock from a test.
#include "support/pinned_clock.h"

namespace kx {

void PinLocalDateTime(const TLocalDateTime* Fixed) {
  ClockPin.Pinned = Fixed != nullptr;
  if (Fixed != nullptr) ClockPin.At = *Fixed;
}

}  // namespace kx

// A clock tests can stop, linked into the unit-test executables only.
#include "support/pinned_clock.h"

#include <optional>

namespace kx {

namespace {

std::optional<TLocalDateTime> Pinned;

}  // namespace

TLocalDateTime LocalDateTime() { return Pinned ? *Pinned : SystemLocalDateTime(); }

void PinLocalDateTime(const TLocalDateTime* Fixed) {
  if (Fixed == nullptr) {
    Pinned.reset();
  } else {
    Pinned = *Fixed;
  }
}

}  // namespace kx

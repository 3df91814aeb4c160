// The clock the shared object's built-ins read: the system's, never pinned.
#include "platform/clock.h"

namespace kx {

TLocalDateTime LocalDateTime() { return SystemLocalDateTime(); }

}  // namespace kx

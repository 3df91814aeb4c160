// The task identity, from the process id.
#include "platform/task.h"

#include <unistd.h>

namespace kx {

uint16_t CurrentTask() { return static_cast<uint16_t>(getpid()); }

}  // namespace kx

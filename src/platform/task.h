// The identity of the calling task, recorded with each expression.
#pragma once

#include <cstdint>

namespace kx {

// The process id cut to 16 bits: every caller in one process is the same task.
uint16_t CurrentTask();

}  // namespace kx

// Routine descriptors and registration.
#include "symbols/routines.h"

namespace kx {

void RegisterBuiltin(uint16_t, TValueType, const char*, uint8_t, TFunctionProc) {}

}  // namespace kx

// Built-in functions: the misc group.
#include "functions/builtins.h"

namespace kx {

void RegisterMiscFunctions() {}

}  // namespace kx

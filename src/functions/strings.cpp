// Built-in functions: the strings group.
#include "functions/builtins.h"

namespace kx {

void RegisterStringFunctions() {}

}  // namespace kx

// Built-in functions: the math group.
#include "functions/builtins.h"

namespace kx {

void RegisterMathFunctions() {}

}  // namespace kx

// Built-in functions: the datetime group.
#include "functions/builtins.h"

namespace kx {

void RegisterDateFunctions() {}

}  // namespace kx

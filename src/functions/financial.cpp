// Built-in functions: the financial group.
#include "functions/builtins.h"

namespace kx {

void RegisterFinancialFunctions() {}

}  // namespace kx

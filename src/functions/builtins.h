// The built-in function groups, registered at start-up in this order: dates, strings,
// mathematics (with the aggregates, PI, E and RAND), miscellaneous, finance.
#pragma once

namespace kx {

void RegisterDateFunctions();
void RegisterStringFunctions();
void RegisterMathFunctions();
void RegisterMiscFunctions();
void RegisterFinancialFunctions();

}  // namespace kx

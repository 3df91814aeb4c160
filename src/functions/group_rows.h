// The row tables of the built-in groups, for the checks that walk every table.
#pragma once

#include "functions/builtin_table.h"

namespace kx {

TRowSpan MathTableRows();  // the math group up to the constants
TRowSpan RandTableRows();  // registered after the constants PI and E
TRowSpan MiscTableRows();
TRowSpan DateTableRows();
TRowSpan StringTableRows();
TRowSpan FinancialTableRows();

}  // namespace kx

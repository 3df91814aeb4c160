// The per-type operator handlers behind ApplyBinary; internal to the operators.
#pragma once

#include <cstdint>

#include "value/value.h"

namespace kx {

// Every combination the handlers do not list is this failure (status 10).
[[noreturn]] void TypeMismatch();

// A double truncated toward zero to 32 bits; NaN or a value outside the range is an
// invalid floating-point operation (25) rather than undefined behaviour.
int32_t TruncToInt32(double X);

TOwnedValue IntegerRules(uint8_t Code, int32_t Left, int32_t Right);
TOwnedValue FloatRules(uint8_t Code, double Left, double Right);
TOwnedValue DateRules(uint8_t Code, double Left, double Right);

TOwnedValue IntegerHandler(uint8_t Code, const TExprValue& Left, const TExprValue& Right);
TOwnedValue BooleanHandler(uint8_t Code, const TExprValue& Left, const TExprValue& Right);
TOwnedValue FloatHandler(uint8_t Code, const TExprValue& Left, const TExprValue& Right);
TOwnedValue DateHandler(uint8_t Code, const TExprValue& Left, const TExprValue& Right);
// Char and String: a Char on either side acts as a one-character string.
TOwnedValue TextHandler(uint8_t Code, const TExprValue& Left, const TExprValue& Right);
TOwnedValue PointerHandler(uint8_t Code, const TExprValue& Left, const TExprValue& Right);

}  // namespace kx

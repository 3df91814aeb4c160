// The operators of the formula language for every pair of operand types, and their static
// types. Both read the one rule table of operator_rules.h, which gives what applying the
// operators to fixed sample values gives (a test compares the two).
#pragma once

#include <cstdint>
#include <string_view>

#include "value/value.h"

namespace kx {

// Operator codes of binary and unary instructions; 16 and 17 are unused.
constexpr uint8_t OpAdd = 1, OpSubtract = 2, OpMultiply = 3, OpDivide = 4, OpPower = 5,
                  OpEqual = 6, OpNotEqual = 7, OpGreater = 8, OpGreaterEqual = 9, OpLess = 10,
                  OpLessEqual = 11, OpLike = 12, OpNot = 13, OpPlus = 14, OpNegate = 15,
                  OpAnd = 18, OpOr = 19, OpXor = 20, OpDiv = 21, OpMod = 22;

inline bool IsUnaryOperator(uint8_t Code) { return Code >= OpNot && Code <= OpNegate; }

// Left Code Right as a new value. The handler is chosen by the left operand's type; the
// operands are never changed or released. Failures: EKXException 10 for a combination
// without meaning, 14 for / by zero; EDivByZero (14) for DIV or MOD by an integer zero;
// the floating-point faults of platform/fpu.h; Power's overflow (22).
TOwnedValue ApplyBinary(uint8_t Code, const TExprValue& Left, const TExprValue& Right);

// NOT, prefix + and prefix - on Operand in place; types they do not apply to stay as
// they are. NOT of a Float outside the 32-bit range is an invalid operation (25).
void ApplyUnary(uint8_t Code, TExprValue& Operand);

// Result type of Left Code Right without a formula running; NoValue when invalid.
TValueType StaticOperatorType(TValueType Left, TValueType Right, uint8_t Code);
// Result type of a unary operator; NoValue when it does not apply to Operand.
TValueType StaticUnaryType(TValueType Operand, uint8_t Code);

// Operator = is defined between A and B; decides argument and assignment compatibility.
bool TypesCompatible(TValueType A, TValueType B);

// File-name style wildcard match of Text against Pattern ("*", "?", "." separates the
// extension); case-sensitive.
bool LikeMatch(std::string_view Text, std::string_view Pattern);

}  // namespace kx

// The binary operators of numeric formulas, inline for the stack machine: Integer and Float
// operands with + - * / and the comparisons. Anything else, and any outcome that could
// have raised a floating-point fault, is left to ApplyBinary, which decides it by the
// general rules and the fault flags; so both paths give the same value or failure.
#pragma once

#include <cfloat>
#include <cstdint>

#include "eval/operators.h"
#include "value/value.h"

namespace kx {

namespace scalar {

constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);
constexpr uint8_t FloatType = static_cast<uint8_t>(TValueType::Float);

// The records MakeFloat, MakeInteger and MakeBoolean make, byte for byte.
inline void SetFloat(TExprValue& Value, double X) {
  Value.Flags = FlagOwnsPayload;
  Value.Type = FloatType;
  Value.Payload.Float = X;
}
inline void SetInteger(TExprValue& Value, int32_t N) {
  Value.Flags = FlagOwnsPayload;
  Value.Type = IntegerType;
  Value.Payload.Float = 0;  // clears all eight payload bytes
  Value.Payload.Integer = N;
}
inline void SetBoolean(TExprValue& Value, bool B) {
  Value.Flags = FlagOwnsPayload;
  Value.Type = static_cast<uint8_t>(TValueType::Boolean);
  Value.Payload.Float = 0;
  Value.Payload.Boolean = B ? 1 : 0;
}

// An arithmetic result strictly inside the finite range, from the four basic operations
// with a non-zero divisor: it cannot have raised invalid (which makes NaN), overflow (which
// makes an infinity, or the largest finite value in a directed rounding mode) or division
// by zero. Every other result goes back to the flags.
inline bool Ordinary(double X) { return X < DBL_MAX && X > -DBL_MAX; }

inline bool FloatRule(uint8_t Code, double L, double R, TExprValue& Result) {
  double x;
  switch (Code) {
    case OpAdd: x = L + R; break;
    case OpSubtract: x = L - R; break;
    case OpMultiply: x = L * R; break;
    case OpDivide:
      if (R == 0) return false;  // 14, checked before dividing
      x = L / R;
      break;
    default:
      if (Code < OpEqual || Code > OpLessEqual) return false;
      // An ordered comparison with NaN is an invalid operation; let the flags say so.
      if (L != L || R != R) return false;
      switch (Code) {
        case OpEqual: SetBoolean(Result, L == R); break;
        case OpNotEqual: SetBoolean(Result, L != R); break;
        case OpGreater: SetBoolean(Result, L > R); break;
        case OpGreaterEqual: SetBoolean(Result, L >= R); break;
        case OpLess: SetBoolean(Result, L < R); break;
        default: SetBoolean(Result, L <= R); break;
      }
      return true;
  }
  if (!Ordinary(x)) return false;
  SetFloat(Result, x);
  return true;
}

inline bool IntegerRule(uint8_t Code, int32_t L, int32_t R, TExprValue& Result) {
  const uint32_t l = static_cast<uint32_t>(L), r = static_cast<uint32_t>(R);
  switch (Code) {
    case OpAdd: SetInteger(Result, static_cast<int32_t>(l + r)); return true;
    case OpSubtract: SetInteger(Result, static_cast<int32_t>(l - r)); return true;
    case OpMultiply:
      SetFloat(Result, static_cast<double>(L) * static_cast<double>(R));  // within 2^62
      return true;
    case OpDivide:
      if (R == 0) return false;
      SetFloat(Result, static_cast<double>(L) / static_cast<double>(R));
      return true;
    case OpEqual: SetBoolean(Result, L == R); return true;
    case OpNotEqual: SetBoolean(Result, L != R); return true;
    case OpGreater: SetBoolean(Result, L > R); return true;
    case OpGreaterEqual: SetBoolean(Result, L >= R); return true;
    case OpLess: SetBoolean(Result, L < R); return true;
    case OpLessEqual: SetBoolean(Result, L <= R); return true;
    default: return false;
  }
}

}  // namespace scalar

// Left Code Right into Left, when both are Integer or Float and the operator is one of
// the above; false, with Left untouched, when the general rules must decide.
inline bool ScalarBinary(uint8_t Code, TExprValue& Left, const TExprValue& Right) {
  using namespace scalar;
  switch (Left.Type << 8 | Right.Type) {
    case FloatType << 8 | FloatType:
      return FloatRule(Code, Left.Payload.Float, Right.Payload.Float, Left);
    case FloatType << 8 | IntegerType:
      return FloatRule(Code, Left.Payload.Float, Right.Payload.Integer, Left);
    case IntegerType << 8 | FloatType:
      return FloatRule(Code, Left.Payload.Integer, Right.Payload.Float, Left);
    case IntegerType << 8 | IntegerType:
      return IntegerRule(Code, Left.Payload.Integer, Right.Payload.Integer, Left);
    default:
      return false;
  }
}

}  // namespace kx

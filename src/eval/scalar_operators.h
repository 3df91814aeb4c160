// The binary operators of numeric formulas, inline for the stack machine: Integer and Float
// operands with + - * / and the comparisons. Anything else, and any outcome that could
// have raised a floating-point fault, is left to ApplyBinary, which decides it by the
// general rules and the fault flags; so both paths give the same value or failure.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "eval/operators.h"
#include "value/value.h"

// The stack machine's inner operations must inline into its loop, however many copies the
// typed operators make of them: a call would move the values they work on to memory.
#if defined(__GNUC__)
#define KX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KX_ALWAYS_INLINE inline
#endif

namespace kx {

// Types whose records copy byte for byte and own nothing: CopyValue and FreeValue have
// nothing to do for them.
KX_ALWAYS_INLINE bool IsScalarType(uint8_t Type) {
  switch (static_cast<TValueType>(Type)) {
    case TValueType::Integer: case TValueType::Boolean: case TValueType::Char:
    case TValueType::Float: case TValueType::Date: case TValueType::BOOL:
    case TValueType::ANY:
      return true;
    default:
      return false;
  }
}

// A value record unpacked into registers: the two header bytes and the eight payload
// bytes, kept in a double because most formulas compute in Float. Any record, strings
// included, passes through one unchanged.
struct TScalar {
  uint8_t Flags;
  uint8_t Type;
  double Bits;
};

KX_ALWAYS_INLINE TScalar Unpack(const TExprValue& Value) {
  TScalar s;
  s.Flags = Value.Flags;
  s.Type = Value.Type;
  std::memcpy(&s.Bits, &Value.Payload, sizeof s.Bits);
  return s;
}

// Stored as the header bytes and the payload, the stores the stack machine's own loads
// of that entry match.
KX_ALWAYS_INLINE void Pack(const TScalar& S, TExprValue& Value) {
  Value.Flags = S.Flags;
  Value.Type = S.Type;
  std::memcpy(&Value.Payload, &S.Bits, sizeof S.Bits);
}

// Stored as the first eight bytes and the last two, as a plain copy of the record loads
// them: for a result that leaves the stack machine.
KX_ALWAYS_INLINE void PackWhole(const TScalar& S, TExprValue& Value) {
  uint64_t bits;
  std::memcpy(&bits, &S.Bits, sizeof bits);
  const uint64_t low = S.Flags | static_cast<uint64_t>(S.Type) << 8 | bits << 16;
  const uint16_t high = static_cast<uint16_t>(bits >> 48);
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&Value);
  std::memcpy(bytes, &low, sizeof low);
  std::memcpy(bytes + sizeof low, &high, sizeof high);
}

namespace scalar {

constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);
constexpr uint8_t FloatType = static_cast<uint8_t>(TValueType::Float);
constexpr uint8_t BooleanType = static_cast<uint8_t>(TValueType::Boolean);

KX_ALWAYS_INLINE int32_t IntegerOf(double Bits) {
  int32_t n;
  std::memcpy(&n, &Bits, sizeof n);  // the first four payload bytes
  return n;
}

// The records MakeFloat, MakeInteger and MakeBoolean make, byte for byte.
KX_ALWAYS_INLINE void SetFloat(TScalar& Value, double X) {
  Value.Flags = FlagOwnsPayload;
  Value.Type = FloatType;
  Value.Bits = X;
}
KX_ALWAYS_INLINE void SetInteger(TScalar& Value, int32_t N) {
  const uint64_t bits = static_cast<uint32_t>(N);
  Value.Flags = FlagOwnsPayload;
  Value.Type = IntegerType;
  std::memcpy(&Value.Bits, &bits, sizeof bits);
}
KX_ALWAYS_INLINE void SetBoolean(TScalar& Value, bool B) {
  const uint64_t bits = B ? 1 : 0;
  Value.Flags = FlagOwnsPayload;
  Value.Type = BooleanType;
  std::memcpy(&Value.Bits, &bits, sizeof bits);
}

// An arithmetic result strictly inside the finite range, from the four basic operations
// with a non-zero divisor: it cannot have raised invalid (which makes NaN), overflow (which
// makes an infinity, or the largest finite value in a directed rounding mode) or division
// by zero. Every other result goes back to the flags.
KX_ALWAYS_INLINE bool Ordinary(double X) { return std::fabs(X) < DBL_MAX; }  // NaN: false

KX_ALWAYS_INLINE bool FloatRule(uint8_t Code, double L, double R, TScalar& Result) {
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

KX_ALWAYS_INLINE bool IntegerRule(uint8_t Code, int32_t L, int32_t R, TScalar& Result) {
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
KX_ALWAYS_INLINE bool ScalarBinary(uint8_t Code, TScalar& Left, const TScalar& Right) {
  using namespace scalar;
  switch (Left.Type << 8 | Right.Type) {
    case FloatType << 8 | FloatType:
      return FloatRule(Code, Left.Bits, Right.Bits, Left);
    case FloatType << 8 | IntegerType:
      return FloatRule(Code, Left.Bits, IntegerOf(Right.Bits), Left);
    case IntegerType << 8 | FloatType:
      return FloatRule(Code, IntegerOf(Left.Bits), Right.Bits, Left);
    case IntegerType << 8 | IntegerType:
      return IntegerRule(Code, IntegerOf(Left.Bits), IntegerOf(Right.Bits), Left);
    default:
      return false;
  }
}

}  // namespace kx

// The rule of every binary operator, written once: which operand types combine under
// which operator and what type they give (the language's type system), and the arithmetic
// itself. The general handler (ApplyBinary), the static types and the run loop's typed
// operations all read these; none of them repeats a rule.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>

#include "eval/operators.h"
#include "value/value.h"

// The run loop's operations must inline into it, however many copies the typed
// operations make of them: a call would move the values they work on to memory.
// Unoptimised builds call them, which keeps the loop's frame small there (each inlined
// copy would get stack slots of its own).
#if defined(__GNUC__) && defined(__OPTIMIZE__)
#define KX_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KX_ALWAYS_INLINE inline
#endif

namespace kx {

// Which rules a pair of operand types follows: chosen by the left operand's type, then
// by what the right one is converted to.
enum class TRuleFamily : uint8_t { None, Integer, Float, Date, Boolean, Text, Pointer };

constexpr TRuleFamily FamilyOf(TValueType Left, TValueType Right) {
  using T = TValueType;
  using F = TRuleFamily;
  switch (Left) {
    case T::Integer:
      if (Right == T::Integer || Right == T::Boolean) return F::Integer;
      if (Right == T::Float) return F::Float;
      return Right == T::Date ? F::Date : F::None;
    case T::Boolean:
      if (Right == T::Boolean) return F::Boolean;
      if (Right == T::Integer) return F::Integer;
      return Right == T::Float ? F::Float : F::None;
    case T::Float:
      return Right == T::Integer || Right == T::Boolean || Right == T::Float || Right == T::Date
                 ? F::Float
                 : F::None;
    case T::Date:
      return Right == T::Integer || Right == T::Float || Right == T::Date ? F::Date : F::None;
    case T::Char: case T::String:
      return Right == T::Char || Right == T::String ? F::Text : F::None;
    case T::Pointer:
      return F::Pointer;  // the right operand's type is not looked at
    default:
      return F::None;  // PChar, Object, Class, BOOL, ANY and unknown codes
  }
}

constexpr bool IsComparison(uint8_t Code) { return Code >= OpEqual && Code <= OpLessEqual; }

// The result type of Code under a family's rules; NoValue where the rules give a mismatch.
constexpr TValueType FamilyResultType(TRuleFamily Family, uint8_t Code) {
  using T = TValueType;
  const bool comparison = IsComparison(Code);
  switch (Family) {
    case TRuleFamily::Integer:
      if (Code == OpAdd || Code == OpSubtract || (Code >= OpAnd && Code <= OpMod)) return T::Integer;
      if (Code >= OpMultiply && Code <= OpPower) return T::Float;
      return comparison ? T::Boolean : T::NoValue;
    case TRuleFamily::Float:
      if (Code >= OpAdd && Code <= OpPower) return T::Float;
      if (Code == OpMod) return T::Integer;
      return comparison ? T::Boolean : T::NoValue;
    case TRuleFamily::Date:
      if (Code == OpAdd || Code == OpSubtract) return T::Date;
      return comparison ? T::Boolean : T::NoValue;
    case TRuleFamily::Boolean:
      return Code == OpAdd || comparison || (Code >= OpAnd && Code <= OpXor) ? T::Boolean
                                                                             : T::NoValue;
    case TRuleFamily::Text:
      if (Code == OpAdd || Code == OpSubtract) return T::String;
      return comparison || Code == OpLike ? T::Boolean : T::NoValue;
    case TRuleFamily::Pointer:
      return Code == OpEqual || Code == OpNotEqual ? T::Boolean : T::NoValue;
    case TRuleFamily::None:
      break;
  }
  return T::NoValue;
}

// The type Left Code Right gives when it runs; NoValue: a type mismatch (status 10).
constexpr TValueType RuleType(TValueType Left, TValueType Right, uint8_t Code) {
  return FamilyResultType(FamilyOf(Left, Right), Code);
}

// The arithmetic. + - * / of doubles; the divisor of / is not zero (14 is decided first).
KX_ALWAYS_INLINE double FloatArithmetic(uint8_t Code, double L, double R) {
  switch (Code) {
    case OpAdd: return L + R;
    case OpSubtract: return L - R;
    case OpMultiply: return L * R;
    default: return L / R;
  }
}

template <class T>
KX_ALWAYS_INLINE bool Compared(uint8_t Code, T L, T R) {
  switch (Code) {
    case OpEqual: return L == R;
    case OpNotEqual: return L != R;
    case OpGreater: return L > R;
    case OpGreaterEqual: return L >= R;
    case OpLess: return L < R;
    default: return L <= R;
  }
}

// The Integer results of the integer rules, wrapping to 32 bits; the divisor of DIV and
// MOD is not zero (an integer division fault is decided first).
KX_ALWAYS_INLINE int32_t IntegerArithmetic(uint8_t Code, int32_t L, int32_t R) {
  const uint32_t l = static_cast<uint32_t>(L), r = static_cast<uint32_t>(R);
  switch (Code) {
    case OpAdd: return static_cast<int32_t>(l + r);
    case OpSubtract: return static_cast<int32_t>(l - r);
    case OpAnd: return static_cast<int32_t>(l & r);
    case OpOr: return static_cast<int32_t>(l | r);
    case OpXor: return static_cast<int32_t>(l ^ r);
    default:
      // The one quotient outside 32 bits wraps like every other integer result.
      if (L == INT32_MIN && R == -1) return Code == OpDiv ? INT32_MIN : 0;
      return Code == OpDiv ? L / R : L % R;
  }
}

// Finite, by a quiet compare so that a NaN raises no flag. With rounding to nearest an
// overflow gives an infinity and an invalid operation a NaN: a finite result of + - * /
// (with a non-zero divisor) raised no fault, and only other results need the flags.
KX_ALWAYS_INLINE bool IsFiniteValue(double X) {
  // One compare of the magnitude, false for NaN too (unordered).
  return std::islessequal(std::fabs(X), std::numeric_limits<double>::max());
}

// A Boolean byte joins integer arithmetic sign-extended, so true (1) is 1.
KX_ALWAYS_INLINE int32_t SignExtended(uint8_t B) { return static_cast<int8_t>(B); }

// Every combination the rules do not list is this failure (status 10).
[[noreturn]] void TypeMismatch();

// The general binary operator of each family (ApplyBinary picks one), on operands already
// taken to the family's kind; Code is one the family gives a type for.
TOwnedValue ApplyIntegerBinary(uint8_t Code, int32_t Left, int32_t Right);
TOwnedValue ApplyFloatBinary(uint8_t Code, double Left, double Right);
TOwnedValue ApplyDateBinary(uint8_t Code, double Left, double Right);
TOwnedValue ApplyBooleanBinary(uint8_t Code, uint8_t Left, uint8_t Right);
// Char and String: a Char on either side acts as a one-character string.
TOwnedValue ApplyTextBinary(uint8_t Code, const TExprValue& Left, const TExprValue& Right);
TOwnedValue ApplyPointerBinary(uint8_t Code, const TExprValue& Left, const TExprValue& Right);

}  // namespace kx

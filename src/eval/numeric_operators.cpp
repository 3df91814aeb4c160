// Operators of Integer, Boolean, Float and Date operands.
#include <cmath>
#include <type_traits>

#include "eval/operator_rules.h"
#include "eval/operators.h"
#include "eval/power.h"
#include "platform/fpu.h"
#include "value/status.h"

namespace kx {

namespace {

// Integer arithmetic wraps by the language's rules; doing it in unsigned keeps the wrap
// defined behaviour in C++ too.
int32_t Wrap(uint32_t N) { return static_cast<int32_t>(N); }

TOwnedValue Integer(int32_t N) { TOwnedValue v; MakeInteger(v.Get(), N); return v; }
TOwnedValue Float(double X) { TOwnedValue v; MakeFloat(v.Get(), X); return v; }
TOwnedValue Boolean(bool B) { TOwnedValue v; MakeBoolean(v.Get(), B ? 1 : 0); return v; }
TOwnedValue Date(double X) { TOwnedValue v; MakeDate(v.Get(), X); return v; }

// A Boolean byte joins integer arithmetic sign-extended, so true (1) is 1.
int32_t SignExtended(uint8_t B) { return static_cast<int8_t>(B); }

template <class T>
TOwnedValue Comparison(uint8_t Code, T Left, T Right) {
  // An ordered comparison with NaN is an invalid operation. GNU C++ compares so that the
  // processor raises the flag, clang does not: so it is not left to the compiler.
  if constexpr (std::is_floating_point_v<T>) {
    if (Code != OpEqual && Code != OpNotEqual && std::isunordered(Left, Right))
      throw EInvalidOp();
  }
  switch (Code) {
    case OpEqual: return Boolean(Left == Right);
    case OpNotEqual: return Boolean(Left != Right);
    case OpGreater: return Boolean(Left > Right);
    case OpGreaterEqual: return Boolean(Left >= Right);
    case OpLess: return Boolean(Left < Right);
    case OpLessEqual: return Boolean(Left <= Right);
    default: TypeMismatch();
  }
}

bool IsComparison(uint8_t Code) { return Code >= OpEqual && Code <= OpLessEqual; }

// The value a numeric right operand contributes to float or date rules.
bool AsDouble(const TExprValue& Value, bool AcceptBoolean, double& X) {
  switch (TypeOf(Value)) {
    case TValueType::Integer: X = Value.Payload.Integer; return true;
    case TValueType::Float: case TValueType::Date: X = Value.Payload.Float; return true;
    case TValueType::Boolean:
      X = SignExtended(Value.Payload.Boolean);
      return AcceptBoolean;
    default: return false;
  }
}

}  // namespace

int32_t TruncToInt32(double X) {
  if (!(X > -2147483649.0 && X < 2147483648.0)) throw EInvalidOp();
  return static_cast<int32_t>(X);
}

TOwnedValue IntegerRules(uint8_t Code, int32_t Left, int32_t Right) {
  const uint32_t l = static_cast<uint32_t>(Left), r = static_cast<uint32_t>(Right);
  switch (Code) {
    case OpAdd: return Integer(Wrap(l + r));
    case OpSubtract: return Integer(Wrap(l - r));
    // Formed in floating point, so a product beyond 32 bits is not wrapped first.
    case OpMultiply: return Float(static_cast<double>(Left) * static_cast<double>(Right));
    case OpDivide:
      if (Right == 0) throw EKXException(StatusDivisionByZero);
      return Float(static_cast<double>(Left) / static_cast<double>(Right));
    case OpPower: return Float(Power(Left, Right));
    case OpAnd: return Integer(Wrap(l & r));
    case OpOr: return Integer(Wrap(l | r));
    case OpXor: return Integer(Wrap(l ^ r));
    case OpDiv: case OpMod:
      if (Right == 0) throw EDivByZero();
      // The one quotient outside 32 bits wraps like every other integer result.
      if (Left == INT32_MIN && Right == -1) return Integer(Code == OpDiv ? INT32_MIN : 0);
      return Integer(Code == OpDiv ? Left / Right : Left % Right);
    default:
      if (IsComparison(Code)) return Comparison(Code, Left, Right);
      TypeMismatch();
  }
}

TOwnedValue FloatRules(uint8_t Code, double Left, double Right) {
  if (Code == OpMod) return IntegerRules(OpMod, TruncToInt32(Left), TruncToInt32(Right));
  if (Code == OpPower) return Float(Power(Left, Right));
  if (Code == OpDivide && Right == 0) throw EKXException(StatusDivisionByZero);
  ClearFloatFaults();
  TOwnedValue result;
  switch (Code) {
    case OpAdd: result = Float(Left + Right); break;
    case OpSubtract: result = Float(Left - Right); break;
    case OpMultiply: result = Float(Left * Right); break;
    case OpDivide: result = Float(Left / Right); break;
    default:
      if (!IsComparison(Code)) TypeMismatch();
      result = Comparison(Code, Left, Right);
      break;
  }
  RaiseFloatFaults();
  return result;
}

TOwnedValue DateRules(uint8_t Code, double Left, double Right) {
  ClearFloatFaults();
  TOwnedValue result;
  if (Code == OpAdd) {
    result = Date(Left + Right);
  } else if (Code == OpSubtract) {
    result = Date(Left - Right);
  } else if (IsComparison(Code)) {
    result = Comparison(Code, Left, Right);
  } else {
    TypeMismatch();
  }
  RaiseFloatFaults();
  return result;
}

TOwnedValue IntegerHandler(uint8_t Code, const TExprValue& Left, const TExprValue& Right) {
  const int32_t left = Left.Payload.Integer;
  switch (TypeOf(Right)) {
    case TValueType::Integer: return IntegerRules(Code, left, Right.Payload.Integer);
    case TValueType::Boolean:
      return IntegerRules(Code, left, SignExtended(Right.Payload.Boolean));
    case TValueType::Float: return FloatRules(Code, left, Right.Payload.Float);
    case TValueType::Date: return DateRules(Code, left, Right.Payload.Float);
    default: TypeMismatch();
  }
}

TOwnedValue BooleanHandler(uint8_t Code, const TExprValue& Left, const TExprValue& Right) {
  const uint8_t left = Left.Payload.Boolean;
  switch (TypeOf(Right)) {
    case TValueType::Boolean: {
      const uint8_t right = Right.Payload.Boolean;
      switch (Code) {
        case OpAdd: case OpOr: return Boolean(left != 0 || right != 0);
        case OpAnd: return Boolean(left != 0 && right != 0);
        case OpXor: {
          TOwnedValue v;
          MakeBoolean(v.Get(), static_cast<uint8_t>(left ^ right));
          return v;
        }
        case OpEqual: case OpNotEqual: return Comparison(Code, left, right);
        default:
          if (IsComparison(Code))
            return Comparison(Code, static_cast<int8_t>(left), static_cast<int8_t>(right));
          TypeMismatch();
      }
    }
    case TValueType::Integer:
      return IntegerRules(Code, SignExtended(left), Right.Payload.Integer);
    case TValueType::Float: return FloatRules(Code, SignExtended(left), Right.Payload.Float);
    default: TypeMismatch();
  }
}

TOwnedValue FloatHandler(uint8_t Code, const TExprValue& Left, const TExprValue& Right) {
  double right = 0;
  if (!AsDouble(Right, true, right)) TypeMismatch();
  return FloatRules(Code, Left.Payload.Float, right);
}

TOwnedValue DateHandler(uint8_t Code, const TExprValue& Left, const TExprValue& Right) {
  double right = 0;
  if (!AsDouble(Right, false, right)) TypeMismatch();
  return DateRules(Code, Left.Payload.Float, right);
}

}  // namespace kx

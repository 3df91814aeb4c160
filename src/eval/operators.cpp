// Operator dispatch by the left operand's type, the unary operators, and static types.
#include "eval/operators.h"

#include "eval/operator_rules.h"
#include "value/conversions.h"
#include "value/status.h"

namespace kx {

void TypeMismatch() { throw EKXException(StatusTypeMismatch); }

namespace {

// For the Integer family only, where both operands are Integer or Boolean; other types would have
// their payload misread as an Integer.
int32_t IntegerOperand(const TExprValue& Value) {
  return TypeOf(Value) == TValueType::Boolean ? SignExtended(Value.Payload.Boolean)
                                              : Value.Payload.Integer;
}

// Every 32-bit Integer is exact as a double, so widening loses nothing.
double DoubleOperand(const TExprValue& Value) {
  switch (TypeOf(Value)) {
    case TValueType::Integer: return Value.Payload.Integer;
    case TValueType::Boolean: return SignExtended(Value.Payload.Boolean);
    default: return Value.Payload.Float;  // Float and Date
  }
}

}  // namespace

// The mismatch test comes before any payload is read: Date * Integer falls in the Date family,
// which gives no type for *, and throws here. Family None has no result type for any code, so the
// default branch is reached by Pointer alone.
TOwnedValue ApplyBinary(uint8_t Code, const TExprValue& Left, const TExprValue& Right) {
  const TRuleFamily family = FamilyOf(TypeOf(Left), TypeOf(Right));
  if (FamilyResultType(family, Code) == TValueType::NoValue) TypeMismatch();
  switch (family) {
    case TRuleFamily::Integer:
      return ApplyIntegerBinary(Code, IntegerOperand(Left), IntegerOperand(Right));
    case TRuleFamily::Float:
      return ApplyFloatBinary(Code, DoubleOperand(Left), DoubleOperand(Right));
    case TRuleFamily::Date:
      return ApplyDateBinary(Code, DoubleOperand(Left), DoubleOperand(Right));
    case TRuleFamily::Boolean:
      return ApplyBooleanBinary(Code, Left.Payload.Boolean, Right.Payload.Boolean);
    case TRuleFamily::Text: return ApplyTextBinary(Code, Left, Right);
    default: return ApplyPointerBinary(Code, Left, Right);
  }
}

// Works in place and keeps the operand's type. A type or code without a branch, unary plus
// included, leaves the value as it was and raises nothing.
void ApplyUnary(uint8_t Code, TExprValue& Operand) {
  const TValueType type = TypeOf(Operand);
  if (Code == OpNot) {
    if (type == TValueType::Integer) {
      Operand.Payload.Integer = ~Operand.Payload.Integer;
    } else if (type == TValueType::Boolean) {
      // A logical not rather than ~, which would turn 1 into 254, still non-zero and so still
      // true.
      Operand.Payload.Boolean = Operand.Payload.Boolean == 0 ? 1 : 0;
    } else if (type == TValueType::Float) {
      // The bits of the truncated value are complemented: NOT 2.7 is -3.0.
      Operand.Payload.Float = ~TruncateToInteger(Operand.Payload.Float);
    }
  } else if (Code == OpNegate) {
    // Negated as unsigned because signed negation of the least Integer overflows, which is
    // undefined; here -2147483648 wraps to itself.
    if (type == TValueType::Integer) {
      Operand.Payload.Integer =
          static_cast<int32_t>(0u - static_cast<uint32_t>(Operand.Payload.Integer));
    } else if (type == TValueType::Float) {
      // The same product as in RunNumeric, so both paths agree; 0.0 becomes -0.0, which 0 - x
      // would not give.
      Operand.Payload.Float = Operand.Payload.Float * -1.0;
    }
  }
}

// Narrower than ApplyUnary: minus on a Boolean or Date has no type here, though ApplyUnary would
// pass the value through.
TValueType StaticUnaryType(TValueType Operand, uint8_t Code) {
  const bool number = Operand == TValueType::Integer || Operand == TValueType::Float;
  if (Code == OpNot && (number || Operand == TValueType::Boolean)) return Operand;
  if ((Code == OpPlus || Code == OpNegate) && number) return Operand;
  return TValueType::NoValue;
}

namespace {

// With an ANY operand the type cannot be learnt from samples; these rules stand in.
TValueType StaticTypeWithAny(TValueType Left, TValueType Right, uint8_t Code) {
  const bool comparison = Code >= OpEqual && Code <= OpLessEqual;
  if (Left == TValueType::ANY && Right == TValueType::ANY)
    return comparison || Code == OpLike ? TValueType::Boolean : TValueType::ANY;
  // From here the left type alone decides; a known type on the right is not looked at.
  const TValueType t = Left;
  if (comparison) return TValueType::Boolean;
  if (Code == OpLike)
    return t == TValueType::String || t == TValueType::ANY ? TValueType::Boolean
                                                           : TValueType::NoValue;
  switch (t) {
    case TValueType::Char: case TValueType::String:
      return Code == OpAdd || Code == OpSubtract ? TValueType::String : TValueType::NoValue;
    case TValueType::Integer: case TValueType::Float:
      if (Code >= OpAnd && Code <= OpMod) return TValueType::Integer;
      // Left open because the right operand decides: Integer + Integer is Integer, but Integer +
      // Float is Float.
      if (Code >= OpAdd && Code <= OpPower) return TValueType::ANY;
      return TValueType::NoValue;
    case TValueType::Boolean: case TValueType::BOOL:
      return Code == OpAdd || (Code >= OpAnd && Code <= OpXor) ? TValueType::Boolean
                                                               : TValueType::NoValue;
    case TValueType::Date:
      return Code == OpAdd || Code == OpSubtract ? TValueType::Date : TValueType::NoValue;
    case TValueType::ANY: return TValueType::ANY;
    default: return TValueType::NoValue;
  }
}

}  // namespace

TValueType StaticOperatorType(TValueType Left, TValueType Right, uint8_t Code) {
  // Must come first: FamilyOf has no family for an ANY on the left, so RuleType would report a
  // mismatch.
  if (Left == TValueType::ANY || Right == TValueType::ANY)
    return StaticTypeWithAny(Left, Right, Code);
  // A divisor whose type's sample is zero (false, day 0) divides by zero in every sample:
  // the combination is a mismatch.
  if ((Code == OpDivide || Code == OpDiv || Code == OpMod) &&
      (Right == TValueType::Boolean || Right == TValueType::Date))
    return TValueType::NoValue;
  // The same rules ApplyBinary checks when it runs, so a change to the family tables reaches both.
  return RuleType(Left, Right, Code);
}

// Order matters: a Pointer on the left accepts any right type, while Integer with Pointer on the
// right has no family. An ANY on either side is compatible with everything.
bool TypesCompatible(TValueType A, TValueType B) {
  return StaticOperatorType(A, B, OpEqual) != TValueType::NoValue;
}

}  // namespace kx

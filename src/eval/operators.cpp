// Operator dispatch by the left operand's type, the unary operators, and static types.
#include "eval/operators.h"

#include "eval/operator_rules.h"
#include "value/status.h"

namespace kx {

void TypeMismatch() { throw EKXException(StatusTypeMismatch); }

TOwnedValue ApplyBinary(uint8_t Code, const TExprValue& Left, const TExprValue& Right) {
  switch (TypeOf(Left)) {
    case TValueType::Integer: return IntegerHandler(Code, Left, Right);
    case TValueType::Boolean: return BooleanHandler(Code, Left, Right);
    case TValueType::Char: case TValueType::String: return TextHandler(Code, Left, Right);
    case TValueType::Float: return FloatHandler(Code, Left, Right);
    case TValueType::Pointer: return PointerHandler(Code, Left, Right);
    case TValueType::Date: return DateHandler(Code, Left, Right);
    default: TypeMismatch();  // PChar, Object, Class, BOOL, ANY and unknown codes
  }
}

void ApplyUnary(uint8_t Code, TExprValue& Operand) {
  const TValueType type = TypeOf(Operand);
  if (Code == OpNot) {
    if (type == TValueType::Integer) {
      Operand.Payload.Integer = ~Operand.Payload.Integer;
    } else if (type == TValueType::Boolean) {
      Operand.Payload.Boolean = Operand.Payload.Boolean == 0 ? 1 : 0;
    } else if (type == TValueType::Float) {
      // The bits of the truncated value are complemented: NOT 2.7 is -3.0.
      Operand.Payload.Float = ~TruncToInt32(Operand.Payload.Float);
    }
  } else if (Code == OpNegate) {
    if (type == TValueType::Integer) {
      Operand.Payload.Integer =
          static_cast<int32_t>(0u - static_cast<uint32_t>(Operand.Payload.Integer));
    } else if (type == TValueType::Float) {
      Operand.Payload.Float = Operand.Payload.Float * -1.0;
    }
  }
}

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

void MakeSample(TExprValue& Sample, TValueType Type) {
  switch (Type) {
    case TValueType::Integer: MakeInteger(Sample, 1); break;
    case TValueType::Float: MakeFloat(Sample, 1.0); break;
    case TValueType::String: MakeString(Sample, std::string_view(" ")); break;
    default: InitValue(Sample, Type); break;
  }
}

}  // namespace

namespace {

TValueType LearnStaticType(TValueType Left, TValueType Right, uint8_t Code) {
  if (Left == TValueType::ANY || Right == TValueType::ANY)
    return StaticTypeWithAny(Left, Right, Code);
  // The zero samples of these types would divide by zero; the combination is a mismatch.
  if ((Code == OpDiv || Code == OpMod) &&
      (Right == TValueType::Boolean || Right == TValueType::Date))
    return TValueType::NoValue;
  TOwnedValue left, right;
  MakeSample(left.Get(), Left);
  MakeSample(right.Get(), Right);
  try {
    return TypeOf(ApplyBinary(Code, left.Get(), right.Get()).Get());
  } catch (const EKXException&) {
    return TValueType::NoValue;
  }
}

}  // namespace

TValueType StaticOperatorType(TValueType Left, TValueType Right, uint8_t Code) {
  // An answer depends on nothing but the three arguments, and compiling and storing
  // variables ask the same few again and again: each is learnt once. The library runs on
  // one thread at a time; a failure (no memory for a sample) is not kept.
  constexpr int Types = 16, Codes = OpMod + 1;
  static uint8_t Known[Types][Types][Codes] = {};  // the answer's code + 1; 0: not yet
  const uint8_t left = static_cast<uint8_t>(Left), right = static_cast<uint8_t>(Right);
  if (left >= Types || right >= Types || Code >= Codes)
    return LearnStaticType(Left, Right, Code);
  uint8_t& known = Known[left][right][Code];
  if (known == 0) {
    const TValueType learnt = LearnStaticType(Left, Right, Code);
    known = static_cast<uint8_t>(static_cast<uint8_t>(learnt) + 1);
  }
  return static_cast<TValueType>(known - 1);
}

bool TypesCompatible(TValueType A, TValueType B) {
  return StaticOperatorType(A, B, OpEqual) != TValueType::NoValue;
}

}  // namespace kx

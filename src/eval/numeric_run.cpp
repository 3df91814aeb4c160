// Execute, and running a formula on doubles (see TNumericOp): every operation either gives
// exactly what the general rules give, or gives up before anything could tell.
#include <cstring>

#include "eval/evaluator.h"
#include "eval/scalar_operators.h"
#include "value/status.h"

namespace kx {

namespace {

constexpr uint8_t FloatType = static_cast<uint8_t>(TValueType::Float);
constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);

// Integer + and - wrap to 32 bits; the exact sum of two of them is a double.
KX_ALWAYS_INLINE double Wrapped(double X) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(X)));
}

// Left Operator Right into Left; false when the general rules must decide (a fault, a
// division by zero, a comparison with NaN).
template <int Operator>
KX_ALWAYS_INLINE bool Apply(double& Left, double Right) {
  switch (Operator) {
    case NumericAdd: Left += Right; return scalar::Ordinary(Left);
    case NumericSubtract: Left -= Right; return scalar::Ordinary(Left);
    case NumericMultiply: Left *= Right; return scalar::Ordinary(Left);
    case NumericDivide:
      if (Right == 0) return false;
      Left /= Right;
      return scalar::Ordinary(Left);
    case NumericAddWrapping: Left = Wrapped(Left + Right); return true;
    case NumericSubtractWrapping: Left = Wrapped(Left - Right); return true;
    default:
      if (Left != Left || Right != Right) return false;
      switch (Operator) {
        case NumericEqual: Left = Left == Right; break;
        case NumericNotEqual: Left = Left != Right; break;
        case NumericGreater: Left = Left > Right; break;
        case NumericGreaterEqual: Left = Left >= Right; break;
        case NumericLess: Left = Left < Right; break;
        default: Left = Left <= Right; break;
      }
      return true;
  }
}

// A bound variable's value, when its record still holds the declared type.
template <uint8_t Type>
KX_ALWAYS_INLINE bool Read(const TStep& Step, double& X) {
  const TExprValue& record = *Step.Storage;
  if (record.Type != Type) return false;  // a dropped variable, say
  if (Type == IntegerType) {
    int32_t n;
    std::memcpy(&n, &record.Payload, sizeof n);
    X = n;
  } else {
    std::memcpy(&X, &record.Payload, sizeof X);
  }
  return true;
}

}  // namespace

// Each operation ends by going to the next one. With GNU C++ every operation has its own
// jump there (the branch predictor then learns the formula's sequence); elsewhere a switch.
#if defined(__GNUC__)
#define KX_OPERATION(Label, Code) Label:
#define KX_NEXT                     \
  if (++step == end) goto finished; \
  goto* Operations[step->Numeric];
#else
#define KX_OPERATION(Label, Code) case Code:
#define KX_NEXT \
  ++step;       \
  continue;
#endif

// The four forms of one binary operator: the right operand from the stack (its left one
// below it), from the step's constant, or from a bound Float or Integer variable.
#define KX_BINARY(Operator)                                                            \
  KX_OPERATION(stack_##Operator, NumericBinary(FromStack, Operator)) {                 \
    double left = below[--depth];                                                      \
    if (!Apply<Operator>(left, top)) return false;                                     \
    top = left;                                                                        \
    KX_NEXT                                                                            \
  }                                                                                    \
  KX_OPERATION(constant_##Operator, NumericBinary(FromConstant, Operator))             \
  if (!Apply<Operator>(top, step->Number)) return false;                               \
  KX_NEXT                                                                              \
  KX_OPERATION(float_##Operator, NumericBinary(FromFloatVariable, Operator))           \
  if (!Read<FloatType>(*step, right) || !Apply<Operator>(top, right)) return false;    \
  KX_NEXT                                                                              \
  KX_OPERATION(integer_##Operator, NumericBinary(FromIntegerVariable, Operator))       \
  if (!Read<IntegerType>(*step, right) || !Apply<Operator>(top, right)) return false;  \
  KX_NEXT

bool TCustomEvaluator::RunNumeric(TExprValue& Result) const {
  // The top value lives in a register; the entries below it in Below, from index 1 on.
  double below[EvaluationStackSize + 1];
  double top = 0;
  int depth = 0;
  double right;
  const TStep* step = Steps.data();
  const TStep* const end = step + Steps.size();
  if (step == end) return false;
#if defined(__GNUC__)
  // In the order of NumericBinary: by source, then by operator.
#define KX_SOURCE(Form)                                                                    \
  &&Form##_0, &&Form##_1, &&Form##_2, &&Form##_3, &&Form##_4, &&Form##_5, &&Form##_6,     \
      &&Form##_7, &&Form##_8, &&Form##_9, &&Form##_10, &&Form##_11
  static const void* const Operations[] = {
      &&none, &&push_constant, &&push_float, &&push_integer, &&negate_float,
      &&negate_integer, &&plus, KX_SOURCE(stack), KX_SOURCE(constant), KX_SOURCE(float),
      KX_SOURCE(integer)};
#undef KX_SOURCE
  static_assert(sizeof Operations / sizeof Operations[0] ==
                    FirstNumericBinary + NumericSourceCount * NumericOperatorCount,
                "one label per operation");
  goto* Operations[step->Numeric];
#else
  for (;;) {
    if (step == end) goto finished;
    switch (step->Numeric) {
#endif
  KX_OPERATION(none, NumericNone)
  return false;  // never built so: a formula with such a step does not run here
  KX_OPERATION(push_constant, NumericPushConstant)
  below[depth++] = top;
  top = step->Number;
  KX_NEXT
  KX_OPERATION(push_float, NumericPushFloat)
  if (!Read<FloatType>(*step, right)) return false;
  below[depth++] = top;
  top = right;
  KX_NEXT
  KX_OPERATION(push_integer, NumericPushInteger)
  if (!Read<IntegerType>(*step, right)) return false;
  below[depth++] = top;
  top = right;
  KX_NEXT
  KX_OPERATION(negate_float, NumericNegateFloat)
  top = top * -1.0;
  KX_NEXT
  KX_OPERATION(negate_integer, NumericNegateInteger)
  top = Wrapped(-top);
  KX_NEXT
  KX_OPERATION(plus, NumericPlus)
  KX_NEXT
  KX_BINARY(0) KX_BINARY(1) KX_BINARY(2) KX_BINARY(3) KX_BINARY(4) KX_BINARY(5)
  KX_BINARY(6) KX_BINARY(7) KX_BINARY(8) KX_BINARY(9) KX_BINARY(10) KX_BINARY(11)
#if !defined(__GNUC__)
      default:
        return false;
    }
  }
#endif
finished:
  TScalar value;
  value.Flags = FlagOwnsPayload;
  value.Type = NumericResult;
  if (NumericResult == FloatType) {
    value.Bits = top;
  } else {
    // Integer and Boolean results: the 32-bit value or the truth byte, the rest zero.
    const uint64_t bits = static_cast<uint32_t>(static_cast<int32_t>(top));
    std::memcpy(&value.Bits, &bits, sizeof bits);
  }
  PackWhole(value, Result);
  return true;
}

#undef KX_BINARY
#undef KX_NEXT
#undef KX_OPERATION

TOwnedValue TCustomEvaluator::Execute() {
  // The stack is a field: a hook or function that ran this list again from inside would
  // overwrite the values the outer run still holds.
  if (Running) throw EExpressionError(StatusStackOverflow);
  if (!BindingCurrent()) Bind();
  TOwnedValue result;
  // A run on doubles calls nothing and leaves the stack alone: it needs no guard.
  if (!(NumericReady && !HasAssignment && RunNumeric(result.Get()))) RunGeneral(result);
  return result;
}

}  // namespace kx

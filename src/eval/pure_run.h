// The run of a pure program (TProgram::Pure) as a template that a caller instantiates into
// its own function: the exported typed readers become one function with this loop inside
// (no call, no second frame). The caller's shell supplies what is not the program's:
//
//   TPureEntry TShell::Enter(TArgs..., TShell::TState&, const TOp*& First, double*& Slots)
//       what runs (a program whose result has the type the caller wants), and 16 slots
//       the run may use
//   int16_t TShell::Leave<TValueType>(TShell::TState&, double Top, TArgs...)  the result
//   int16_t TShell::Fallback(TArgs...)   the whole general path, from the start
//
// A pure program calls no hook and writes nothing but its own stack, so wherever an
// inline path cannot decide (a record no longer of its type, a zero divisor, a value that
// is not finite where it matters) the run is simply abandoned and Fallback runs the
// formula again by the general path, which decides exactly.
//
// The faults of + - and * are found late: an operand that is not finite gives a result
// that is not finite, so their results are tested only where a value can stop being
// infinite or NaN: by a divisor, a comparison, a numeric call's arguments and the end.
// Constants in a pure program are finite (the lowering sees to it) and are not tested.
//
// Every value is kept as the eight payload bits of its record in a double: a Float as
// itself, an Integer zero-extended, a Boolean as 0 or 1.
#pragma once

#include <cstdint>
#include <cstring>

#include "eval/operator_rules.h"
#include "eval/program.h"

namespace kx {

namespace pure {

constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);
constexpr uint8_t FloatType = static_cast<uint8_t>(TValueType::Float);

KX_ALWAYS_INLINE int32_t IntegerIn(double Bits) {
  uint64_t n;
  std::memcpy(&n, &Bits, sizeof n);
  return static_cast<int32_t>(static_cast<uint32_t>(n));
}
KX_ALWAYS_INLINE double FromBits(uint64_t Bits) {
  double x;
  std::memcpy(&x, &Bits, sizeof x);
  return x;
}
KX_ALWAYS_INLINE double IntegerBits(int32_t N) { return FromBits(static_cast<uint32_t>(N)); }
KX_ALWAYS_INLINE double BooleanBits(bool B) { return FromBits(B ? 1 : 0); }
KX_ALWAYS_INLINE double PayloadOf(const TExprValue& Value) {
  double x;
  std::memcpy(&x, &Value.Payload, sizeof x);
  return x;
}

constexpr uint8_t OperatorAt[TypedOperatorCount] = {
    OpAdd, OpSubtract, OpMultiply, OpDivide, OpEqual, OpNotEqual,
    OpGreater, OpGreaterEqual, OpLess, OpLessEqual};

// A typed operation: false where the run must be abandoned. Below is the next free slot,
// after the entry under the top (a stack operand's left side, read only then).
template <int Source, int Kinds, int Index>
KX_ALWAYS_INLINE bool Typed(const double* Below, double& Top, const TOp& Op) {
  constexpr uint8_t Code = OperatorAt[Index];
  constexpr bool leftFloat = Kinds == KindsFF || Kinds == KindsFI;
  constexpr bool rightFloat = Kinds == KindsFF || Kinds == KindsIF;
  const double leftBits = Source == SourceStack ? Below[-1] : Top;
  double rightBits;
  if (Source == SourceStack) {
    rightBits = Top;
  } else if (Source == SourceConstant) {
    rightBits = rightFloat ? Op.Number : IntegerBits(Op.Integer);
  } else {
    const TExprValue& right = *Op.Storage;
    if (right.Type != (rightFloat ? FloatType : IntegerType)) return false;  // dropped, say
    rightBits = PayloadOf(right);
  }
  if (Kinds == KindsII) {
    const int32_t l = IntegerIn(leftBits), r = IntegerIn(rightBits);
    if (Code == OpAdd || Code == OpSubtract) {
      Top = IntegerBits(IntegerArithmetic(Code, l, r));
    } else if (Code == OpMultiply) {
      Top = static_cast<double>(l) * static_cast<double>(r);
    } else if (Code == OpDivide) {
      if (r == 0) return false;
      Top = static_cast<double>(l) / static_cast<double>(r);
    } else {
      Top = BooleanBits(Compared(Code, l, r));
    }
    return true;
  }
  const double l = leftFloat ? leftBits : IntegerIn(leftBits);
  const double r = rightFloat ? rightBits : IntegerIn(rightBits);
  // A constant is finite, an Integer always.
  constexpr bool testRight = rightFloat && Source != SourceConstant;
  if (IsComparison(Code)) {
    if (leftFloat && !IsFiniteValue(l)) return false;
    if (testRight && !IsFiniteValue(r)) return false;
    Top = BooleanBits(Compared(Code, l, r));
    return true;
  }
  if (Code == OpDivide) {
    if (r == 0 || (testRight && !IsFiniteValue(r))) return false;
    const double x = l / r;
    if (!IsFiniteValue(x)) return false;
    Top = x;
    return true;
  }
  Top = FloatArithmetic(Code, l, r);  // tested where it matters
  return true;
}

// A form may throw where its built-in fails (a domain error): the run is abandoned then
// too, and the general path reports it.
inline bool CallForm(const TOp& Op, const double* Arguments, int Count, double& Result) noexcept {
  try {
    return Op.Form(Arguments, Count, Result);
  } catch (...) {
    return false;
  }
}

}  // namespace pure

// With GNU C++ (labels as values); elsewhere callers go the general way. Unoptimised
// builds run it too (it is no recursion's frame), so the sanitizers see it.
#if defined(__GNUC__)
#define KX_PURE_RUN 1
#define KX_UNLIKELY(Condition) __builtin_expect(!!(Condition), 0)
// GNU C++ lays a label out as its attribute says (the ends would go to the cold part
// otherwise, as each is one of many labels); clang takes no attributes on labels.
#if defined(__clang__)
#define KX_HOT_LABEL
#define KX_COLD_LABEL
#else
#define KX_HOT_LABEL __attribute__((hot));
#define KX_COLD_LABEL __attribute__((cold));
#endif

// Each operation of a pure program jumps straight to the next one's code (TOp::PureLabel):
// the lowering fills in the addresses from the table the run publishes. There are two
// instantiations of the loop, without numeric calls (no frame: a leaf) and with them
// (PureRunLabels[0] and [1]); OpEnd gets the end of the program's result type. The one
// with calls is entered from the other, its arguments those of the first and then the
// first operation and the state that Enter found (its Enter takes them over; with a
// null operation it runs nothing).
template <class TShell, bool Calls = false, class... TArgs>
int16_t RunPure(TArgs... Args) noexcept {
  typename TShell::TState state;
  const TOp* op;
  double* scratch;
  const TPureEntry entry = TShell::Enter(Args..., state, op, scratch);
#define KX_PURE_LABEL(Kind, Source, Operator) &&Op##Source##Kind##Operator,
  static const void* const Labels[PureLabelCount] = {
      &&abandon, &&abandon, &&OpPushValue, &&OpPushOwn, &&abandon, &&abandon,
      &&OpCallNumeric, &&OpNegateFloat, &&OpNegateInteger, KX_TYPED_BINARIES(KX_PURE_LABEL)
      &&EndFloat, &&EndInteger, &&EndBoolean, &&FirstPushValue, &&FirstPushOwn,
      &&PushOwnFloat, &&LeastOfTwo, &&GreatestOfTwo, &&FirstPushOwnFloat, &&CallOfOne};
#undef KX_PURE_LABEL
  if (KX_UNLIKELY(entry != (Calls ? TPureEntry::Calls : TPureEntry::Leaf))) {
    if constexpr (!Calls) {
      // On to the loop with calls, with what Enter found (its Enter takes it over).
      if (entry == TPureEntry::Calls) return RunPure<TShell, true>(Args..., op, state);
    }
    PureRunLabels[Calls ? 1 : 0].store(Labels, std::memory_order_relaxed);  // for the lowering
    return TShell::Fallback(Args...);
  }
  // The entries under the top, from slot 0 (the first operation pushes without moving
  // anything down); a numeric call puts the top after them, where the form reads its
  // arguments. Without calls the slots are the evaluator's (scratch), and the loop needs
  // no frame.
  double own[Calls ? EvaluationStackSize + 1 : 1];
  double* below = Calls ? own : scratch;  // the next free slot; the one under the top: below[-1]
  double top = 0;
#define KX_PURE_NEXT goto*(++op)->PureLabel;
  goto* op->PureLabel;
OpPushValue:
  *below++ = top;
  top = pure::PayloadOf(op->Value);
  KX_PURE_NEXT
OpPushOwn:
  if (KX_UNLIKELY(op->Storage->Type != op->Type)) goto abandon;
  *below++ = top;
  top = pure::PayloadOf(*op->Storage);
  KX_PURE_NEXT
PushOwnFloat:
  if (KX_UNLIKELY(op->Storage->Type != pure::FloatType)) goto abandon;
  *below++ = top;
  top = pure::PayloadOf(*op->Storage);
  KX_PURE_NEXT
FirstPushValue:
  top = pure::PayloadOf(op->Value);
  KX_PURE_NEXT
FirstPushOwn:
  if (KX_UNLIKELY(op->Storage->Type != op->Type)) goto abandon;
  top = pure::PayloadOf(*op->Storage);
  KX_PURE_NEXT
FirstPushOwnFloat:
  if (KX_UNLIKELY(op->Storage->Type != pure::FloatType)) goto abandon;
  top = pure::PayloadOf(*op->Storage);
  KX_PURE_NEXT
OpCallNumeric:
  if constexpr (Calls) {
    const int count = op->Count;
    *below = top;
    below -= count - 1;
    for (int i = 0; i < count; ++i)
      if (KX_UNLIKELY(!IsFiniteValue(below[i]))) goto abandon;
    double result;  // apart from top, which then stays in a register
    if (KX_UNLIKELY(!pure::CallForm(*op, below, count, result))) goto abandon;
    top = result;
    KX_PURE_NEXT
  }
  goto abandon;  // not reached: Enter sends such programs on
CallOfOne:
  if constexpr (Calls) {
    if (KX_UNLIKELY(!IsFiniteValue(top))) goto abandon;
    *below = top;
    double result;
    if (KX_UNLIKELY(!pure::CallForm(*op, below, 1, result))) goto abandon;
    top = result;
    KX_PURE_NEXT
  }
  goto abandon;
LeastOfTwo:
  // As the built-in: the first unless the second is less (greater), of finite arguments
  // (an infinity would drop out unseen).
  if (KX_UNLIKELY(!IsFiniteValue(below[-1]) || !IsFiniteValue(top))) goto abandon;
  --below;
  top = top < *below ? top : *below;
  KX_PURE_NEXT
GreatestOfTwo:
  if (KX_UNLIKELY(!IsFiniteValue(below[-1]) || !IsFiniteValue(top))) goto abandon;
  --below;
  top = top > *below ? top : *below;
  KX_PURE_NEXT
OpNegateFloat:
  top = top * -1.0;
  KX_PURE_NEXT
OpNegateInteger:
  top = pure::IntegerBits(static_cast<int32_t>(0u - static_cast<uint32_t>(pure::IntegerIn(top))));
  KX_PURE_NEXT
#define KX_PURE_BODY(Kind, Source, Operator)                                                  \
  Op##Source##Kind##Operator : {                                                              \
    constexpr int code = Op##Source##Kind##Operator - FirstTyped;                             \
    constexpr int source = code / (4 * TypedOperatorCount);                                   \
    constexpr int kinds = (code / TypedOperatorCount) % 4;                                    \
    constexpr int index = code % TypedOperatorCount;                                          \
    if (KX_UNLIKELY((!pure::Typed<source, kinds, index>(below, top, *op)))) goto abandon;     \
    if (source == SourceStack) --below;                                                       \
  }                                                                                           \
  KX_PURE_NEXT
  KX_TYPED_BINARIES(KX_PURE_BODY)
#undef KX_PURE_BODY
#undef KX_PURE_NEXT
EndFloat:
  KX_HOT_LABEL
  if (KX_UNLIKELY(!IsFiniteValue(top))) goto abandon;
  return TShell::template Leave<TValueType::Float>(state, top, Args...);
EndInteger:
  KX_HOT_LABEL
  return TShell::template Leave<TValueType::Integer>(state, top, Args...);
EndBoolean:
  KX_HOT_LABEL
  return TShell::template Leave<TValueType::Boolean>(state, top, Args...);
abandon:
  KX_COLD_LABEL
  return TShell::Fallback(Args...);
}
#undef KX_COLD_LABEL
#undef KX_HOT_LABEL
#undef KX_UNLIKELY
#endif

}  // namespace kx

// The run loop: one pass over the program. Typed operations run inline; every other
// operation, and every typed one whose inline path gives up (a result that is not finite,
// a zero divisor, a NaN compared, a record that no longer holds its type), runs by the
// general rules of execute.cpp, which decide the outcome exactly.
//
// The top entry of the stack lives in registers (Top: its header and payload bits), the
// entries below it as whole records in the stack field. Before anything that can fail or
// that works on the records, Top is written back and the depth field brought up to date,
// so the general rules and the release after a failure find the stack as they expect.
#include <cstring>

#include "eval/evaluator.h"
#include "eval/operator_rules.h"
#include "value/conversions.h"
#include "value/status.h"

namespace kx {

namespace {

constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);
constexpr uint8_t FloatType = static_cast<uint8_t>(TValueType::Float);
constexpr uint8_t BooleanType = static_cast<uint8_t>(TValueType::Boolean);

KX_ALWAYS_INLINE double FloatOf(const TExprValue& Value) {
  double x;
  std::memcpy(&x, &Value.Payload, sizeof x);
  return x;
}
KX_ALWAYS_INLINE int32_t IntegerOf(const TExprValue& Value) {
  int32_t n;
  std::memcpy(&n, &Value.Payload, sizeof n);
  return n;
}

KX_ALWAYS_INLINE TScalar Unpack(const TExprValue& Value) {
  TScalar s;
  std::memcpy(&s.Header, &Value, sizeof s.Header);  // the flags and type bytes
  std::memcpy(&s.Bits, &Value.Payload, sizeof s.Bits);
  return s;
}
// Stored as the header bytes and the aligned payload, the pieces its loads read.
KX_ALWAYS_INLINE void Pack(const TScalar& S, TExprValue& Value) {
  std::memcpy(&Value, &S.Header, sizeof S.Header);
  std::memcpy(&Value.Payload, &S.Bits, sizeof S.Bits);
}

// The records MakeFloat, MakeInteger and MakeBoolean make, byte for byte.
KX_ALWAYS_INLINE void SetFloat(TScalar& Value, double X) {
  Value.SetHeader(FlagOwnsPayload, FloatType);
  std::memcpy(&Value.Bits, &X, sizeof X);
}
KX_ALWAYS_INLINE void SetInteger(TScalar& Value, int32_t N) {
  Value.SetHeader(FlagOwnsPayload, IntegerType);
  Value.Bits = static_cast<uint32_t>(N);
}
KX_ALWAYS_INLINE void SetBoolean(TScalar& Value, bool B) {
  Value.SetHeader(FlagOwnsPayload, BooleanType);
  Value.Bits = B ? 1 : 0;
}
KX_ALWAYS_INLINE void SetFloat(TExprValue& Value, double X) {
  TScalar s;
  SetFloat(s, X);
  Pack(s, Value);
}

constexpr uint8_t OperatorAt[TypedOperatorCount] = {
    OpAdd, OpSubtract, OpMultiply, OpDivide, OpEqual, OpNotEqual,
    OpGreater, OpGreaterEqual, OpLess, OpLessEqual};

// A typed operation's inline path: false, having changed nothing, where the general rules
// must decide.
template <int Source, int Kinds, int Index>
KX_ALWAYS_INLINE bool Typed(const TStackEntry* Stack, int Depth, TScalar& Top, const TOp& Op) {
  constexpr uint8_t Code = OperatorAt[Index];
  constexpr bool leftFloat = Kinds == KindsFF || Kinds == KindsFI;
  constexpr bool rightFloat = Kinds == KindsFF || Kinds == KindsIF;
  // From the stack the left operand is the record below the top; else the top itself.
  double leftNumber, rightNumber;
  int32_t leftInteger, rightInteger;
  if (Source == SourceStack) {
    const TExprValue& left = Stack[Depth - 2].Value;
    leftInteger = IntegerOf(left);
    leftNumber = leftFloat ? FloatOf(left) : leftInteger;
    rightInteger = Top.Integer();
    rightNumber = rightFloat ? Top.Float() : rightInteger;
  } else {
    leftInteger = Top.Integer();
    leftNumber = leftFloat ? Top.Float() : leftInteger;
    if (Source == SourceConstant) {
      rightNumber = Op.Number;
      rightInteger = Op.Integer;
    } else {
      const TExprValue& right = *Op.Storage;
      if (right.Type != (rightFloat ? FloatType : IntegerType)) return false;  // dropped, say
      rightInteger = IntegerOf(right);
      rightNumber = rightFloat ? FloatOf(right) : rightInteger;
    }
  }
  if (Kinds == KindsII) {
    const int32_t l = leftInteger, r = rightInteger;
    if (Code == OpAdd || Code == OpSubtract) {
      SetInteger(Top, IntegerArithmetic(Code, l, r));
    } else if (Code == OpMultiply) {
      SetFloat(Top, static_cast<double>(l) * static_cast<double>(r));  // exact
    } else if (Code == OpDivide) {
      if (r == 0) return false;
      SetFloat(Top, static_cast<double>(l) / static_cast<double>(r));
    } else {
      SetBoolean(Top, Compared(Code, l, r));
    }
    return true;
  }
  const double l = leftNumber, r = rightNumber;
  if (IsComparison(Code)) {
    if (l != l || r != r) return false;
    SetBoolean(Top, Compared(Code, l, r));
    return true;
  }
  if (Code == OpDivide && r == 0) return false;
  const double x = FloatArithmetic(Code, l, r);
  if (!IsFiniteValue(x)) return false;
  SetFloat(Top, x);
  return true;
}

#if !defined(__OPTIMIZE__)
// Every typed operation by its code, for the unoptimised run loop.
bool RunTyped(const TStackEntry* Stack, int Depth, TScalar& Top, const TOp& Op) {
  switch (Op.Code) {
#define KX_TYPED_CASE(Kind, Source, Operator)                                                 \
  case Op##Source##Kind##Operator: {                                                          \
    constexpr int code = Op##Source##Kind##Operator - FirstTyped;                             \
    return Typed<code / 40, (code / TypedOperatorCount) % 4, code % TypedOperatorCount>(      \
        Stack, Depth, Top, Op);                                                               \
  }
    KX_TYPED_BINARIES(KX_TYPED_CASE)
#undef KX_TYPED_CASE
    default:
      return false;
  }
}
#endif

}  // namespace

void TCustomEvaluator::RunBinarySlowly(const TOp& Op, int StackDepth) {
  Depth = static_cast<uint8_t>(StackDepth);
  TOwnedValue right;
  if (Op.Source == SourceStack) {
    right.Get() = Pop();
  } else if (Op.Source == SourceConstant) {
    right.Get() = Op.Value;
  } else {
    ReadVariable(Op.Instruction->Variable, Op.Storage, right.Get());
  }
  TExprValue& left = Entry(Depth - 1);
  TExprValue value = ApplyBinary(Op.Operator, left, right.Get()).Release();
  FreeValue(left);
  left = value;
}

// Out of Run's frame (its arguments' array would join it), which nested calls stack up.
__attribute__((noinline)) void TCustomEvaluator::CallNumeric(const TOp& Op, int StackDepth) {
  const int count = Op.Count;
  const int first = StackDepth - count;
  double values[MaxArguments];
  for (int i = 0; i < count; ++i) values[i] = FloatOf(Entry(first + i));  // Float: sure types
  Depth = static_cast<uint8_t>(first);  // numbers: nothing of theirs to release
  double result;
  if (Op.Form(values, count, result)) {
    SetFloat(Entry(first), result);
  } else {
    // The calling convention evaluates the argument lists again: they are pure, so they
    // read the same values and call nothing.
    CallFunction(*Op.Instruction, Entry(first));
  }
  Depth = static_cast<uint8_t>(first + 1);
}

// Each operation ends by going to the next one. With GNU C++ every operation has its own
// jump there (the branch predictor then learns the formula's sequence); elsewhere a switch.
#if defined(__GNUC__)
#define KX_OPERATION(Label) Label:
#define KX_NEXT goto* Labels[(++op)->Code];
#else
#define KX_OPERATION(Label) case Label:
#define KX_NEXT \
  ++op;         \
  continue;
#endif

TScalar TCustomEvaluator::Run() {
  struct TRunGuard {
    TCustomEvaluator& Evaluator;
    explicit TRunGuard(TCustomEvaluator& E) : Evaluator(E) { Evaluator.Running = true; }
    ~TRunGuard() {
      if (Evaluator.Depth > 0) Evaluator.FreeStack();  // after a failure
      Evaluator.Running = false;
    }
  } guard(*this);
  int depth = 0;
  TScalar top{};
  TStackEntry* const stack = Stack;
  const TOp* op = Program->Ops.data();
#if defined(__GNUC__)
#define KX_TYPED_LABEL(Kind, Source, Operator) &&Op##Source##Kind##Operator,
  static const void* const Labels[] = {&&OpEnd, &&OpGeneral, &&OpPushValue, &&OpPushOwn,
                                       &&OpPushVariable, &&OpCall, &&OpCallNumeric,
                                       &&OpNegateFloat,
                                       &&OpNegateInteger, KX_TYPED_BINARIES(KX_TYPED_LABEL)};
#undef KX_TYPED_LABEL
  static_assert(sizeof Labels / sizeof Labels[0] == OpCodeCount, "one label per operation");
  goto* Labels[op->Code];
#else
  for (;;) {
    switch (op->Code) {
#endif
// Top back into its record, and the depth field up to date; and the other way round.
// The operation goes to memory too and comes back from there after the call: nothing of
// the loop's state is then live across a call, and the fast paths keep it in registers
// that need no saving on entry.
#define KX_SETTLE                                   \
  if (depth > 0) Pack(top, stack[depth - 1].Value); \
  Depth = static_cast<uint8_t>(depth);              \
  Resume = op;
#define KX_RELOAD \
  op = Resume;    \
  depth = Depth;  \
  top = depth > 0 ? Unpack(stack[depth - 1].Value) : TScalar{};
// After a call that left its value in the first free entry, not yet counted.
#define KX_RELOAD_PUSHED \
  op = Resume;           \
  depth = Depth;         \
  top = Unpack(stack[depth++].Value);
  KX_OPERATION(OpGeneral)
  KX_SETTLE
  RunInstruction(*op->Instruction);
  KX_RELOAD
  KX_NEXT
  KX_OPERATION(OpPushValue)
  if (depth > 0) Pack(top, stack[depth - 1].Value);
  top = Unpack(op->Value);
  ++depth;
  KX_NEXT
  KX_OPERATION(OpPushOwn)
  if (op->Storage->Type == op->Type) {
    if (depth > 0) Pack(top, stack[depth - 1].Value);
    top = Unpack(*op->Storage);
    ++depth;
    KX_NEXT
  }
  goto read_variable;  // no longer of its type: the read reports it
  KX_OPERATION(OpPushVariable)
read_variable:
  KX_SETTLE
  ReadVariable(op->Instruction->Variable, op->Storage, stack[depth].Value);
  KX_RELOAD_PUSHED
  KX_NEXT
  KX_OPERATION(OpCall)
  KX_SETTLE
  CallFunction(*op->Instruction, stack[depth].Value);
  KX_RELOAD_PUSHED
  KX_NEXT
  KX_OPERATION(OpCallNumeric)
  KX_SETTLE
  CallNumeric(*op, depth);
  KX_RELOAD
  KX_NEXT
  KX_OPERATION(OpNegateFloat) {
    const double x = top.Float() * -1.0;
    std::memcpy(&top.Bits, &x, sizeof x);
  }
  KX_NEXT
  KX_OPERATION(OpNegateInteger)
  top.Bits = (top.Bits & ~uint64_t{0xFFFFFFFF}) | (0u - static_cast<uint32_t>(top.Bits));
  KX_NEXT
#if defined(__OPTIMIZE__)
  // Each typed operation inline, with its types and source fixed.
#define KX_TYPED_BODY(Kind, Source, Operator)                                                \
  KX_OPERATION(Op##Source##Kind##Operator) {                                                 \
    constexpr int code = Op##Source##Kind##Operator - FirstTyped;                            \
    if (Typed<code / 40, (code / TypedOperatorCount) % 4, code % TypedOperatorCount>(        \
            stack, depth, top, *op)) {                                                       \
      if (code / 40 == SourceStack) --depth;                                                 \
    } else {                                                                                 \
      KX_SETTLE                                                                              \
      RunBinarySlowly(*op, depth);                                                           \
      KX_RELOAD                                                                              \
    }                                                                                        \
  }                                                                                          \
  KX_NEXT
  KX_TYPED_BINARIES(KX_TYPED_BODY)
#undef KX_TYPED_BODY
#else
  // Unoptimised, every inlined copy would keep stack slots of its own in this frame,
  // which nested calls stack up: the typed operations share one call instead.
#define KX_TYPED_BODY(Kind, Source, Operator) KX_OPERATION(Op##Source##Kind##Operator)
  KX_TYPED_BINARIES(KX_TYPED_BODY)
#undef KX_TYPED_BODY
  if (RunTyped(stack, depth, top, *op)) {
    if (op->Source == SourceStack) --depth;
  } else {
    KX_SETTLE
    RunBinarySlowly(*op, depth);
    KX_RELOAD
  }
  KX_NEXT
#endif
#if !defined(__GNUC__)
      case OpEnd:
        goto finished;
      default:
        break;
    }
  }
#endif
  KX_OPERATION(OpEnd)
#if !defined(__GNUC__)
finished:
#endif
  // The common end: one scalar left and nothing to store. It leaves in registers, and
  // entry 0 is not touched.
  if (depth == 1 && !HasAssignment && !HoldsText(top)) {
    Depth = 0;  // a general operation on the way may have counted entries
    return top;
  }
  // Otherwise the top value is the result and stays in entry 0 for the caller.
  KX_SETTLE
  return FinishRun();
}

// The uncommon end of a run, out of Run's frame, which nested calls stack up: the stack
// holds Depth entries, the top one written back.
__attribute__((noinline)) TScalar TCustomEvaluator::FinishRun() {
  TStackEntry* const stack = Stack;
  const int depth = Depth;
  // Anything left below the result is a missing operator.
  if (depth > 1) {
    TExprValue result = stack[depth - 1].Value;
    InitValue(stack[depth - 1].Value, TValueType::NoValue);
    Depth = static_cast<uint8_t>(depth - 1);
    TOwnedValue owned;
    owned.Get() = result;
    throw EExpressionError(StatusMissingOperator);
  }
  if (depth == 0) InitValue(stack[0].Value, TValueType::NoValue);
  Depth = 0;
  if (HasAssignment) {
    // Counted again while the hook runs, so a failure releases the result.
    Depth = 1;
    StoreAssignment(stack[0].Value);
    if (StoredConversion != TValueType::NoValue && TypeOf(stack[0].Value) != StoredConversion)
      ConvertValue(stack[0].Value, StoredConversion);
    Depth = 0;
  }
  TScalar inEntry{};
  inEntry.SetHeader(0, ResultInEntry);
  return inEntry;
}

#undef KX_RELOAD_PUSHED
#undef KX_RELOAD
#undef KX_SETTLE
#undef KX_NEXT
#undef KX_OPERATION

TOwnedValue TCustomEvaluator::Execute() {
  // The stack is a field: a hook or function that ran this list again from inside would
  // overwrite the values the outer run still holds.
  if (Running) throw EExpressionError(StatusStackOverflow);
  if (!ProgramReady) Lower();
  const TScalar scalar = Run();
  TOwnedValue result;
  if (scalar.Type() == ResultInEntry) {
    result.Get() = Entry(0);
  } else {
    Pack(scalar, result.Get());
  }
  return result;
}


}  // namespace kx

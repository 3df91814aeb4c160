// The run loop: one pass over the program. Typed operations run inline on the payloads of
// the stack's records; every other operation, and every typed one whose inline path gives
// up (a result that is not finite, a zero divisor, a NaN compared, a record that no longer
// holds its type), runs by the general rules of execute.cpp, which decide the outcome
// exactly. The stack always holds whole records, so the general rules and the release
// after a failure find it as they expect: the depth field is brought up to date before
// anything that can fail.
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

// The records MakeFloat, MakeInteger and MakeBoolean make, byte for byte.
KX_ALWAYS_INLINE void SetHeader(TExprValue& Value, uint8_t Type) {
  const uint16_t header = static_cast<uint16_t>(FlagOwnsPayload | Type << 8);
  std::memcpy(&Value, &header, sizeof header);
}
KX_ALWAYS_INLINE void SetFloat(TExprValue& Value, double X) {
  SetHeader(Value, FloatType);
  std::memcpy(&Value.Payload, &X, sizeof X);
}
KX_ALWAYS_INLINE void SetInteger(TExprValue& Value, int32_t N) {
  SetHeader(Value, IntegerType);
  const uint64_t bits = static_cast<uint32_t>(N);
  std::memcpy(&Value.Payload, &bits, sizeof bits);
}
KX_ALWAYS_INLINE void SetBoolean(TExprValue& Value, bool B) {
  SetHeader(Value, BooleanType);
  const uint64_t bits = B ? 1 : 0;
  std::memcpy(&Value.Payload, &bits, sizeof bits);
}

constexpr uint8_t OperatorAt[TypedOperatorCount] = {
    OpAdd, OpSubtract, OpMultiply, OpDivide, OpEqual, OpNotEqual,
    OpGreater, OpGreaterEqual, OpLess, OpLessEqual};

// A typed operation's inline path: false, having changed nothing, where the general rules
// must decide.
template <int Source, int Kinds, int Index>
KX_ALWAYS_INLINE bool Typed(TStackEntry* Stack, int Depth, const TOp& Op) {
  constexpr uint8_t Code = OperatorAt[Index];
  constexpr bool leftFloat = Kinds == KindsFF || Kinds == KindsFI;
  constexpr bool rightFloat = Kinds == KindsFF || Kinds == KindsIF;
  TExprValue& left = Stack[Depth - (Source == SourceStack ? 2 : 1)].Value;
  double rightNumber;
  int32_t rightInteger = 0;
  if (Source == SourceStack) {
    const TExprValue& right = Stack[Depth - 1].Value;
    rightInteger = IntegerOf(right);
    rightNumber = rightFloat ? FloatOf(right) : rightInteger;
  } else if (Source == SourceConstant) {
    rightNumber = Op.Number;
    rightInteger = Op.Integer;
  } else {
    const TExprValue& right = *Op.Storage;
    if (right.Type != (rightFloat ? FloatType : IntegerType)) return false;  // dropped, say
    rightInteger = IntegerOf(right);
    rightNumber = rightFloat ? FloatOf(right) : rightInteger;
  }
  if (Kinds == KindsII) {
    const int32_t l = IntegerOf(left), r = rightInteger;
    if (Code == OpAdd || Code == OpSubtract) {
      SetInteger(left, IntegerArithmetic(Code, l, r));
    } else if (Code == OpMultiply) {
      SetFloat(left, static_cast<double>(l) * static_cast<double>(r));  // exact
    } else if (Code == OpDivide) {
      if (r == 0) return false;
      SetFloat(left, static_cast<double>(l) / static_cast<double>(r));
    } else {
      SetBoolean(left, Compared(Code, l, r));
    }
    return true;
  }
  const double l = leftFloat ? FloatOf(left) : IntegerOf(left), r = rightNumber;
  if (IsComparison(Code)) {
    if (l != l || r != r) return false;
    SetBoolean(left, Compared(Code, l, r));
    return true;
  }
  if (Code == OpDivide && r == 0) return false;
  const double x = FloatArithmetic(Code, l, r);
  if (!IsFiniteValue(x)) return false;
  SetFloat(left, x);
  return true;
}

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

void TCustomEvaluator::CallNumeric(const TOp& Op, TExprValue& Value) {
  const TParamlist& arguments = *Op.Instruction->Arguments;
  double values[MaxArguments];
  const int count = arguments.Count();
  for (int i = 0; i < count; ++i) {
    // Checked again here: an argument's hooks may have changed since the lowering.
    const TCustomEvaluator& argument = arguments.Item(i);
    const TOp& read = argument.Program->Ops[0];
    if (argument.ProgramReady && read.Code == OpPushValue && read.Value.Type == FloatType) {
      values[i] = read.Number;
    } else if (argument.ProgramReady && read.Code == OpPushOwn && read.Type == FloatType &&
               read.Storage->Type == FloatType) {
      values[i] = FloatOf(*read.Storage);
    } else {
      CallFunction(*Op.Instruction, Value);  // the general read reports what became of it
      return;
    }
  }
  double result;
  if (Op.Form(values, count, result)) {
    SetFloat(Value, result);
  } else {
    CallFunction(*Op.Instruction, Value);  // reads the same values again: nothing calls out
  }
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

void TCustomEvaluator::Run() {
  struct TRunGuard {
    TCustomEvaluator& Evaluator;
    explicit TRunGuard(TCustomEvaluator& E) : Evaluator(E) { Evaluator.Running = true; }
    ~TRunGuard() {
      if (Evaluator.Depth > 0) Evaluator.ReleaseStack();  // after a failure
      Evaluator.Running = false;
    }
  } guard(*this);
  int depth = 0;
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
  KX_OPERATION(OpGeneral)
  Depth = static_cast<uint8_t>(depth);
  RunInstruction(*op->Instruction);
  depth = Depth;
  KX_NEXT
  KX_OPERATION(OpPushValue)
  stack[depth++].Value = op->Value;
  KX_NEXT
  KX_OPERATION(OpPushOwn)
  if (op->Storage->Type == op->Type) {
    stack[depth++].Value = *op->Storage;
    KX_NEXT
  }
  goto read_variable;  // no longer of its type: the read reports it
  KX_OPERATION(OpPushVariable)
read_variable:
  Depth = static_cast<uint8_t>(depth);
  ReadVariable(op->Instruction->Variable, op->Storage, stack[depth].Value);
  ++depth;
  KX_NEXT
  KX_OPERATION(OpCall)
  Depth = static_cast<uint8_t>(depth);
  CallFunction(*op->Instruction, stack[depth].Value);
  ++depth;
  KX_NEXT
  KX_OPERATION(OpCallNumeric)
  Depth = static_cast<uint8_t>(depth);
  CallNumeric(*op, stack[depth].Value);
  ++depth;
  KX_NEXT
  KX_OPERATION(OpNegateFloat) {
    TExprValue& value = stack[depth - 1].Value;
    const double x = FloatOf(value) * -1.0;
    std::memcpy(&value.Payload, &x, sizeof x);
  }
  KX_NEXT
  KX_OPERATION(OpNegateInteger) {
    TExprValue& value = stack[depth - 1].Value;
    const int32_t n = static_cast<int32_t>(0u - static_cast<uint32_t>(IntegerOf(value)));
    std::memcpy(&value.Payload, &n, sizeof n);
  }
  KX_NEXT
#define KX_TYPED_BODY(Kind, Source, Operator)                                                \
  KX_OPERATION(Op##Source##Kind##Operator) {                                                 \
    constexpr int code = Op##Source##Kind##Operator - FirstTyped;                            \
    if (Typed<code / 40, (code / TypedOperatorCount) % 4, code % TypedOperatorCount>(        \
            stack, depth, *op)) {                                                            \
      if (code / 40 == SourceStack) --depth;                                                 \
    } else {                                                                                 \
      RunBinarySlowly(*op, depth);                                                           \
      depth = Depth;                                                                         \
    }                                                                                        \
  }                                                                                          \
  KX_NEXT
  KX_TYPED_BINARIES(KX_TYPED_BODY)
#undef KX_TYPED_BODY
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
  // The top value is the result and stays in entry 0 for the caller; anything left below
  // it is a missing operator.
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
}

#undef KX_NEXT
#undef KX_OPERATION

TOwnedValue TCustomEvaluator::Execute() {
  // The stack is a field: a hook or function that ran this list again from inside would
  // overwrite the values the outer run still holds.
  if (Running) throw EExpressionError(StatusStackOverflow);
  if (!ProgramReady) Lower();
  Run();
  TOwnedValue result;
  result.Get() = Entry(0);
  return result;
}

TValueType TCustomEvaluator::ExecuteScalar(uint64_t& Payload) {
  if (Running || !ProgramReady) {
    if (Running) throw EExpressionError(StatusStackOverflow);
    Lower();
  }
  Run();
  TExprValue& result = Entry(0);
  std::memcpy(&Payload, &result.Payload, sizeof Payload);
  FreeValue(result);
  return TypeOf(result);
}

}  // namespace kx

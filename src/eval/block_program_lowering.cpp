// Block runs made from a formula's lowered program. The lowering walks the program's
// operations with the types each stack entry is sure to have (the run loop's own), and
// gives each operation its block form; a nested call's arguments are walked in place, so
// their values land on the block stack where the call takes them.
#include <cstring>
#include <string>

#include "eval/block_program_ops.h"
#include "eval/operator_rules.h"
#include "symbols/symbol_table.h"

namespace kx {

namespace {

constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);
constexpr uint8_t FloatType = static_cast<uint8_t>(TValueType::Float);

bool IsNumber(uint8_t Type) { return Type == IntegerType || Type == FloatType; }

// A built-in with a block form of its own, beside the ones called row by row.
enum class TCallForm : uint8_t { Rows, Elementary, Absolute, SquareRoot, Greatest, Least };

struct TPureBuiltin {
  const char* Name;
  TCallForm Form;
  TElementary Function = TElementary::Sin;  // Elementary
};

// Built-ins whose result depends on their numeric arguments alone: called once per row in
// any order, they give what the row-by-row calls give. (RAND, the clock functions and host
// functions are not among them, and run row by row.)
constexpr TPureBuiltin PureBuiltins[] = {
    {"SIN", TCallForm::Elementary, TElementary::Sin},
    {"COS", TCallForm::Elementary, TElementary::Cos},
    {"EXP", TCallForm::Elementary, TElementary::Exp},
    {"LN", TCallForm::Elementary, TElementary::Log},
    {"ABS", TCallForm::Absolute}, {"SQRT", TCallForm::SquareRoot},
    {"MAX", TCallForm::Greatest}, {"MIN", TCallForm::Least},
    {"SGN", TCallForm::Rows}, {"INT", TCallForm::Rows}, {"FRAC", TCallForm::Rows},
    {"CEILING", TCallForm::Rows}, {"FLOOR", TCallForm::Rows}, {"ROUND", TCallForm::Rows},
    {"SQR", TCallForm::Rows}, {"LOG", TCallForm::Rows}, {"FACT", TCallForm::Rows},
    {"DEGREES", TCallForm::Rows}, {"RADIANS", TCallForm::Rows}, {"TAN", TCallForm::Rows},
    {"COT", TCallForm::Rows}, {"SEC", TCallForm::Rows}, {"CSC", TCallForm::Rows},
    {"ASIN", TCallForm::Rows}, {"ACOS", TCallForm::Rows}, {"ATAN", TCallForm::Rows},
    {"ACOT", TCallForm::Rows}, {"ASEC", TCallForm::Rows}, {"ACSC", TCallForm::Rows},
    {"SINH", TCallForm::Rows}, {"COSH", TCallForm::Rows}, {"TANH", TCallForm::Rows},
    {"COTH", TCallForm::Rows}, {"SECH", TCallForm::Rows}, {"CSCH", TCallForm::Rows},
    {"ASINH", TCallForm::Rows}, {"ACOSH", TCallForm::Rows}, {"ATANH", TCallForm::Rows},
    {"ACOTH", TCallForm::Rows}, {"ASECH", TCallForm::Rows}, {"ACSCH", TCallForm::Rows},
    {"SUM", TCallForm::Rows}, {"PRODUCT", TCallForm::Rows}, {"AVG", TCallForm::Rows},
};

const TPureBuiltin* PureBuiltinOf(TFunctionProc Proc) {
  if (SymbolTable == nullptr) return nullptr;
  const std::string name = SymbolTable->FunctionNameOf(Proc);  // empty unless unique
  for (const TPureBuiltin& builtin : PureBuiltins)
    if (name == builtin.Name) return &builtin;
  return nullptr;
}

// Deeper nesting of calls runs row by row: the lowering recurses once per level.
constexpr int MaxBlockNesting = 16;

using TBlockOp = TBlockProgram::TOp;

// What lowering knows of each entry of the block stack while it walks a program.
struct TLowering {
  const TBlockResolver& Resolve;
  std::vector<TBlockOp>& Ops;
  uint8_t Types[EvaluationStackSize];
  bool Computed[EvaluationStackSize];  // made by an operator or a call
  uint8_t Flags[EvaluationStackSize];  // the header flags the entry's record would have
  int Producers[EvaluationStackSize];  // the Binary operation that made the entry, or -1
  int Depth = 0;
  int Deepest = 0;

  bool Push(const TBlockOp& Op, uint8_t Type, uint8_t EntryFlags, bool Made) {
    if (Depth == EvaluationStackSize) return false;
    Ops.push_back(Op);
    Types[Depth] = Type;
    Flags[Depth] = EntryFlags;
    Producers[Depth] = -1;
    Computed[Depth++] = Made;
    if (Depth > Deepest) Deepest = Depth;
    return true;
  }
  // The top entry as an operation left it: a made record of Type.
  void Made(uint8_t Type) {
    Types[Depth - 1] = Type;
    Flags[Depth - 1] = FlagOwnsPayload;
    Producers[Depth - 1] = -1;
    Computed[Depth - 1] = true;
  }
};

bool LowerProgram(TCustomEvaluator& List, TLowering& State, int Nesting);

bool PushConstant(const kx::TOp& Op, TLowering& State) {
  if (!IsNumber(Op.Value.Type)) return false;
  TBlockOp op;
  op.Kind = TBlockOp::Constant;
  int32_t n;
  std::memcpy(&n, &Op.Value.Payload, sizeof n);
  std::memcpy(&op.Number, &Op.Value.Payload, sizeof op.Number);
  if (Op.Value.Type == IntegerType) op.Number = n;
  return State.Push(op, Op.Value.Type, Op.Value.Flags, false);
}

// A bound variable of a numeric type: from its column, or its record for every row.
bool PushLoad(const kx::TOp& Op, TLowering& State) {
  if (!IsNumber(Op.Type) || Op.Storage == nullptr) return false;
  TBlockOp op;
  op.Kind = TBlockOp::Load;
  op.Type = Op.Type;
  op.Source = State.Resolve(Op.Instruction->Variable);
  // A Float column would have to be converted to an Integer variable, by rules of its
  // own: left to the general path.
  if (op.Source.Kind == TBlockSource::None ||
      (op.Source.Kind == TBlockSource::FloatColumn && Op.Type != FloatType))
    return false;
  op.Prefetch = op.Source.Kind != TBlockSource::Record;
  for (const TBlockOp& earlier : State.Ops)
    if (earlier.Kind == TBlockOp::Load && earlier.Source.Data == op.Source.Data)
      op.Prefetch = false;
  uint8_t flags = FlagOwnsPayload;  // rows of a column are stored as made records
  if (op.Source.Kind == TBlockSource::Record) {
    op.Record = Op.Storage;
    flags = Op.Storage->Flags;
  }
  return State.Push(op, Op.Type, flags, false);
}

// The call on the top Count entries of the block stack, which hold its arguments.
bool CallOnStack(const TInstruction& Call, const TPureBuiltin& Builtin, int Count,
                 const TCustomEvaluator& List, TLowering& State) {
  const uint8_t result = static_cast<uint8_t>(Call.Type);
  if (!IsNumber(result) || Count == 0 || Count > MaxArguments || State.Depth < Count)
    return false;
  TBlockOp op;
  op.Kind = TBlockOp::Call;
  op.Proc = Call.Proc;
  op.UserData = List.UserData;
  op.Type = result;
  op.ArgCount = static_cast<uint8_t>(Count);
  bool floats = true;
  for (int a = 0; a < Count; ++a) {
    const int entry = State.Depth - Count + a;
    if (!IsNumber(State.Types[entry])) return false;
    op.ArgTypes[a] = State.Types[entry];
    op.ArgFlags[a] = State.Flags[entry];
    floats = floats && op.ArgTypes[a] == FloatType;
  }
  op.Form = floats ? NumericFormOf(op.Proc) : nullptr;
  // The built-ins with a numeric form give its results: the block forms give the same.
  if (op.Form != nullptr && result == FloatType) {
    switch (Builtin.Form) {
      case TCallForm::Elementary:
        op.Kind = TBlockOp::Elementary;
        op.Function = Builtin.Function;
        break;
      case TCallForm::Absolute: op.Kind = TBlockOp::Absolute; break;
      case TCallForm::SquareRoot: op.Kind = TBlockOp::SquareRoot; break;
      case TCallForm::Greatest: case TCallForm::Least:
        op.Kind = TBlockOp::Fold;
        op.Operator = Builtin.Form == TCallForm::Greatest ? BlockGreatest : BlockLeast;
        break;
      case TCallForm::Rows:
        break;
    }
    if (op.Kind != TBlockOp::Fold && Count != 1) op.Kind = TBlockOp::Call;
  }
  State.Ops.push_back(op);
  State.Depth -= Count - 1;
  State.Made(result);
  return true;
}

// A call whose arguments are lists of their own: they are walked in place first.
bool LowerCall(const TInstruction& Call, TCustomEvaluator& List, TLowering& State,
               int Nesting) {
  const int count = Call.Arguments == nullptr ? 0 : Call.Arguments->Count();
  const TPureBuiltin* builtin = PureBuiltinOf(Call.Proc);
  if (builtin == nullptr || count == 0 || count > MaxArguments || Nesting >= MaxBlockNesting)
    return false;
  for (int a = 0; a < count; ++a) {
    TCustomEvaluator& argument = Call.Arguments->Item(a);
    const int before = State.Depth;
    if (!LowerProgram(argument, State, Nesting + 1) || State.Depth != before + 1) return false;
  }
  return CallOnStack(Call, *builtin, count, List, State);
}

// A typed binary operation: its right operand joins the block stack first when the
// program takes it from a constant or a record, then the operator over both.
bool LowerTyped(const kx::TOp& Op, TLowering& State) {
  if (Op.Source == SourceConstant && !PushConstant(Op, State)) return false;
  if (Op.Source == SourceOwn && !PushLoad(Op, State)) return false;
  if (State.Depth < 2) return false;
  const uint8_t left = State.Types[State.Depth - 2], right = State.Types[State.Depth - 1];
  // The operand kinds the operation was made for, which the types here must be.
  const int kinds = (Op.Code - FirstTyped) / TypedOperatorCount % 4;
  const bool leftFloat = kinds == KindsFF || kinds == KindsFI;
  const bool rightFloat = kinds == KindsFF || kinds == KindsIF;
  if (!IsNumber(left) || !IsNumber(right) || (left == FloatType) != leftFloat ||
      (right == FloatType) != rightFloat)
    return false;
  TBlockOp op;
  op.Kind = TBlockOp::Binary;
  const bool integers = !leftFloat && !rightFloat;
  if (IsComparison(Op.Operator)) {
    op.Operator = static_cast<uint8_t>(BlockEqual + (Op.Operator - OpEqual));
  } else if (Op.Operator < OpAdd || Op.Operator > OpDivide) {
    return false;
  } else if (integers && (Op.Operator == OpAdd || Op.Operator == OpSubtract)) {
    op.Operator = Op.Operator == OpAdd ? BlockAddWrapping : BlockSubtractWrapping;
  } else {
    op.Operator = static_cast<uint8_t>(BlockAdd + (Op.Operator - OpAdd));
  }
  // Values that are not finite stay so through + - * and as a dividend.
  const bool carries = op.Operator <= BlockDivide;
  if (carries) {
    const int leftProducer = State.Producers[State.Depth - 2];
    const int rightProducer = State.Producers[State.Depth - 1];
    if (leftProducer >= 0) State.Ops[static_cast<std::size_t>(leftProducer)].Check = false;
    if (rightProducer >= 0 && op.Operator != BlockDivide)
      State.Ops[static_cast<std::size_t>(rightProducer)].Check = false;
  }
  State.Ops.push_back(op);
  --State.Depth;
  State.Made(static_cast<uint8_t>(RuleType(static_cast<TValueType>(left),
                                           static_cast<TValueType>(right), Op.Operator)));
  if (carries) State.Producers[State.Depth - 1] = static_cast<int>(State.Ops.size() - 1);
  return true;
}

bool LowerOperation(const kx::TOp& Op, TCustomEvaluator& List, TLowering& State,
                    int Nesting) {
  switch (Op.Code) {
    case OpPushValue:
      return PushConstant(Op, State);
    case OpPushOwn:
      return PushLoad(Op, State);
    case OpCall:
      return LowerCall(*Op.Instruction, List, State, Nesting);
    case OpCallNumeric: {
      // Its arguments are on the stack already, lowered before it.
      const TPureBuiltin* builtin = PureBuiltinOf(Op.Instruction->Proc);
      return builtin != nullptr && CallOnStack(*Op.Instruction, *builtin, Op.Count, List, State);
    }
    case OpNegateFloat: case OpNegateInteger: {
      const uint8_t wanted = Op.Code == OpNegateFloat ? FloatType : IntegerType;
      if (State.Depth < 1 || State.Types[State.Depth - 1] != wanted) return false;
      TBlockOp op;
      op.Kind = Op.Code == OpNegateFloat ? TBlockOp::Negate : TBlockOp::NegateWrapping;
      State.Ops.push_back(op);
      return true;  // the record keeps its header
    }
    case OpGeneral: {
      // A conversion to Float: exact on doubles, only the record changes.
      const TInstruction& in = *Op.Instruction;
      if (in.Opcode != opConvert || in.Type != TValueType::Float || State.Depth < 1 ||
          !IsNumber(State.Types[State.Depth - 1]))
        return false;
      const int producer = State.Producers[State.Depth - 1];
      State.Made(FloatType);
      State.Producers[State.Depth - 1] = producer;  // the value is the same
      return true;
    }
    default:
      if (Op.Code >= FirstTyped && Op.Code < OpCodeCount) return LowerTyped(Op, State);
      return false;  // host variables, and operations without a block form
  }
}

bool LowerProgram(TCustomEvaluator& List, TLowering& State, int Nesting) {
  if (List.HasAssignment) return false;
  for (const kx::TOp& op : List.LoweredProgram().Ops) {
    if (op.Code == OpEnd) return true;
    if (!LowerOperation(op, List, State, Nesting)) return false;
  }
  return false;
}

}  // namespace

std::unique_ptr<TBlockProgram> TBlockProgram::Lower(TCustomEvaluator& List,
                                                    const TBlockResolver& Resolve) {
  std::unique_ptr<TBlockProgram> program(new TBlockProgram());
  TLowering state{Resolve, program->Ops, {}, {}, {}, {}};
  if (!LowerProgram(List, state, 0)) return nullptr;
  // A result an operator made has the header bytes of a made record; a lone constant or
  // variable would carry its own.
  if (state.Depth != 1 || !state.Computed[0] || program->Ops.empty()) return nullptr;
  program->Result = static_cast<TValueType>(state.Types[0]);
  // Left uninitialised: every row a run reads it has written first.
  // Two blocks per entry, on a cache line's boundary.
  const std::size_t doubles = static_cast<std::size_t>(2 * state.Deepest) * BlockRows;
  program->Scratch.reset(new double[doubles + 8]);
  const uintptr_t start = reinterpret_cast<uintptr_t>(program->Scratch.get());
  program->Blocks = program->Scratch.get() + (64 - start % 64) % 64 / sizeof(double);
  return program;
}

}  // namespace kx

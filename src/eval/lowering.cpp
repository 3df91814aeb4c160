// Lowering the instruction list into the program the run loop executes.
//
// The lowering follows the stack as the list will leave it, with the type each entry is
// sure to have: a constant's, a variable's declared type (a read that gives another type
// fails with 12), a call's declared result (checked when the function returns), a
// conversion's target, and what the operator rules give for sure types. An operator whose
// operands are sure to be Integer or Float becomes a typed operation; everything else runs
// by the general rules. Where the list would overflow the stack or lack an operand, that
// instruction and all after it run by the general rules, which report it.
#include <cstring>

#include "eval/evaluator.h"
#include "eval/operator_rules.h"

namespace kx {

bool GeneralRulesOnly = false;

namespace {

constexpr uint8_t Unsure = NoType;
constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);
constexpr uint8_t FloatType = static_cast<uint8_t>(TValueType::Float);

bool IsNumber(uint8_t Type) { return Type == IntegerType || Type == FloatType; }

// Types whose records copy byte for byte and own nothing.
bool IsScalar(uint8_t Type) {
  switch (static_cast<TValueType>(Type)) {
    case TValueType::Integer: case TValueType::Boolean: case TValueType::Char:
    case TValueType::Float: case TValueType::Date: case TValueType::BOOL:
    case TValueType::ANY:
      return true;
    default:
      return false;
  }
}

// The index of Code among the typed operators, or -1.
int TypedIndex(uint8_t Code) {
  if (Code >= OpAdd && Code <= OpDivide) return Code - OpAdd;
  if (IsComparison(Code)) return 4 + (Code - OpEqual);
  return -1;
}

int KindsOf(uint8_t Left, uint8_t Right) {
  if (Left == FloatType) return Right == FloatType ? KindsFF : KindsFI;
  return Right == FloatType ? KindsIF : KindsII;
}

}  // namespace

// A call that can run on doubles: a built-in with a numeric form and a Float result, whose
// arguments are each a pure list (no call in it, no assignment) sure to leave a Float and
// reading through this list's hooks. Their operations are appended to Ops, to leave the
// arguments on the stack for the call, and the count is returned; 0, with nothing
// appended, where the call keeps its calling convention. Only lists without calls are
// lowered here: lowering nested calls would recurse once per level, and a formula at the
// nesting limit must compile on a small thread stack. Below is the entries under the call;
// MaxDepth grows to what the arguments hold.
int TCustomEvaluator::InlineNumericArguments(const TInstruction& Call, int Below,
                                             std::vector<TOp>& Ops, int& MaxDepth) {
  if (Call.Type != TValueType::Float || NumericFormOf(Call.Proc) == nullptr) return 0;
  if (Call.Arguments == nullptr || Call.Arguments->Count() == 0) return 0;
  const int count = Call.Arguments->Count();
  if (count > MaxArguments) return 0;
  int most = MaxDepth;
  for (int i = 0; i < count; ++i) {
    TCustomEvaluator& argument = Call.Arguments->Item(i);
    if (argument.HasAssignment || argument.Running) return 0;
    if (argument.OnGetVariable != OnGetVariable ||
        argument.OnGetBracketVariable != OnGetBracketVariable)
      return 0;  // it would read its variables otherwise than this list
    for (const auto& instruction : argument.Instructions)
      if (instruction->Opcode == opCall) return 0;
    if (!argument.ProgramReady) argument.Lower();  // no call in it: no deeper lowering
    const TProgram& program = *argument.Program;
    if (!program.Pure || program.ResultType != FloatType) return 0;
    if (Below + i + program.MaxDepth > EvaluationStackSize) return 0;
    if (Below + i + program.MaxDepth > most) most = Below + i + program.MaxDepth;
  }
  for (int i = 0; i < count; ++i) {
    const std::vector<TOp>& ops = Call.Arguments->Item(i).Program->Ops;
    Ops.insert(Ops.end(), ops.begin(), ops.end() - 1);  // all but its OpEnd
  }
  MaxDepth = most;
  return count;
}

namespace {

// An operation RunPure can run: it reads only constants and bound records of number-like
// types and computes on numbers. Constants are finite, so that the pure run only has
// to test what it computes.
bool PureOperation(const TOp& Op) {
  switch (Op.Code) {
    case OpEnd: case OpNegateFloat: case OpNegateInteger: case OpCallNumeric:
      return true;
    case OpGeneral: case OpPushVariable: case OpCall:
      return false;
    case OpPushValue:
      return Op.Value.Type != FloatType || IsFiniteValue(Op.Number);
    case OpPushOwn:
      return Op.Type != static_cast<uint8_t>(TValueType::ANY);  // its record changes type
    default:  // the typed binaries
      return Op.Source != SourceConstant || IsFiniteValue(Op.Number);
  }
}

// A numeric call that RunPure computes itself: the least or greatest of two.
bool InlineExtreme(const TOp& Op) {
  return Op.Code == OpCallNumeric && Op.Count == 2 && Op.Kind != TNumericKind::Other;
}

// Where RunPure runs each operation, from its published table; false, with nothing
// filled in, for a result of another type (or while there is no table).
bool PureLabelsFor(TProgram& Program, const void* const* Labels) {
  int end;
  switch (static_cast<TValueType>(Program.ResultType)) {
    case TValueType::Float: end = OpCodeCount; break;
    case TValueType::Integer: end = OpCodeCount + 1; break;
    case TValueType::Boolean: end = OpCodeCount + 2; break;
    default: return false;
  }
  if (Labels == nullptr) return false;
  for (TOp& op : Program.Ops) {
    int label = op.Code == OpEnd ? end : op.Code;
    if (op.Code == OpPushOwn && op.Type == FloatType) label = PurePushOwnFloat;
    if (&op == &Program.Ops[0] && op.Code == OpPushValue) label = PureFirstPushValue;
    if (&op == &Program.Ops[0] && op.Code == OpPushOwn)
      label = op.Type == FloatType ? PureFirstPushOwnFloat : PureFirstPushOwn;
    if (op.Code == OpCallNumeric && op.Count == 1) label = PureCallOfOne;
    if (InlineExtreme(op))
      label = op.Kind == TNumericKind::Least ? PureLeastOfTwo : PureGreatestOfTwo;
    op.PureLabel = Labels[label];
  }
  return true;
}

}  // namespace

std::atomic<const void* const*> PureRunLabels[2] = {{nullptr}, {nullptr}};

void TCustomEvaluator::Lower() {
  auto program = std::make_unique<TProgram>();
  std::vector<TOp>& ops = program->Ops;
  ops.reserve(Instructions.size() + 1);
  uint8_t types[EvaluationStackSize];
  // Where the operations that leave each entry begin (a program has far fewer than 2^32).
  uint32_t starts[EvaluationStackSize];
  int depth = 0;
  int maxDepth = 0;
  bool depthKnown = true;
  bool lastIsOperand = false;  // the last operation pushes a number a binary can take in
  for (const auto& instruction : Instructions) {
    const TInstruction& in = *instruction;
    TOp op;
    op.Instruction = &in;
    op.Code = OpGeneral;
    const bool previousIsOperand = lastIsOperand;
    lastIsOperand = false;
    if (!depthKnown || GeneralRulesOnly) {
      ops.push_back(op);
      continue;
    }
    switch (in.Opcode) {
      case opPushConst: case opPushVar: case opCall: {
        if (depth == EvaluationStackSize) {
          depthKnown = false;  // this push overflows: the general rules say so
          break;
        }
        uint8_t type = Unsure;
        std::size_t start = ops.size();
        if (in.Opcode == opPushConst) {
          type = in.Constant.Type;
          if (IsScalar(type)) {
            op.Code = OpPushValue;
            op.Value = in.Constant;
            if (type == IntegerType) op.Number = op.Integer = in.Constant.Payload.Integer;
            if (type == FloatType) op.Number = in.Constant.Payload.Float;
            lastIsOperand = IsNumber(type);
          }
        } else if (in.Opcode == opPushVar) {
          type = static_cast<uint8_t>(in.Variable.Type);
          op.Type = type;
          op.Storage = BoundRecord(in.Variable);
          op.Code = op.Storage != nullptr && IsScalar(type) ? OpPushOwn : OpPushVariable;
          lastIsOperand = op.Code == OpPushOwn && IsNumber(type);
        } else {
          start = ops.size();
          op.Count = static_cast<uint8_t>(InlineNumericArguments(in, depth, ops, maxDepth));
          op.Code = op.Count > 0 ? OpCallNumeric : OpCall;
          op.Form = op.Count > 0 ? NumericFormOf(in.Proc) : nullptr;
          op.Kind = op.Count > 0 ? NumericKindOf(in.Proc) : TNumericKind::Other;
          if (in.Type != TValueType::ANY) type = static_cast<uint8_t>(in.Type);
        }
        starts[depth] = static_cast<uint32_t>(start);
        types[depth++] = type;
        if (depth > maxDepth) maxDepth = depth;
        break;
      }
      case opBinary: {
        if (depth < 2) {
          depthKnown = false;
          break;
        }
        const uint8_t left = types[depth - 2], right = types[depth - 1];
        const std::size_t leftStart = starts[depth - 2], rightStart = starts[depth - 1];
        --depth;
        const bool sure = left != Unsure && right != Unsure;
        types[depth - 1] =
            sure ? static_cast<uint8_t>(RuleType(static_cast<TValueType>(left),
                                                 static_cast<TValueType>(right), in.Code))
                 : Unsure;
        const int index = TypedIndex(in.Code);
        if (!sure || index < 0 || !IsNumber(left) || !IsNumber(right)) break;
        op.Operator = in.Code;
        if (previousIsOperand) {
          // The push right before is the right operand: taken straight from the constant
          // or the record, it never needs a stack entry.
          const TOp& push = ops.back();
          op.Instruction = push.Instruction;
          op.Storage = push.Storage;
          op.Value = push.Value;
          op.Number = push.Number;
          op.Integer = push.Integer;
          op.Type = push.Type;
          op.Source = push.Code == OpPushValue ? SourceConstant : SourceOwn;
          ops.pop_back();
        } else if ((in.Code == OpAdd || in.Code == OpMultiply) && rightStart == leftStart + 1 &&
                   ops[leftStart].Code == OpPushValue) {
          // A constant on the left of + or * (1 + a*b): the operands change places, so the
          // constant joins the operation and never takes a stack entry. Both operators
          // commute on Integer and Float operands, faults included, and a constant reads
          // nothing, so what the right operand reads or calls keeps its order.
          const TOp& push = ops[leftStart];
          op.Instruction = push.Instruction;
          op.Value = push.Value;
          op.Number = push.Number;
          op.Integer = push.Integer;
          op.Source = SourceConstant;
          ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(leftStart));
          op.Code = static_cast<TOpCode>(TypedOp(op.Source, KindsOf(right, left), index));
          break;
        }
        op.Code = static_cast<TOpCode>(TypedOp(op.Source, KindsOf(left, right), index));
        break;
      }
      case opUnary:
        if (depth < 1) {
          depthKnown = false;
          break;
        }
        if (in.Code == OpPlus) continue;  // changes nothing of any type
        if (in.Code == OpNegate && types[depth - 1] == FloatType) op.Code = OpNegateFloat;
        if (in.Code == OpNegate && types[depth - 1] == IntegerType) op.Code = OpNegateInteger;
        break;  // NOT by the general rules: a Float beyond 32 bits is a fault
      case opConvert:
        if (depth < 1) {
          depthKnown = false;
          break;
        }
        types[depth - 1] = static_cast<uint8_t>(in.Type);
        break;
    }
    ops.push_back(op);
  }
  ops.emplace_back();  // OpEnd
  program->MaxDepth = static_cast<uint8_t>(maxDepth);
  const bool oneValue = depthKnown && depth == 1 && !HasAssignment;
  if (oneValue) program->ResultType = types[0];
  Program = std::move(program);
  FinishLowering(oneValue);
}

// Out of Lower's frame, which a lowering deep in nested calls stacks on the runs of all
// the calls around it.
__attribute__((noinline)) void TCustomEvaluator::FinishLowering(bool OneValue) {
  Program->Pure = OneValue;
  for (const TOp& each : Program->Ops) Program->Pure = Program->Pure && PureOperation(each);
  ProgramReady = true;
  bool calls = false;
  for (const TOp& each : Program->Ops)
    calls = calls || (each.Code == OpCallNumeric && !InlineExtreme(each));
  const void* const* labels = PureRunLabels[calls].load(std::memory_order_relaxed);
  const bool pureScalar = Program->Pure && PureLabelsFor(*Program, labels);
  PureResult = !pureScalar ? NoType
               : calls     ? static_cast<uint8_t>(Program->ResultType | PureWithCalls)
                           : Program->ResultType;
  PureOps = pureScalar ? Program->Ops.data() : nullptr;
}

}  // namespace kx

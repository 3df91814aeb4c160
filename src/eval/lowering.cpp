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

constexpr uint8_t Unsure = 0xFF;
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

// A call that can run on doubles: a built-in with a numeric form, a Float result, and
// arguments that are each one Float constant or one bound Float variable. Only arguments
// of one push are lowered here: lowering nested calls would recurse once per level, and a
// formula at the nesting limit must compile on a small thread stack.
bool TCustomEvaluator::NumericCallOf(const TInstruction& Call) {
  if (Call.Type != TValueType::Float || NumericFormOf(Call.Proc) == nullptr) return false;
  if (Call.Arguments == nullptr || Call.Arguments->Count() == 0) return false;
  for (int i = 0; i < Call.Arguments->Count(); ++i) {
    TCustomEvaluator& argument = Call.Arguments->Item(i);
    if (argument.HasAssignment) return false;
    if (argument.Instructions.size() != 1) return false;
    const TOpcode read = argument.Instructions[0]->Opcode;
    if (read != opPushConst && read != opPushVar) return false;
    if (!argument.ProgramReady) argument.Lower();  // one push: no call to lower below it
    const std::vector<TOp>& ops = argument.Program->Ops;
    if (ops.size() != 2) return false;
    const TOp& first = ops[0];
    const bool floatRead = (first.Code == OpPushValue && first.Value.Type == FloatType) ||
                           (first.Code == OpPushOwn && first.Type == FloatType);
    if (!floatRead) return false;
  }
  return true;
}

void TCustomEvaluator::Lower() {
  auto program = std::make_unique<TProgram>();
  std::vector<TOp>& ops = program->Ops;
  ops.reserve(Instructions.size() + 1);
  uint8_t types[EvaluationStackSize];
  std::size_t starts[EvaluationStackSize];  // where the operations that leave each entry begin
  int depth = 0;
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
          op.Code = NumericCallOf(in) ? OpCallNumeric : OpCall;
          op.Form = op.Code == OpCallNumeric ? NumericFormOf(in.Proc) : nullptr;
          if (in.Type != TValueType::ANY) type = static_cast<uint8_t>(in.Type);
        }
        starts[depth] = ops.size();
        types[depth++] = type;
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
          const TOp push = ops.back();
          ops.pop_back();
          op.Instruction = push.Instruction;
          op.Storage = push.Storage;
          op.Value = push.Value;
          op.Number = push.Number;
          op.Integer = push.Integer;
          op.Type = push.Type;
          op.Source = push.Code == OpPushValue ? SourceConstant : SourceOwn;
        } else if ((in.Code == OpAdd || in.Code == OpMultiply) && rightStart == leftStart + 1 &&
                   ops[leftStart].Code == OpPushValue) {
          // A constant on the left of + or * (1 + a*b): the operands change places, so the
          // constant joins the operation and never takes a stack entry. Both operators
          // commute on Integer and Float operands, faults included, and a constant reads
          // nothing, so what the right operand reads or calls keeps its order.
          const TOp push = ops[leftStart];
          ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(leftStart));
          op.Instruction = push.Instruction;
          op.Value = push.Value;
          op.Number = push.Number;
          op.Integer = push.Integer;
          op.Source = SourceConstant;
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
  TOp end;
  ops.push_back(end);
  Program = std::move(program);
  ProgramReady = true;
}

}  // namespace kx

// Deriving the steps Execute runs from the instruction list, as the list is built.
//
// Every instruction has a fixed effect on the stack depth, so the depth before each step
// is known here: a step that the general rules would refuse for a full stack (15) or a
// missing operand (28) stays a general instruction, and so does everything after it.
// Where the depth is known to fit, the fast steps need no checks of their own.
#include "eval/evaluator.h"

namespace kx {

namespace {

// Types whose records copy byte for byte and own nothing: CopyValue and FreeValue have
// nothing to do for them.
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

}  // namespace

void TCustomEvaluator::Append(std::unique_ptr<TInstruction> Op) {
  Instructions.push_back(std::move(Op));
  AppendStep(*Instructions.back());
}

void TCustomEvaluator::RebuildSteps() {
  Steps.clear();
  BuiltDepth = 0;
  DepthKnown = true;
  StepsBound = false;
  for (const auto& op : Instructions) AppendStep(*op);
}

void TCustomEvaluator::AppendStep(const TInstruction& Op) {
  StepsBound = false;
  TStep step{};
  step.Op = &Op;
  if (!DepthKnown) {
    Steps.push_back(step);
    return;
  }
  switch (Op.Opcode) {
    case opPushConst:
    case opPushVar:
    case opCall:
      if (BuiltDepth == EvaluationStackSize) {
        DepthKnown = false;  // this push overflows
      } else {
        ++BuiltDepth;
        if (Op.Opcode == opPushConst && IsScalar(Op.Constant.Type)) {
          step.Kind = TStepKind::PushConstant;
          step.Constant = Op.Constant;
        } else if (Op.Opcode == opPushVar) {
          step.Kind = TStepKind::PushVariable;
          step.VariableType = static_cast<uint8_t>(Op.Variable.Type);
          step.ScalarVariable = IsScalar(step.VariableType);
        }
      }
      break;
    case opBinary:
      if (BuiltDepth < 2) {
        DepthKnown = false;
        break;
      }
      --BuiltDepth;
      step.Kind = TStepKind::Binary;
      step.Code = Op.Code;
      if (!Steps.empty()) {
        // A push right before the operator is its right operand: taken straight from the
        // constant or the variable, it never needs a stack entry of its own.
        TStep& previous = Steps.back();
        if (previous.Kind == TStepKind::PushConstant) {
          previous.Kind = TStepKind::BinaryConstant;
          previous.Code = Op.Code;
          return;
        }
        if (previous.Kind == TStepKind::PushVariable && previous.ScalarVariable) {
          previous.Kind = TStepKind::BinaryVariable;
          previous.Code = Op.Code;
          return;
        }
      }
      break;
    case opUnary:
    case opConvert:
      if (BuiltDepth < 1) DepthKnown = false;
      break;
  }
  Steps.push_back(step);
}

void TCustomEvaluator::Bind() {
  for (TStep& step : Steps) {
    if (step.Kind != TStepKind::PushVariable && step.Kind != TStepKind::BinaryVariable)
      continue;
    const TVariableRef& variable = step.Op->Variable;
    const TVariableHook& hook = GetHook(variable.Selector);
    step.Storage = hook && hook.Storage != nullptr
                       ? hook.Storage(hook.Context, variable.Name, variable.VarData)
                       : nullptr;
  }
  BoundGet = OnGetVariable;
  BoundBracketGet = OnGetBracketVariable;
  StepsBound = true;
}

bool TCustomEvaluator::IsSingleRead() const {
  return !HasAssignment && Steps.size() == 1 &&
         (Steps[0].Kind == TStepKind::PushConstant || Steps[0].Kind == TStepKind::PushVariable);
}

}  // namespace kx

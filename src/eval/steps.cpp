// Deriving the steps Execute runs from the instruction list, as the list is built.
//
// Every instruction has a fixed effect on the stack depth, so the depth before each step
// is known here: a step that the general rules would refuse for a full stack (15) or a
// missing operand (28) stays a general instruction, and so does everything after it.
// Where the depth is known to fit, the fast steps need no checks of their own.
#include "eval/evaluator.h"
#include "eval/operators.h"
#include "eval/scalar_operators.h"

namespace kx {

void TCustomEvaluator::Append(std::unique_ptr<TInstruction> Op) {
  Instructions.push_back(std::move(Op));
  AppendStep(*Instructions.back());
}

void TCustomEvaluator::RebuildSteps() {
  Steps.clear();
  BuiltDepth = 0;
  DepthKnown = true;
  Numeric = true;
  UsedHooks = 0;
  StepsBound = false;
  for (const auto& op : Instructions) AppendStep(*op);
}

namespace {

constexpr uint8_t Unknown = 0xFF;
constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);
constexpr uint8_t FloatType = static_cast<uint8_t>(TValueType::Float);
constexpr uint8_t BooleanType = static_cast<uint8_t>(TValueType::Boolean);

bool IsNumber(uint8_t Type) { return Type == IntegerType || Type == FloatType; }

// The type an operator gives Integer and Float operands by the general rules; Unknown for
// other operands and operators, which never run on doubles.
uint8_t NumericResultType(uint8_t Code, uint8_t Left, uint8_t Right) {
  if (!IsNumber(Left) || !IsNumber(Right)) return Unknown;
  if (Code >= OpEqual && Code <= OpLessEqual) return BooleanType;
  if (Code == OpAdd || Code == OpSubtract)
    return Left == IntegerType && Right == IntegerType ? IntegerType : FloatType;
  if (Code == OpMultiply || Code == OpDivide) return FloatType;
  return Unknown;
}

// The operator on doubles for Code between Left and Right, or -1.
int NumericOperatorOf(uint8_t Code, uint8_t Left, uint8_t Right) {
  if (NumericResultType(Code, Left, Right) == Unknown) return -1;
  const bool integers = Left == IntegerType && Right == IntegerType;
  switch (Code) {
    case OpAdd: return integers ? NumericAddWrapping : NumericAdd;
    case OpSubtract: return integers ? NumericSubtractWrapping : NumericSubtract;
    case OpMultiply: return NumericMultiply;
    case OpDivide: return NumericDivide;
    default: return NumericEqual + (Code - OpEqual);
  }
}

double NumberOf(const TExprValue& Value) {
  return Value.Type == IntegerType ? Value.Payload.Integer : Value.Payload.Float;
}

}  // namespace

void TCustomEvaluator::AppendStep(const TInstruction& Op) {
  StepsBound = false;
  TStep step{};
  step.Op = &Op;
  if (!DepthKnown) {
    Numeric = false;
    Steps.push_back(step);
    return;
  }
  switch (Op.Opcode) {
    case opPushConst:
    case opPushVar:
    case opCall:
      if (BuiltDepth == EvaluationStackSize) {
        DepthKnown = false;  // this push overflows
        break;
      }
      Computed[BuiltDepth] = false;
      if (Op.Opcode == opPushConst) {
        Expected[BuiltDepth] = Op.Constant.Type;
        if (IsScalarType(Op.Constant.Type)) {
          step.Kind = TStepKind::PushConstant;
          step.Constant = Op.Constant;
          if (IsNumber(Op.Constant.Type)) {
            step.Numeric = NumericPushConstant;
            step.Number = NumberOf(Op.Constant);
          }
        }
      } else if (Op.Opcode == opPushVar) {
        Expected[BuiltDepth] = static_cast<uint8_t>(Op.Variable.Type);
        step.Kind = TStepKind::PushVariable;
        UsedHooks |= Op.Variable.Selector == 0 ? 1 : 2;
        step.VariableType = static_cast<uint8_t>(Op.Variable.Type);
        step.ScalarVariable = IsScalarType(step.VariableType);
        if (step.VariableType == FloatType) step.Numeric = NumericPushFloat;
        if (step.VariableType == IntegerType) step.Numeric = NumericPushInteger;
      } else {
        Expected[BuiltDepth] = Unknown;  // a function may return another type
        step.Kind = TStepKind::Call;
      }
      ++BuiltDepth;
      break;
    case opBinary: {
      if (BuiltDepth < 2) {
        DepthKnown = false;
        break;
      }
      --BuiltDepth;
      const uint8_t left = Expected[BuiltDepth - 1], right = Expected[BuiltDepth];
      Expected[BuiltDepth - 1] = NumericResultType(Op.Code, left, right);
      Computed[BuiltDepth - 1] = true;
      const int numeric = NumericOperatorOf(Op.Code, left, right);
      step.Kind = TStepKind::Binary;
      step.Code = Op.Code;
      if (numeric >= 0) step.Numeric = NumericBinary(FromStack, numeric);
      if (!Steps.empty()) {
        // A push right before the operator is its right operand: taken straight from the
        // constant or the variable, it never needs a stack entry of its own.
        TStep& previous = Steps.back();
        int source = -1;
        if (previous.Kind == TStepKind::PushConstant) {
          previous.Kind = TStepKind::BinaryConstant;
          source = FromConstant;
        } else if (previous.Kind == TStepKind::PushVariable && previous.ScalarVariable) {
          previous.Kind = TStepKind::BinaryVariable;
          source = previous.VariableType == IntegerType ? FromIntegerVariable : FromFloatVariable;
        }
        if (source >= 0) {
          previous.Code = Op.Code;
          previous.Numeric =
              numeric >= 0 ? NumericBinary(source, numeric) : static_cast<uint8_t>(NumericNone);
          if (previous.Numeric == NumericNone) Numeric = false;
          return;
        }
      }
      break;
    }
    case opUnary:
    case opConvert:
      if (BuiltDepth < 1) {
        DepthKnown = false;
        break;
      }
      if (Op.Opcode == opConvert) {
        Expected[BuiltDepth - 1] = static_cast<uint8_t>(Op.Type);
        Computed[BuiltDepth - 1] = false;
      } else if (IsNumber(Expected[BuiltDepth - 1]) && Op.Code != OpNot) {
        // The prefix signs change a record in place: it keeps its header bytes.
        const bool integer = Expected[BuiltDepth - 1] == IntegerType;
        step.Numeric = Op.Code == OpPlus ? NumericPlus
                       : integer         ? NumericNegateInteger
                                         : NumericNegateFloat;
      }
      break;
  }
  if (step.Numeric == NumericNone) Numeric = false;
  Steps.push_back(step);
}

void TCustomEvaluator::Bind() {
  bool allBound = true;
  for (TStep& step : Steps) {
    if (step.Kind != TStepKind::PushVariable && step.Kind != TStepKind::BinaryVariable)
      continue;
    const TVariableRef& variable = step.Op->Variable;
    const TVariableHook& hook = GetHook(variable.Selector);
    step.Storage = hook && hook.Storage != nullptr
                       ? hook.Storage(hook.Context, variable.Name, variable.VarData)
                       : nullptr;
    if (step.Storage == nullptr) allBound = false;
  }
  BoundGet = OnGetVariable;
  BoundBracketGet = OnGetBracketVariable;
  StepsBound = true;
  // A result on doubles is an operator's: its header bytes are known.
  NumericReady = Numeric && allBound && DepthKnown && BuiltDepth == 1 && Computed[0];
  NumericResult = Expected[0];
}

}  // namespace kx

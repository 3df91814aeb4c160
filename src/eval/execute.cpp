// The stack machine: runs an instruction list over value records.
#include "eval/evaluator.h"

#include <cstring>

#include "eval/operators.h"
#include "value/conversions.h"
#include "value/status.h"

namespace kx {

void TCustomEvaluator::Push(TExprValue& Value) {
  if (Depth == EvaluationStackSize) {
    FreeValue(Value);
    throw EExpressionError(StatusStackOverflow);
  }
  Stack[Depth++] = Value;
}

TExprValue TCustomEvaluator::Pop() {
  // The compiler never emits such a list (ResultType refuses it); a hand-built one fails
  // instead of reading below the stack.
  if (Depth == 0) throw EExpressionError(StatusMissingOperand);
  TExprValue value = Stack[--Depth];
  InitValue(Stack[Depth], TValueType::NoValue);
  return value;
}

void TCustomEvaluator::ReleaseStack() {
  while (Depth > 0) {
    --Depth;
    FreeValue(Stack[Depth]);
    InitValue(Stack[Depth], TValueType::NoValue);
  }
}

const TVariableHook& TCustomEvaluator::GetHook(uint8_t Selector) const {
  return Selector == 0 ? OnGetVariable : OnGetBracketVariable;
}

const TVariableHook& TCustomEvaluator::SetHook(uint8_t Selector) const {
  return Selector == 0 ? OnSetVariable : OnSetBracketVariable;
}

void TCustomEvaluator::PushVariable(const TVariableRef& Variable) {
  TExprValue value;
  std::memset(&value, 0, sizeof value);
  value.Type = static_cast<uint8_t>(Variable.Type);
  const TVariableHook& hook = GetHook(Variable.Selector);
  if (hook) {
    try {
      hook.Proc(hook.Context, *this, Variable.Name, Variable.VarData, value);
    } catch (...) {
      FreeValue(value);
      throw;
    }
  }
  if (TypeOf(value) != Variable.Type || TypeOf(value) == TValueType::NoValue) {
    FreeValue(value);
    throw EExpressionError(StatusMissingVariable);
  }
  Push(value);
}

void TCustomEvaluator::RunCall(const TInstruction& Op) {
  TOwnedValue result;
  InitValue(result.Get(), Op.Type);
  int16_t status = StatusOk;
  const int count = Op.Arguments == nullptr ? 0 : Op.Arguments->Count();
  if (count == 0) {
    TExprValue scratch;
    InitValue(scratch, TValueType::NoValue);
    Op.Proc(0, &scratch, &result.Get(), &status, UserData);
  } else {
    // The arguments this call evaluated are released however it ends.
    struct TArgumentGuard {
      TExprValue* Values;
      int Count = 0;
      ~TArgumentGuard() {
        for (int i = 0; i < Count; ++i) {
          FreeValue(Values[i]);
          InitValue(Values[i], TValueType::NoValue);
        }
      }
    } evaluated{Arguments};
    for (int i = 0; i < count; ++i) {
      Arguments[i] = Op.Arguments->Item(i).Execute().Release();
      evaluated.Count = i + 1;
    }
    Op.Proc(static_cast<uint8_t>(count), Arguments, &result.Get(), &status, UserData);
  }
  if (status != StatusOk) throw EKXFunctionError(status);
  TExprValue value = result.Release();
  Push(value);
}

void TCustomEvaluator::RunInstruction(const TInstruction& Op) {
  switch (Op.Opcode) {
    case opPushConst: {
      TExprValue value;
      CopyValue(value, Op.Constant);
      Push(value);
      break;
    }
    case opPushVar:
      PushVariable(Op.Variable);
      break;
    case opCall:
      RunCall(Op);
      break;
    case opBinary: {
      if (Depth < 2) throw EExpressionError(StatusMissingOperand);
      TOwnedValue right;
      right.Get() = Pop();
      TOwnedValue left;
      left.Get() = Pop();
      TExprValue value = ApplyBinary(Op.Code, left.Get(), right.Get()).Release();
      Push(value);
      break;
    }
    case opUnary:
      if (Depth == 0) throw EExpressionError(StatusMissingOperand);
      ApplyUnary(Op.Code, Stack[Depth - 1]);
      break;
    case opConvert:
      if (Depth == 0) throw EExpressionError(StatusMissingOperand);
      ConvertValue(Stack[Depth - 1], Op.Type);
      break;
  }
}

void TCustomEvaluator::StoreAssignment(TExprValue& Result) {
  const TVariableHook& hook = SetHook(Target.Selector);
  if (!hook) return;
  // An ANY target takes the value as it is, as an ANY parameter does.
  if (Target.Type != TValueType::ANY) {
    if (!TypesCompatible(Target.Type, TypeOf(Result))) throw EKXException(StatusTypeMismatch);
    if (TypeOf(Result) != Target.Type) ConvertValue(Result, Target.Type);
  }
  hook.Proc(hook.Context, *this, Target.Name, Target.VarData, Result);
}

TOwnedValue TCustomEvaluator::Execute() {
  // The stack is a field: a hook or function that ran this list again from inside would
  // overwrite the values the outer run still holds.
  if (Running) throw EExpressionError(StatusStackOverflow);
  struct TRunGuard {
    TCustomEvaluator& Evaluator;
    explicit TRunGuard(TCustomEvaluator& E) : Evaluator(E) { Evaluator.Running = true; }
    ~TRunGuard() {
      Evaluator.ReleaseStack();  // empty after a failure as after success
      Evaluator.Running = false;
    }
  } guard(*this);
  ReleaseStack();
  for (const auto& op : Instructions) RunInstruction(*op);
  TOwnedValue result;
  if (Depth > 0) result.Get() = Pop();
  if (Depth > 0) throw EExpressionError(StatusMissingOperator);
  if (HasAssignment) StoreAssignment(result.Get());
  return result;
}

}  // namespace kx

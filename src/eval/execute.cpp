// The stack machine by the general rules: one instruction at a time, variables through
// their hooks, function calls and the assignment.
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
  Entry(Depth++) = Value;
}

TExprValue TCustomEvaluator::Pop() {
  // The compiler never emits such a list (ResultType refuses it); a hand-built one fails
  // instead of reading below the stack.
  if (Depth == 0) throw EExpressionError(StatusMissingOperand);
  TExprValue value = Entry(--Depth);
  InitValue(Entry(Depth), TValueType::NoValue);
  return value;
}

void TCustomEvaluator::FreeStack() {
  while (Depth > 0) {
    --Depth;
    FreeValue(Entry(Depth));
    InitValue(Entry(Depth), TValueType::NoValue);
  }
}

const TVariableHook& TCustomEvaluator::GetHook(TVariableKind Kind) const {
  return Kind == TVariableKind::Bracketed ? OnGetBracketVariable : OnGetVariable;
}

const TVariableHook& TCustomEvaluator::SetHook(TVariableKind Kind) const {
  return Kind == TVariableKind::Bracketed ? OnSetBracketVariable : OnSetVariable;
}

const TExprValue* TCustomEvaluator::BoundRecord(const TVariableRef& Variable) const {
  if (Variable.Kind == TVariableKind::Own)
    return Variable.Own == nullptr ? nullptr : &Variable.Own->Value();
  const TVariableHook& hook = GetHook(Variable.Kind);
  return hook && hook.Storage != nullptr ? hook.Storage(hook.Context, Variable) : nullptr;
}

void TCustomEvaluator::ReadVariable(const TVariableRef& Variable, const TExprValue* Storage,
                                    TExprValue& Value) {
  std::memset(&Value, 0, sizeof Value);
  Value.Type = static_cast<uint8_t>(Variable.Type);
  TValueGuard guard(Value);  // what a copy or a hook put there, until the value fits
  if (Storage == nullptr && Variable.Kind == TVariableKind::Own) {
    if (Variable.Own == nullptr) throw EExpressionError(StatusMissingVariable);
    Storage = &Variable.Own->Value();
  }
  if (Storage != nullptr) {
    CopyValue(Value, *Storage);  // what the hook would have copied
  } else if (const TVariableHook& hook = GetHook(Variable.Kind)) {
    hook.Proc(hook.Context, *this, Variable, Value);
  }
  // An ANY variable may hold a value of any type; every other must hold its own.
  const bool fits = Variable.Type == TValueType::ANY ? IsStorableType(Value.Type)
                                                     : TypeOf(Value) == Variable.Type;
  if (!fits || TypeOf(Value) == TValueType::NoValue) throw EExpressionError(StatusMissingVariable);
  guard.Keep();
}

void TCustomEvaluator::RunCall(const TInstruction& Op) {
  TExprValue value;
  CallFunction(Op, value);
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
    case opPushVar: {
      TExprValue value;
      ReadVariable(Op.Variable, nullptr, value);
      Push(value);
      break;
    }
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
      ApplyUnary(Op.Code, Entry(Depth - 1));
      break;
    case opConvert:
      if (Depth == 0) throw EExpressionError(StatusMissingOperand);
      ConvertValue(Entry(Depth - 1), Op.Type);
      break;
  }
}

void TCustomEvaluator::StoreAssignment(TExprValue& Result) {
  const bool own = Target.Kind == TVariableKind::Own;
  const TVariableHook& hook = SetHook(Target.Kind);
  if (!own && !hook) return;
  // An ANY target takes the value as it is, as an ANY parameter does.
  if (Target.Type != TValueType::ANY) {
    if (!TypesCompatible(Target.Type, TypeOf(Result))) throw EKXException(StatusTypeMismatch);
    if (TypeOf(Result) != Target.Type) ConvertValue(Result, Target.Type);
  }
  if (!own) {
    hook.Proc(hook.Context, *this, Target, Result);
    return;
  }
  // A variable dropped after the formula was compiled must not take the value.
  if (Target.Own == nullptr || Target.Own->Dropped) throw EExpressionError(StatusMissingVariable);
  TExprValue copy;
  CopyValue(copy, Result);
  Target.Own->Slot.Reset(copy);
}

}  // namespace kx

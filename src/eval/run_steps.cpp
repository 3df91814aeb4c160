// The steps of a list by the stack machine, with constants, bound variables and the
// operators of numeric formulas inline; everything else by the general rules of
// execute.cpp.
//
// While the steps run, the top entry of the stack lives in registers (Top) and only the
// entries below it in the stack field. Before anything that can fail, Top is written back
// and the depth field brought up to date, so a failure releases exactly what the stack
// holds, as the general rules do.
#include "eval/evaluator.h"
#include "eval/operators.h"
#include "eval/scalar_operators.h"
#include "value/status.h"
#include "value/conversions.h"

namespace kx {

namespace {

// Left Code Right into Left by the general rules; Right is released afterwards. Both stay
// as they were when the operator fails, for the caller to release.
void GeneralBinary(uint8_t Code, TExprValue& Left, TExprValue& Right) {
  TExprValue value = ApplyBinary(Code, Left, Right).Release();
  FreeValue(Right);
  InitValue(Right, TValueType::NoValue);
  FreeValue(Left);
  Left = value;
}

// A scalar variable straight from its bound record, when that holds the declared type.
KX_ALWAYS_INLINE bool ReadBound(const TStep& Step, TScalar& Value) {
  const TExprValue* storage = Step.Storage;
  if (storage == nullptr || !Step.ScalarVariable || storage->Type != Step.VariableType)
    return false;
  Value = Unpack(*storage);
  return true;
}

}  // namespace

void TCustomEvaluator::ReadVariable(const TStep& Step, TExprValue& Value) {
  TScalar bound;
  if (ReadBound(Step, bound)) {
    Pack(bound, Value);
  } else {
    ReadVariable(Step.Op->Variable, Step.Storage, Value);
  }
}

KX_ALWAYS_INLINE bool TCustomEvaluator::RunSteps(TExprValue& Result) {
  int depth = 0;  // a run starts on an empty stack
  TScalar top{};
  // Writes Top back, for the general rules or a failure to find it in the stack.
  auto settle = [&] {
    if (depth > 0) Pack(top, Entry(depth - 1));
    Depth = static_cast<uint8_t>(depth);
  };
  auto reload = [&] {
    depth = Depth;
    if (depth > 0) top = Unpack(Entry(depth - 1));
  };
  for (const TStep& step : Steps) {
    switch (step.Kind) {
      case TStepKind::PushConstant:
        if (depth > 0) Pack(top, Entry(depth - 1));
        top = Unpack(step.Constant);
        ++depth;
        break;
      case TStepKind::PushVariable: {
        if (depth > 0) Pack(top, Entry(depth - 1));
        if (!ReadBound(step, top)) {
          Depth = static_cast<uint8_t>(depth);
          ReadVariable(step.Op->Variable, step.Storage, Entry(depth));
          top = Unpack(Entry(depth));
        }
        ++depth;
        break;
      }
      case TStepKind::Binary: {
        TScalar left = Unpack(Entry(depth - 2));
        if (ScalarBinary(step.Code, left, top)) {
          top = left;
          --depth;
        } else {
          settle();
          GeneralBinary(step.Code, Entry(depth - 2), Entry(depth - 1));
          --Depth;
          reload();
        }
        break;
      }
      case TStepKind::BinaryConstant:
      case TStepKind::BinaryVariable: {
        // A variable is read before the operator runs, as the push it stands for; its
        // record is scalar, so a failing operator leaves nothing of it to release.
        TScalar right;
        if (step.Kind == TStepKind::BinaryConstant) {
          right = Unpack(step.Constant);
        } else if (!ReadBound(step, right)) {
          settle();
          TExprValue read;
          ReadVariable(step.Op->Variable, step.Storage, read);
          right = Unpack(read);
        }
        if (!ScalarBinary(step.Code, top, right)) {
          settle();
          TExprValue operand;
          Pack(right, operand);
          GeneralBinary(step.Code, Entry(depth - 1), operand);
          reload();
        }
        break;
      }
      case TStepKind::Call: {
        settle();
        TExprValue value;
        CallFunction(*step.Op, value);
        top = Unpack(value);
        ++depth;
        break;
      }
      case TStepKind::Instruction:
        settle();
        RunInstruction(*step.Op);
        reload();
        break;
    }
  }
  // The one value left is the result; it leaves the stack without touching it.
  if (depth == 1) {
    PackWhole(top, Result);
    Depth = 0;
    return true;
  }
  settle();
  return false;
}

void TCustomEvaluator::RunGeneral(TOwnedValue& Result) {
  struct TRunGuard {
    TCustomEvaluator& Evaluator;
    explicit TRunGuard(TCustomEvaluator& E) : Evaluator(E) { Evaluator.Running = true; }
    ~TRunGuard() {
      if (Evaluator.Depth > 0) Evaluator.ReleaseStack();  // empty after a failure too
      Evaluator.Running = false;
    }
  } guard(*this);
  if (!RunSteps(Result.Get()) && Depth > 0) Result.Get() = Pop();
  if (Depth > 0) throw EExpressionError(StatusMissingOperator);
  if (HasAssignment) {
    StoreAssignment(Result.Get());
    if (StoredConversion != TValueType::NoValue && TypeOf(Result.Get()) != StoredConversion)
      ConvertValue(Result.Get(), StoredConversion);
  }
}

}  // namespace kx

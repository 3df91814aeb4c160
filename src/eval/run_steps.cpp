// Execute: the steps of the list, with constants, bound variables and the operators of
// numeric formulas inline; everything else by the general rules of execute.cpp.
#include <cstring>

#include "eval/evaluator.h"
#include "eval/operators.h"
#include "eval/scalar_operators.h"
#include "value/status.h"

namespace kx {

namespace {

// A scalar record copied as its two header bytes and its payload: the payload store then
// matches the payload load that the next operator makes of it.
inline void CopyScalar(TExprValue& Dest, const TExprValue& Source) {
  Dest.Flags = Source.Flags;
  Dest.Type = Source.Type;
  std::memcpy(&Dest.Payload, &Source.Payload, sizeof Source.Payload);
}

// Left Code Right into Left by the general rules; Right is released afterwards. Both stay
// as they were when the operator fails, for the caller to release.
void GeneralBinary(uint8_t Code, TExprValue& Left, TExprValue& Right) {
  TExprValue value = ApplyBinary(Code, Left, Right).Release();
  FreeValue(Right);
  InitValue(Right, TValueType::NoValue);
  FreeValue(Left);
  Left = value;
}

inline void Binary(uint8_t Code, TExprValue& Left, TExprValue& Right) {
  if (!ScalarBinary(Code, Left, Right)) GeneralBinary(Code, Left, Right);
}

// A scalar variable straight from its bound record, when that holds the declared type.
inline bool ReadBound(const TStep& Step, TExprValue& Value) {
  const TExprValue* storage = Step.Storage;
  if (storage == nullptr || !Step.ScalarVariable || storage->Type != Step.VariableType)
    return false;
  CopyScalar(Value, *storage);
  return true;
}

}  // namespace

void TCustomEvaluator::ReadVariable(const TStep& Step, TExprValue& Value) {
  if (!ReadBound(Step, Value)) ReadVariable(Step.Op->Variable, Step.Storage, Value);
}

// The depth lives in a register while the steps run inline; the field is brought up to
// date before anything that can fail, so a failure releases exactly what the stack holds.
void TCustomEvaluator::RunSteps() {
  int depth = Depth;
  for (const TStep& step : Steps) {
    switch (step.Kind) {
      case TStepKind::PushConstant:
        CopyScalar(Entry(depth++), step.Constant);
        break;
      case TStepKind::PushVariable:
        if (!ReadBound(step, Entry(depth))) {
          Depth = static_cast<uint8_t>(depth);
          ReadVariable(step.Op->Variable, step.Storage, Entry(depth));
        }
        ++depth;
        break;
      case TStepKind::Binary:
        --depth;
        if (!ScalarBinary(step.Code, Entry(depth - 1), Entry(depth))) {
          Depth = static_cast<uint8_t>(depth + 1);
          GeneralBinary(step.Code, Entry(depth - 1), Entry(depth));
        }
        break;
      case TStepKind::BinaryConstant:
        if (!ScalarBinary(step.Code, Entry(depth - 1), step.Constant)) {
          Depth = static_cast<uint8_t>(depth);
          TExprValue right;  // scalar: nothing to release
          CopyScalar(right, step.Constant);
          GeneralBinary(step.Code, Entry(depth - 1), right);
        }
        break;
      case TStepKind::BinaryVariable: {
        // Read before the operator runs, as the push it stands for; a scalar record, so
        // a failing operator leaves nothing of it to release.
        TExprValue right;
        if (!ReadBound(step, right)) {
          Depth = static_cast<uint8_t>(depth);
          ReadVariable(step.Op->Variable, step.Storage, right);
        }
        if (!ScalarBinary(step.Code, Entry(depth - 1), right)) {
          Depth = static_cast<uint8_t>(depth);
          GeneralBinary(step.Code, Entry(depth - 1), right);
        }
        break;
      }
      case TStepKind::Instruction:
        Depth = static_cast<uint8_t>(depth);
        RunInstruction(*step.Op);
        depth = Depth;
        break;
    }
  }
  Depth = static_cast<uint8_t>(depth);
}

TOwnedValue TCustomEvaluator::Execute() {
  // The stack is a field: a hook or function that ran this list again from inside would
  // overwrite the values the outer run still holds.
  if (Running) throw EExpressionError(StatusStackOverflow);
  if (!BindingCurrent()) Bind();
  struct TRunGuard {
    TCustomEvaluator& Evaluator;
    explicit TRunGuard(TCustomEvaluator& E) : Evaluator(E) { Evaluator.Running = true; }
    ~TRunGuard() {
      Evaluator.ReleaseStack();  // empty after a failure as after success
      Evaluator.Running = false;
    }
  } guard(*this);
  ReleaseStack();
  RunSteps();
  TOwnedValue result;
  if (Depth > 0) result.Get() = Pop();
  if (Depth > 0) throw EExpressionError(StatusMissingOperator);
  if (HasAssignment) StoreAssignment(result.Get());
  return result;
}

}  // namespace kx

// Function calls: the arguments, each an evaluator of its own, then the one calling
// convention of built-in and host functions.
#include <cstring>

#include "eval/evaluator.h"
#include "eval/scalar_operators.h"
#include "value/status.h"

namespace kx {

namespace {

// FreeValue and InitValue (NoValue), with the common case of nothing owned decided here.
KX_ALWAYS_INLINE void Release(TExprValue& Value) {
  if ((Value.Flags & FlagOwnsPayload) != 0 && !IsScalarType(Value.Type)) FreeValue(Value);
}
KX_ALWAYS_INLINE void Prepare(TExprValue& Value, TValueType Type) {
  Value.Flags = FlagOwnsPayload;
  Value.Type = static_cast<uint8_t>(Type);
  const double zero = 0;
  std::memcpy(&Value.Payload, &zero, sizeof zero);
}

}  // namespace

// An argument that is one constant or one variable is read in place, as its own run would
// read it; any other argument runs as an evaluator of its own.
KX_ALWAYS_INLINE void TCustomEvaluator::RunArgument(TCustomEvaluator& Argument, TExprValue& Value) {
  if (!Argument.IsSingleRead() || Argument.Running) {
    Value = Argument.Execute().Release();
    return;
  }
  if (!Argument.BindingCurrent()) Argument.Bind();
  const TStep& step = Argument.Steps[0];
  if (step.Kind == TStepKind::PushConstant) {
    Pack(Unpack(step.Constant), Value);
  } else if (step.Storage != nullptr && step.ScalarVariable &&
             step.Storage->Type == step.VariableType) {
    Pack(Unpack(*step.Storage), Value);
  } else {
    Argument.ReadVariable(step.Op->Variable, step.Storage, Value);
  }
}

void TCustomEvaluator::CallFunction(const TInstruction& Op, TExprValue& Value) {
  // Released, and left as NoValue, once the function has seen them.
  auto releaseArguments = [this](int Count) {
    for (int i = 0; i < Count; ++i) {
      if (!IsScalarType(Arguments[i].Type)) {
        FreeValue(Arguments[i]);
        Prepare(Arguments[i], TValueType::NoValue);
      }
    }
  };
  TExprValue result;
  Prepare(result, Op.Type);
  int16_t status = StatusOk;
  const int count = Op.Arguments == nullptr ? 0 : Op.Arguments->Count();
  int evaluated = 0;
  try {
    if (count == 0) {
      TExprValue scratch;
      Prepare(scratch, TValueType::NoValue);
      Op.Proc(0, &scratch, &result, &status, UserData);
    } else {
      for (; evaluated < count; ++evaluated)
        RunArgument(Op.Arguments->Item(evaluated), Arguments[evaluated]);
      Op.Proc(static_cast<uint8_t>(count), Arguments, &result, &status, UserData);
    }
  } catch (...) {
    releaseArguments(evaluated);
    Release(result);
    throw;
  }
  releaseArguments(count);
  if (status != StatusOk) {
    Release(result);
    throw EKXFunctionError(status);
  }
  Value = result;
}

}  // namespace kx

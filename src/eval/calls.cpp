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
void TCustomEvaluator::RunArgument(TCustomEvaluator& Argument, TExprValue& Value) {
  if (!Argument.IsSingleRead() || Argument.Running) {
    Value = Argument.Execute().Release();
    return;
  }
  if (!Argument.BindingCurrent()) Argument.Bind();
  const TStep& step = Argument.Steps[0];
  if (step.Kind == TStepKind::PushConstant) {
    Pack(Unpack(step.Constant), Value);
  } else {
    Argument.ReadVariable(step, Value);
  }
}

void TCustomEvaluator::CallFunction(const TInstruction& Op, TExprValue& Value) {
  // The result and the arguments this call evaluated are released however it ends.
  struct TCallGuard {
    TExprValue Result;
    TExprValue* Values;
    int Count = 0;
    ~TCallGuard() {
      Release(Result);
      for (int i = 0; i < Count; ++i) {
        Release(Values[i]);
        Prepare(Values[i], TValueType::NoValue);
      }
    }
  } call;
  call.Values = Arguments;
  Prepare(call.Result, Op.Type);
  int16_t status = StatusOk;
  const int count = Op.Arguments == nullptr ? 0 : Op.Arguments->Count();
  if (count == 0) {
    TExprValue scratch;
    Prepare(scratch, TValueType::NoValue);
    Op.Proc(0, &scratch, &call.Result, &status, UserData);
  } else {
    for (int i = 0; i < count; ++i) {
      RunArgument(Op.Arguments->Item(i), Arguments[i]);
      call.Count = i + 1;
    }
    Op.Proc(static_cast<uint8_t>(count), Arguments, &call.Result, &status, UserData);
  }
  if (status != StatusOk) throw EKXFunctionError(status);
  Value = call.Result;
  Prepare(call.Result, TValueType::NoValue);  // handed over
}

}  // namespace kx

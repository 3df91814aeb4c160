// Function calls: the arguments, each an evaluator of its own, then the one calling
// convention of built-in and host functions.
#include <cstring>

#include "eval/evaluator.h"
#include "eval/operator_rules.h"
#include "value/status.h"

namespace kx {

namespace {

KX_ALWAYS_INLINE void PrepareRecord(TExprValue& Value, TValueType Type) {
  Value.Flags = FlagOwnsPayload;
  Value.Type = static_cast<uint8_t>(Type);
  const double zero = 0;
  std::memcpy(&Value.Payload, &zero, sizeof zero);
}

// Holds one call's records: the arguments evaluated so far and the result. Whichever way
// the call ends, the text among those arguments is released once the function has seen
// them and the entries left NoValue; the result is released too unless Keep() hands it on.
class TCallRecords {
 public:
  TCallRecords(TExprValue* ArgumentArray, TExprValue& Result)
      : Arguments(ArgumentArray), Held(&Result) {}
  TCallRecords(const TCallRecords&) = delete;
  TCallRecords& operator=(const TCallRecords&) = delete;
  ~TCallRecords() {
    for (int i = 0; i < Evaluated; ++i) {
      if (Arguments[i].Type == static_cast<uint8_t>(TValueType::String) ||
          Arguments[i].Type == static_cast<uint8_t>(TValueType::PChar)) {
        FreeValue(Arguments[i]);
        PrepareRecord(Arguments[i], TValueType::NoValue);
      }
    }
    if (Held != nullptr) FreeValue(*Held);
  }
  void Keep() { Held = nullptr; }
  int Evaluated = 0;  // arguments [0, Evaluated) hold values

 private:
  TExprValue* Arguments;
  TExprValue* Held;
};

}  // namespace

// An argument that is one constant or one bound variable is read in place, as its own run
// would read it; any other argument runs as an evaluator of its own.
void TCustomEvaluator::RunArgument(TCustomEvaluator& Argument, TExprValue& Value) {
  if (!Argument.Running && !Argument.HasAssignment) {
    if (!Argument.ProgramReady) Argument.Lower();
    const std::vector<TOp>& ops = Argument.Program->Ops;
    if (ops.size() == 2) {
      const TOp& op = ops[0];
      if (op.Code == OpPushValue) {
        Value = op.Value;
        return;
      }
      if (op.Code == OpPushOwn && op.Storage->Type == op.Type) {
        Value = *op.Storage;
        return;
      }
    }
  }
  // As Execute, without its frame and owned temporary: this sits on the path that
  // recurses once per nested call.
  if (Argument.Running) throw EExpressionError(StatusStackOverflow);
  if (!Argument.ProgramReady) Argument.Lower();
  const TScalar scalar = Argument.Run();
  if (scalar.Type() == ResultInEntry) {
    Value = Argument.Entry(0);
  } else {
    std::memcpy(&Value, &scalar.Header, sizeof scalar.Header);
    std::memcpy(&Value.Payload, &scalar.Bits, sizeof scalar.Bits);
  }
}

// A call without arguments, out of CallFunction's frame, which nested calls stack up.
__attribute__((noinline)) void TCustomEvaluator::CallWithoutArguments(const TInstruction& Op,
                                                                      TExprValue& Result,
                                                                      int16_t& Status) {
  TExprValue scratch;
  PrepareRecord(scratch, TValueType::NoValue);
  Op.Proc(0, &scratch, &Result, &Status, UserData);
}

void TCustomEvaluator::CallFunction(const TInstruction& Op, TExprValue& Value) {
  TExprValue result;
  PrepareRecord(result, Op.Type);
  TCallRecords records(Arguments, result);
  int16_t status = StatusOk;
  const int count = Op.Arguments == nullptr ? 0 : Op.Arguments->Count();
  if (count == 0) {
    CallWithoutArguments(Op, result, status);
  } else {
    for (; records.Evaluated < count; ++records.Evaluated)
      RunArgument(Op.Arguments->Item(records.Evaluated), Arguments[records.Evaluated]);
    Op.Proc(static_cast<uint8_t>(count), Arguments, &result, &status, UserData);
  }
  if (status != StatusOk) throw EKXFunctionError(status);
  // A result of another type than declared is never read as the declared one (a host
  // function may lie); its payload is released as that of its own type.
  if (result.Type != static_cast<uint8_t>(Op.Type) && Op.Type != TValueType::ANY)
    throw EKXFunctionError(StatusInvalidType);
  records.Keep();
  Value = result;
}

}  // namespace kx

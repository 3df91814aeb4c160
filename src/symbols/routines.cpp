// Routine descriptors and registration.
#include "symbols/routines.h"

#include <cstring>
#include <memory>

#include "resources/string_table.h"
#include "symbols/symbol_table.h"
#include "value/status.h"

namespace kx {

namespace {

constexpr std::size_t MaxBuiltinNameLength = 60;

}  // namespace

TRoutineBase::TRoutineBase(const char* SignatureText, int MinArgsValue) {
  SetSignature(SignatureText, MinArgsValue);
}

int16_t SignatureStatus(const char* SignatureText, int MinArgsValue) {
  // Reading one letter past the limit is enough to refuse: a host string is never
  // scanned further than that.
  const std::size_t length =
      SignatureText == nullptr ? 0 : strnlen(SignatureText, MaxArguments + 1);
  // No call passes more than 16 arguments, so a longer signature could never be used.
  if (length > MaxArguments || MinArgsValue < 0 || length < static_cast<std::size_t>(MinArgsValue))
    return StatusOutOfRange;
  for (std::size_t i = 0; i < length; ++i)
    if (TypeFromLetter(SignatureText[i]) == TValueType::NoValue) return StatusInvalidType;
  return StatusOk;
}

void TRoutineBase::SetSignature(const char* SignatureText, int MinArgsValue) {
  const int16_t status = SignatureStatus(SignatureText, MinArgsValue);
  if (status != StatusOk) throw EKXException(status);
  if (SignatureText == nullptr) SignatureText = "";
  Letters.assign(SignatureText, strnlen(SignatureText, MaxArguments));
  MinArgsStored = static_cast<uint8_t>(MinArgsValue);
}

TValueType TRoutineBase::ParamType(int I) const {
  if (I < 1 || I > static_cast<int>(Letters.size())) return TValueType::NoValue;
  return TypeFromLetter(Letters[static_cast<std::size_t>(I - 1)]);
}

std::string TRoutineBase::CanonicalSignature() const {
  std::string canonical;
  for (int i = 1; i <= ParamCount(); ++i)
    canonical += TypeLetters[static_cast<uint8_t>(ParamType(i))];
  return canonical;
}

namespace {

// Only the twelve value types can be a result; anything else would reach the operators
// as a type without a handler.
bool IsResultType(TValueType Type) {
  return static_cast<uint8_t>(Type) <= static_cast<uint8_t>(TValueType::ANY);
}

TValueType CheckedResultType(TValueType Type) {
  if (!IsResultType(Type)) throw EKXException(StatusInvalidType);
  return Type;
}

}  // namespace

TFuncdef::TFuncdef(TFunctionProc ProcValue, TValueType ResultTypeValue,
                   const char* SignatureText, int MinArgsValue)
    // The result type is refused before the signature is looked at.
    : TRoutineBase((CheckedResultType(ResultTypeValue), SignatureText), MinArgsValue),
      Proc(ProcValue),
      ResultType(ResultTypeValue) {}

int16_t RegisterFunction(TSymTab& Table, uint16_t Id, std::string_view Name,
                         TValueType ResultType, const char* Signature, int MinArgs,
                         TFunctionProc Proc) {
  if (Proc == nullptr) return StatusInvalidFunction;
  // The descriptor's refusals, in the order it would throw them, as the statuses they are.
  if (!IsResultType(ResultType)) return StatusInvalidType;
  const int16_t signature = SignatureStatus(Signature, MinArgs);
  if (signature != StatusOk) return signature;
  auto funcdef = std::make_unique<TFuncdef>(Proc, ResultType, Signature, MinArgs);
  funcdef->Id = Id;
  const int16_t status = Table.AddFunction(Name, Id, funcdef.get());
  if (status == StatusOk) funcdef.release();  // the table owns it now
  return status;
}

int16_t RegisterFunction(uint16_t Id, std::string_view Name, TValueType ResultType,
                         const char* Signature, int MinArgs, TFunctionProc Proc) {
  if (SymbolTable == nullptr) return StatusInvalidFunction;  // before start-up or after unload
  return RegisterFunction(*SymbolTable, Id, Name, ResultType, Signature, MinArgs, Proc);
}

void RegisterBuiltin(uint16_t Id, TValueType ResultType, const char* Signature, uint8_t MinArgs,
                     TFunctionProc Proc) {
  std::string_view name = ResourceText(Id);
  if (name.empty()) return;
  if (name.size() > MaxBuiltinNameLength) name = name.substr(0, MaxBuiltinNameLength);
  RegisterFunction(Id, name, ResultType, Signature, MinArgs, Proc);
}

int16_t RegisterHostFunction(std::string_view Name, TValueType ResultType,
                             const char* Signature, int MinArgs, TFunctionProc Proc) {
  // Ids are returned as 16-bit signed results, where anything below 100 is a failure:
  // an id that does not fit must not be handed out.
  if (Proc == nullptr) return StatusInvalidFunction;  // refused before it takes an id
  if (SymbolTable == nullptr) return StatusInvalidFunction;
  // Ids are handed out in the order the functions enter the table.
  const auto hold = SymbolTable->Hold();
  uint16_t id = 0;
  if (!SymbolTable->TakeHostId(id)) return StatusOutOfRange;
  const int16_t status = RegisterFunction(id, Name, ResultType, Signature, MinArgs, Proc);
  return status == StatusOk ? static_cast<int16_t>(id) : status;
}

void UnregisterFunction(uint16_t Id) {
  if (SymbolTable != nullptr) SymbolTable->RemoveFunctionsById(Id);
}

}  // namespace kx

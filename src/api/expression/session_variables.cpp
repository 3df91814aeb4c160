// The handle's own variables: declaring, storing, reading, walking and freeing them, with
// the host's callbacks consulted for names the handle does not hold.
#include <cstring>

#include "api/boundary.h"
#include "api/expression/session.h"
#include "eval/operators.h"
#include "value/ascii.h"
#include "value/conversions.h"

namespace kx {

namespace {

bool HasTextPayload(const TExprValue& Value) {
  return TypeOf(Value) == TValueType::String || TypeOf(Value) == TValueType::PChar;
}

// Work, an unconverted view of Original, becomes a value a variable may own: Original's
// storage is taken over when it owns it, borrowed text is copied. A converted Work owns
// its new payload already, and Original's storage, now the library's, is released.
void AdoptStored(TExprValue& Work, TExprValue& Original) {
  if (TypeOf(Work) != TypeOf(Original)) {
    FreeValue(Original);
  } else if ((Original.Flags & FlagOwnsPayload) != 0) {
    Work.Flags |= FlagOwnsPayload;
  } else if (HasTextPayload(Original)) {
    CopyValue(Work, Original);
  }
}

}  // namespace

int TSession::FindOwnIndex(std::string_view Name) {
  TSessionVar* variable = Promote(NameIndex.Find(Name));
  return variable == nullptr ? -1 : variable->Position;
}

TSessionVar* TSession::FindOwnVariable(std::string_view Name) {
  return Promote(NameIndex.Find(Name));
}

void TSession::FitToType(TExprValue& Value, TValueType Type) {
  // An ANY variable takes a value of any type a formula computes with, unconverted.
  if (Type == TValueType::ANY) {
    if (!IsStorableType(Value.Type)) throw EKXException(StatusTypeMismatch);
    return;
  }
  if (!TypesCompatible(TypeOf(Value), Type)) throw EKXException(StatusTypeMismatch);
  if (TypeOf(Value) == Type) return;
  // A number too large for an Integer variable fails like text that is no number: the
  // store is a conversion, whatever the arithmetic underneath reports.
  try {
    ConvertValue(Value, Type);
  } catch (const EMathError&) {
    throw EConvertError();
  }
}

int16_t TSession::NewVariable(const char* Name, uint8_t Type) {
  if (Name == nullptr) return StatusUnknownIdentifier;
  std::string lookup(Name);
  TVariableBinding binding;
  TValueType found = TValueType::NoValue;
  FindVariableHandler(lookup, binding, found);
  if (found != TValueType::NoValue) return StatusDuplicateIdentifier;
  // The count and the peek index are 16-bit signed numbers: every variable stays reachable.
  if (Variables.size() >= static_cast<std::size_t>(MaxVariables)) return StatusOutOfRange;
  Variables.push_back(std::make_shared<TSessionVar>(Name, static_cast<TValueType>(Type)));
  Variables.back()->Position = static_cast<int>(Variables.size() - 1);
  NameIndex.Add(*Variables.back(), Variables);
  return StatusOk;
}

int16_t TSession::StoreVariable(const char* Name, TExprValue& Value) {
  if (Name == nullptr) return StatusUnknownIdentifier;
  return StoreVariable(FindOwnVariable(Name), Name, Value);
}

int16_t TSession::StoreVariable(TSessionVar* const Variable, const char* Name,
                                TExprValue& Value) {
  // A number or truth value of the variable's own type: nothing to convert, adopt or
  // release, so the record is simply stored (what the general path ends with too).
  if (Variable != nullptr && TypeOf(Value) == Variable->Type() && !HasTextPayload(Value)) {
    Variable->Value() = Value;
    return StatusOk;
  }
  // Conversions work on a borrowed view, so a store that fails at any step leaves the
  // caller's storage alone, as the caller still owns it then.
  TExprValue work = Value;
  work.Flags &= static_cast<uint8_t>(~FlagOwnsPayload);
  if (Variable != nullptr) {
    FitToType(work, Variable->Type());
    AdoptStored(work, Value);
    Variable->Replace(work);
    return StatusOk;
  }
  if (FindVarCallback == nullptr) return StatusMissingVariable;
  uint8_t type = static_cast<uint8_t>(TValueType::NoValue);
  int32_t cookie = 0;
  int16_t status = FindVarCallback(Name, &type, &cookie, CallbackData);
  if (status != StatusOk) return status;
  if (type == static_cast<uint8_t>(TValueType::NoValue)) return StatusMissingVariable;
  if (!IsVariableType(type)) return StatusTypeMismatch;
  FitToType(work, static_cast<TValueType>(type));  // a throw leaves the caller's record alone
  // A conversion's own result, if any, released whichever way the host's callback ends;
  // the host copied what it keeps.
  TValueGuard converted(work);
  status = SetVarCallback == nullptr ? StatusMissingVariable
                                     : SetVarCallback(Name, &work, cookie, CallbackData);
  if (status == StatusOk) FreeValue(Value);
  return status;
}

int16_t TSession::StoreVariableText(const char* Name, const char* ValueText) {
  if (Name == nullptr) return StatusUnknownIdentifier;
  if (ValueText == nullptr) return StatusSyntaxError;
  Status = StatusMissingVariable;
  std::string lookup(Name);
  TVariableBinding binding;
  TValueType type = TValueType::NoValue;
  FindVariableHandler(lookup, binding, type);
  if (type == TValueType::NoValue) return Status;
  TOwnedValue value;
  const std::string_view text(ValueText, strnlen(ValueText, MaxStringLength));
  TextToValue(value.Get(), type, text);
  if (SetVarCallback != nullptr) {
    // Host cookies are 32 bits wide; an own variable's reference does not fit one.
    const int32_t cookie = FoundLocal ? 0 : static_cast<int32_t>(binding.VarData);
    Status = SetVarCallback(Name, &value.Get(), cookie, CallbackData);
  } else if (FoundLocal) {
    OwnVariableAt(binding).Replace(value.Release());
    Status = StatusOk;
  }
  return Status;
}

int16_t TSession::FetchVariable(const char* Name, TExprValue& Value) {
  if (Name == nullptr) return StatusUnknownIdentifier;
  Status = StatusMissingVariable;
  std::string lookup(Name);
  TVariableBinding binding;
  TValueType type = TValueType::NoValue;
  FindVariableHandler(lookup, binding, type);
  if (type == TValueType::NoValue) return StatusMissingVariable;
  if (FoundLocal) {
    CopyValue(Value, OwnVariableAt(binding).Value());
    Status = StatusOk;
  } else if (GetVarCallback != nullptr) {
    Status = GetVarCallback(Name, &Value, static_cast<int32_t>(binding.VarData), CallbackData);
  }
  return Status;
}

int16_t TSession::FetchVariableText(const char* Name, char* Buffer, uint16_t MaxLen) {
  TOwnedValue value;
  const int16_t status = FetchVariable(Name, value.Get());
  if (status == StatusOk && Buffer != nullptr)
    CopyToBuffer(Buffer, MaxLen, ValueToText(value.Get()));
  return status;
}

int16_t TSession::PeekVariable(int Index, char* NameBuffer, uint16_t MaxLen,
                               TExprValue& Value) {
  if (Index < 0 || Index >= VariableCount() || NameBuffer == nullptr)
    return StatusMissingVariable;
  const TSessionVar& variable = *Variables[static_cast<std::size_t>(Index)];
  CopyToBuffer(NameBuffer, MaxLen, variable.Name);
  CopyValue(Value, variable.Value());
  return StatusOk;
}

int16_t TSession::VariableAddress(const char* Name, uint8_t& VarType, void*& Address) {
  TSessionVar* variable = Name == nullptr ? nullptr : FindOwnVariable(Name);
  if (variable == nullptr) {
    VarType = static_cast<uint8_t>(TValueType::NoValue);
    return Name == nullptr ? StatusUnknownIdentifier : StatusMissingVariable;
  }
  TExprValue& value = variable->Value();
  VarType = static_cast<uint8_t>(variable->Type());
  switch (TypeOf(value)) {  // an ANY variable's by what it holds
    case TValueType::String:
      Address = const_cast<unsigned char*>(value.Payload.String);
      break;
    case TValueType::Pointer:
      Address = value.Payload.Pointer;
      break;
    case TValueType::PChar:
      Address = value.Payload.PChar;
      break;
    default:
      Address = value.Payload.Raw;
      break;
  }
  return StatusOk;
}

namespace {

// A formula compiled against the variable may still hold the record: it then finds it
// marked and fails with "Missing variable" instead of reading what was freed.
void Retire(TSessionVar& Variable) {
  Variable.Dropped = true;
  Variable.Slot.Reset();
}

}  // namespace

int16_t TSession::DropVariable(const char* Name) {
  if (Name == nullptr) return StatusUnknownIdentifier;
  TSessionVar* variable = NameIndex.Find(Name);
  if (variable == nullptr) return StatusUnknownIdentifier;
  Retire(*variable);
  Variables.erase(Variables.begin() + variable->Position);
  NameIndex.Rebuild(Variables);
  return StatusOk;
}

void TSession::DropVariables() {
  for (const std::shared_ptr<TSessionVar>& variable : Variables) Retire(*variable);
  Variables.clear();
  NameIndex.Rebuild(Variables);
}

}  // namespace kx

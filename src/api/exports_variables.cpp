// Exported functions for a handle's variables: declare, store, read, walk, address,
// free, and install the host's variable callbacks.
#include <cstring>
#include <string>

#include "api/boundary.h"
#include "api/expression/evaluate_once.h"
#include "api/expression/on_handle.h"
#include "value/conversions.h"

using kx::OnHandle;
using kx::StatusOk;
using kx::TOwnedValue;
using kx::TSession;
using kx::TValueType;

namespace {

// A record the library made for a typed setter: kept by the variable on success, freed
// here otherwise.
int16_t StoreMade(TSession& Expression, const char* Name, TOwnedValue& Value) {
  const int16_t status = Expression.StoreVariable(Name, Value.Get());
  if (status == StatusOk) Value.Release();
  return status;
}

// A typed setter's number, date or truth value: a record that owns nothing, so a failed
// store leaves nothing to free.
TExprValue NumberRecord(TValueType Type, uint64_t Payload) {
  TExprValue value;
  kx::InitValue(value, Type);
  std::memcpy(&value.Payload, &Payload, sizeof Payload);
  return value;
}

// The general way of a typed setter's store, for a Variable that FindOwnVariable has given
// (null: no own variable of that name), guarded and with the handle pinned as OnHandle does.
[[gnu::noinline]] int16_t StoreNumberGenerally(TSession& Expression, const char* Name,
                                               kx::TSessionVar* Variable, TValueType Type,
                                               uint64_t Payload) noexcept {
  return kx::Guarded([&] {
    const TSession::TPin pin(Expression);
    TExprValue value = NumberRecord(Type, Payload);
    return Expression.StoreVariable(Variable, Name, value);
  });
}

// An own variable of the value's type takes the record as it is: nothing converts,
// allocates, throws, calls the host or computes with floating point, so this needs neither
// the guard, nor the library's floating-point environment, nor the pin.
[[gnu::always_inline]] inline int16_t StoreNumberInto(TSession& Expression, const char* Name,
                                                      kx::TSessionVar* Variable,
                                                      TValueType Type, uint64_t Payload) {
  if (Variable == nullptr || Variable->Type() != Type)
    return StoreNumberGenerally(Expression, Name, Variable, Type, Payload);
  Variable->Value() = NumberRecord(Type, Payload);
  return StatusOk;
}

// A typed setter's store by name once the text at this address is no longer (or not yet)
// the name it last found.
[[gnu::noinline]] int16_t StoreNumberAfresh(TSession& Expression, const char* Name,
                                            TValueType Type, uint64_t Payload) noexcept {
  return StoreNumberInto(Expression, Name, Expression.FindOwnVariableAfresh(Name), Type,
                         Payload);
}

// A typed setter's store by name: the short way when the host passes the name of an own
// variable from the same address as last time, the general way otherwise.
[[gnu::always_inline]] inline int16_t StoreNumber(int32_t Handle, const char* Name,
                                                  TValueType Type, uint64_t Payload) noexcept {
  TSession* const expression = kx::FindHandle(Handle);
  if (expression == nullptr) return kx::StatusInvalidHandle;
  if (Name == nullptr) return kx::StatusUnknownIdentifier;
  kx::TSessionVar* const variable = expression->FindOwnVariableAgain(Name);
  if (variable == nullptr) return StoreNumberAfresh(*expression, Name, Type, Payload);
  return StoreNumberInto(*expression, Name, variable, Type, Payload);
}

template <class TNumber>
uint64_t PayloadOf(TNumber N) {
  uint64_t payload = 0;
  std::memcpy(&payload, &N, sizeof N);
  return payload;
}

// The variable's value when it is exactly of type Wanted, else 10.
int16_t FetchAs(TSession& Expression, const char* Name, TValueType Wanted,
                TOwnedValue& Value) {
  const int16_t status = Expression.FetchVariable(Name, Value.Get());
  if (status != StatusOk) return status;
  if (kx::TypeOf(Value.Get()) != Wanted) {
    Value = TOwnedValue();
    return kx::StatusTypeMismatch;
  }
  return StatusOk;
}

// A variable peeked at without writing to the host yet: every out-parameter is written
// only once the whole call has succeeded.
struct TPeeked {
  std::string Name;  // the name as the host's buffer would receive it, NUL included
  TOwnedValue Value;
  void WriteName(char* Buffer) const { std::memcpy(Buffer, Name.data(), Name.size()); }
};

int16_t Peek(TSession& Expression, int16_t Index, char* NameBuffer, uint16_t MaxLen,
             TPeeked& Peeked) {
  if (NameBuffer == nullptr) return kx::StatusMissingVariable;
  std::string name(static_cast<std::size_t>(MaxLen) + 1, '\0');
  const int16_t status = Expression.PeekVariable(Index, name.data(), MaxLen, Peeked.Value.Get());
  if (status != StatusOk) return status;
  name.resize(std::strlen(name.c_str()) + 1);
  Peeked.Name = std::move(name);
  return StatusOk;
}

}  // namespace

extern "C" {

KX_API int16_t KXADDVARIABLE(int32_t Handle, const char* Name, uint8_t Type) {
  return OnHandle(Handle, [&](TSession& expression) { return expression.NewVariable(Name, Type); });
}

KX_API int16_t KXPARSEADDVARIABLE(int32_t Handle, const char* Name, const char* Formula) {
  return OnHandle(Handle, [&](TSession& expression) {
    if (Name == nullptr) return kx::StatusUnknownIdentifier;
    TOwnedValue value;
    int16_t status = kx::EvaluateOnce(Formula, value);
    if (status != StatusOk) return status;
    status = expression.NewVariable(Name, value.Get().Type);
    if (status != StatusOk) return status;
    // The new variable is the last one and has the value's type: no conversion.
    TExprValue taken = value.Release();
    expression.Variables.back()->Replace(taken);
    return StatusOk;
  });
}

KX_API int16_t KXSETVARIABLEPRIM(int32_t Handle, const char* Name, const TExprValue* Value) {
  // A record without text for an own variable of its type, named from the same address as
  // last time, is copied as it is, the short way of the typed setters.
  TSession* const expression = kx::FindHandle(Handle);
  kx::TSessionVar* found = nullptr;
  if (expression != nullptr && Name != nullptr && Value != nullptr) {
    found = expression->FindOwnVariableAgain(Name);
    const TValueType type = kx::TypeOf(*Value);
    if (found != nullptr && found->Type() == type && type != TValueType::String &&
        type != TValueType::PChar) {
      found->Value() = *Value;
      return StatusOk;
    }
  }
  return OnHandle(Handle, [&](TSession& held) {
    if (Name == nullptr) return kx::StatusUnknownIdentifier;
    if (Value == nullptr) return kx::StatusMissingVariable;
    TExprValue record = *Value;  // on success its storage is the library's
    return found != nullptr ? held.StoreVariable(found, Name, record)
                            : held.StoreVariable(Name, record);
  });
}

KX_API int16_t KXSETVARFROMSTRING(int32_t Handle, const char* Name, const char* Text) {
  return OnHandle(Handle,
                  [&](TSession& expression) { return expression.StoreVariableText(Name, Text); });
}

KX_API int16_t KXSETSTRINGVARIABLE(int32_t Handle, const char* Name, const char* Text) {
  return OnHandle(Handle, [&](TSession& expression) {
    if (Text == nullptr) return kx::StatusSyntaxError;
    TOwnedValue value;
    kx::MakeString(value.Get(), std::string_view(Text, strnlen(Text, kx::MaxStringLength)));
    return StoreMade(expression, Name, value);
  });
}

KX_API int16_t KXSETINTEGERVARIABLE(int32_t Handle, const char* Name, int32_t N) {
  return StoreNumber(Handle, Name, TValueType::Integer, PayloadOf(N));
}

KX_API int16_t KXSETFLOATVARIABLE(int32_t Handle, const char* Name, double X) {
  return StoreNumber(Handle, Name, TValueType::Float, PayloadOf(X));
}

KX_API int16_t KXSETBOOLEANVARIABLE(int32_t Handle, const char* Name, int16_t B) {
  return StoreNumber(Handle, Name, TValueType::Boolean, B != 0 ? 1 : 0);
}

KX_API int16_t KXSETDATEVARIABLE(int32_t Handle, const char* Name, double X) {
  return StoreNumber(Handle, Name, TValueType::Date, PayloadOf(X));
}

KX_API int16_t KXGETVARIABLEPRIM(int32_t Handle, const char* Name, TExprValue* Value) {
  return OnHandle(Handle, [&](TSession& expression) {
    if (Name == nullptr) return kx::StatusUnknownIdentifier;
    if (Value == nullptr) return kx::StatusMissingVariable;
    return expression.FetchVariable(Name, *Value);
  });
}

KX_API int16_t KXGETVARASSTRING(int32_t Handle, const char* Name, char* Buffer, uint16_t MaxLen) {
  return OnHandle(Handle, [&](TSession& expression) {
    return expression.FetchVariableText(Name, Buffer, MaxLen);
  });
}

KX_API int16_t KXGETSTRINGVARIABLE(int32_t Handle, const char* Name, char* Buffer,
                                   uint16_t MaxLen) {
  return OnHandle(Handle, [&](TSession& expression) {
    TOwnedValue value;
    const int16_t status = FetchAs(expression, Name, TValueType::String, value);
    if (status == StatusOk)
      kx::CopyToBuffer(Buffer, MaxLen, kx::TPasView(value.Get().Payload.String).View());
    return status;
  });
}

KX_API int16_t KXGETINTEGERVARIABLE(int32_t Handle, const char* Name, int32_t* Result) {
  return OnHandle(Handle, [&](TSession& expression) {
    TOwnedValue value;
    const int16_t status = FetchAs(expression, Name, TValueType::Integer, value);
    if (status == StatusOk && Result != nullptr) *Result = value.Get().Payload.Integer;
    return status;
  });
}

KX_API int16_t KXGETFLOATVARIABLE(int32_t Handle, const char* Name, double* Result) {
  return OnHandle(Handle, [&](TSession& expression) {
    TOwnedValue value;
    const int16_t status = FetchAs(expression, Name, TValueType::Float, value);
    if (status == StatusOk && Result != nullptr) *Result = value.Get().Payload.Float;
    return status;
  });
}

KX_API int16_t KXGETBOOLEANVARIABLE(int32_t Handle, const char* Name, int16_t* Result) {
  return OnHandle(Handle, [&](TSession& expression) {
    TOwnedValue value;
    const int16_t status = FetchAs(expression, Name, TValueType::Boolean, value);
    if (status == StatusOk && Result != nullptr) *Result = kx::BooleanPayload(value.Get());
    return status;
  });
}

KX_API int16_t KXGETDATEVARIABLE(int32_t Handle, const char* Name, double* Result) {
  return OnHandle(Handle, [&](TSession& expression) {
    TOwnedValue value;
    const int16_t status = FetchAs(expression, Name, TValueType::Date, value);
    if (status == StatusOk && Result != nullptr) *Result = value.Get().Payload.Float;
    return status;
  });
}

KX_API int16_t KXPEEKVARIABLE(int32_t Handle, int16_t Index, char* NameBuffer, uint16_t MaxLen,
                              TExprValue* Value) {
  return OnHandle(Handle, [&](TSession& expression) {
    if (Value == nullptr) return kx::StatusMissingVariable;
    TPeeked peeked;
    const int16_t status = Peek(expression, Index, NameBuffer, MaxLen, peeked);
    if (status != StatusOk) return status;
    peeked.WriteName(NameBuffer);
    *Value = peeked.Value.Release();
    return StatusOk;
  });
}

KX_API int16_t KXPEEKVARVB(int32_t Handle, int16_t Index, char* NameBuffer, uint16_t NameMaxLen,
                           int16_t* VarType, char* ValueBuffer, uint16_t ValueMaxLen) {
  return OnHandle(Handle, [&](TSession& expression) {
    TPeeked peeked;
    const int16_t status = Peek(expression, Index, NameBuffer, NameMaxLen, peeked);
    if (status != StatusOk) return status;
    // The text before anything is written: a value without one fails with nothing written.
    const std::string text = kx::ValueToText(peeked.Value.Get());
    peeked.WriteName(NameBuffer);
    if (VarType != nullptr) *VarType = peeked.Value.Get().Type;
    kx::CopyToBuffer(ValueBuffer, ValueMaxLen, text);
    return StatusOk;
  });
}

KX_API int16_t KXGETVARPTR(int32_t Handle, const char* Name, uint8_t* VarType, void** Address) {
  return OnHandle(Handle, [&](TSession& expression) {
    uint8_t type = static_cast<uint8_t>(TValueType::NoValue);
    void* address = nullptr;
    const int16_t status = expression.VariableAddress(Name, type, address);
    if (VarType != nullptr) *VarType = type;
    if (status == StatusOk && Address != nullptr) *Address = address;
    return status;
  });
}

KX_API int16_t KXFREEVARIABLE(int32_t Handle, const char* Name) {
  return OnHandle(Handle, [&](TSession& expression) { return expression.DropVariable(Name); });
}

KX_API int16_t KXFREEVARIABLELIST(int32_t Handle) {
  return OnHandle(Handle, [&](TSession& expression) {
    expression.DropVariables();
    return StatusOk;
  });
}

KX_API int16_t KXGETVARIABLECOUNT(int32_t Handle) {
  TSession* expression = nullptr;
  const int16_t status = kx::LookupHandle(Handle, expression);
  // Negated, so an invalid handle is never mistaken for a count.
  return status == StatusOk ? expression->VariableCount() : static_cast<int16_t>(-status);
}

KX_API int16_t KXSETVARIABLECALLBACKS(int32_t Handle, KXFindVarCallback Find,
                                      KXGetVarCallback Get, KXSetVarCallback Set,
                                      int32_t CallbackData) {
  return OnHandle(Handle, [&](TSession& expression) {
    expression.FindVarCallback = Find;
    expression.GetVarCallback = Get;
    expression.SetVarCallback = Set;
    expression.CallbackData = CallbackData;
    return StatusOk;
  });
}

}  // extern "C"

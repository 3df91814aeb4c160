// Exported functions for formulas and results: set, read back, compile again, clear,
// type, evaluate, and read the result as text, a record or a typed number.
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

extern "C" {

KX_API int16_t KXSETEXPRESSION(int32_t Handle, const char* Text) {
  return OnHandle(Handle, [&](TSession& expression) {
    expression.SetExpression(Text);  // null only clears and records nothing
    return expression.Status;
  });
}

KX_API int16_t KXREPARSEEXPRESSION(int32_t Handle) {
  return OnHandle(Handle, [&](TSession& expression) {
    expression.Reparse();
    return expression.Status;
  });
}

KX_API int16_t KXGETEXPRESSION(int32_t Handle, char* Buffer, uint16_t MaxLen) {
  return OnHandle(Handle, [&](TSession& expression) {
    kx::CopyToBuffer(Buffer, MaxLen, expression.GetText());
    return StatusOk;
  });
}

KX_API int16_t KXCLEAREXPRESSION(int32_t Handle) {
  return OnHandle(Handle, [&](TSession& expression) {
    expression.Clear();
    return StatusOk;
  });
}

KX_API int16_t KXGETRETURNTYPE(int32_t Handle) {
  return OnHandle(Handle, [&](TSession& expression) {
    return static_cast<int16_t>(expression.GetResultType());
  });
}

KX_API int16_t KXEVALUATE(int32_t Handle, char* Buffer, uint16_t MaxLen) {
  return OnHandle(Handle, [&](TSession& expression) {
    // Evaluated also without a buffer: an assignment formula stores its result.
    const TOwnedValue value = expression.Evaluate();
    const int16_t status = expression.Status;
    if (status == StatusOk && Buffer != nullptr)
      kx::CopyToBuffer(Buffer, MaxLen, kx::ValueToText(value.Get()));
    return status;
  });
}

KX_API int16_t KXEVALUATEPRIM(int32_t Handle, TExprValue* Value) {
  return OnHandle(Handle, [&](TSession& expression) {
    if (Value == nullptr) return kx::StatusMissingVariable;  // as for every missing record
    TOwnedValue value = expression.Evaluate();
    *Value = value.Release();  // the host's now, NoValue included
    return expression.Status;
  });
}

KX_API void KXFREEVALUE(TExprValue* Value) {
  if (Value != nullptr) kx::FreeValue(*Value);
}

KX_API TExprValue KXCOPYVALUE(const TExprValue* Source) {
  TExprValue nothing;
  kx::InitValue(nothing, TValueType::NoValue);
  if (Source == nullptr) return nothing;
  return kx::GuardedOr(nothing, [&] {
    TExprValue copy;
    kx::CopyValue(copy, *Source);
    return copy;
  });
}

KX_API int16_t KXGETSTRINGRESULT(int32_t Handle, char* Buffer, uint16_t MaxLen) {
  return kx::Guarded([&] {
    TOwnedValue value;
    const int16_t status = kx::EvaluateAs(Handle, TValueType::String, value);
    if (status == StatusOk)
      kx::CopyToBuffer(Buffer, MaxLen, kx::TPasView(value.Get().Payload.String).View());
    return status;
  });
}

KX_API int16_t KXGETFLOATRESULT(int32_t Handle, double* Result) {
  return kx::ReadTypedResult<TValueType::Float>(Handle, [Result](uint64_t Payload) {
    if (Result != nullptr) std::memcpy(Result, &Payload, sizeof *Result);
  });
}

KX_API int16_t KXGETBOOLEANRESULT(int32_t Handle, int16_t* Result) {
  return kx::ReadTypedResult<TValueType::Boolean>(Handle, [Result](uint64_t Payload) {
    if (Result != nullptr) *Result = static_cast<int8_t>(Payload & 0xFF);  // the byte, signed
  });
}

KX_API int16_t KXGETINTEGERRESULT(int32_t Handle, int32_t* Result) {
  return kx::ReadTypedResult<TValueType::Integer>(Handle, [Result](uint64_t Payload) {
    if (Result != nullptr) std::memcpy(Result, &Payload, sizeof *Result);
  });
}

KX_API int16_t KXGETDATERESULT(int32_t Handle, double* Result) {
  return kx::ReadTypedResult<TValueType::Date>(Handle, [Result](uint64_t Payload) {
    if (Result != nullptr) std::memcpy(Result, &Payload, sizeof *Result);
  });
}

KX_API int16_t KXEVALEXPRESSION(const char* Formula, uint8_t* ResultType, char* Buffer,
                                uint16_t MaxLen) {
  return kx::Guarded([&] {
    TOwnedValue value;
    const int16_t status = kx::EvaluateOnce(Formula, value);
    if (status != StatusOk) return status;
    // The text first: a value without one (a date past 9999) fails with nothing written.
    const std::string text = kx::ValueToText(value.Get());
    if (ResultType != nullptr) *ResultType = value.Get().Type;
    kx::CopyToBuffer(Buffer, MaxLen, text);
    return StatusOk;
  });
}

}  // extern "C"

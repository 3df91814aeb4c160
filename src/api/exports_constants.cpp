// Exported functions over the library-wide constants of the symbol table.
#include <string_view>

#include "api/boundary.h"
#include "api/expression/evaluate_once.h"
#include "api/startup.h"
#include "kxeval.h"
#include "symbols/symbol_table.h"
#include "value/conversions.h"
#include "value/value.h"

namespace {

// Names are read to their first 255 characters; a null name is one no symbol has.
std::string_view NameOf(const char* Name) { return kx::HostText(Name, kx::MaxStringLength); }

// A constant must carry a value a formula can use; the type codes without one (12 to
// 255, NoValue among them) are refused rather than stored.
bool HasValueType(const TExprValue& Value) {
  return Value.Type <= static_cast<uint8_t>(kx::TValueType::ANY);
}

// Defines Name from Value. On 1 the table owns what Value owns; otherwise the caller
// still does.
int16_t AddConstant(const char* Name, const TExprValue& Value) {
  if (Name == nullptr) return kx::StatusUnknownIdentifier;
  if (!HasValueType(Value)) return kx::StatusTypeMismatch;
  if (kx::SymbolTable == nullptr) return kx::StatusUnknownIdentifier;
  return kx::SymbolTable->DefineConstant(NameOf(Name), Value);
}

// Defines Name from a record the library made: it goes to the table or is released.
int16_t AddOwnedConstant(const char* Name, kx::TOwnedValue& Value) {
  const int16_t status = AddConstant(Name, Value.Get());
  if (status == kx::StatusOk) Value.Release();  // the table has it now
  return status;
}

}  // namespace

extern "C" KX_API int16_t KXADDCONSTANTPRIM(const char* Name, const TExprValue* Value) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    if (Name == nullptr) return kx::StatusUnknownIdentifier;
    if (Value == nullptr) return kx::StatusMissingVariable;
    return AddConstant(Name, *Value);
  });
}

extern "C" KX_API int16_t KXPARSEADDCONSTANT(const char* Name, const char* Formula) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    if (Name == nullptr) return kx::StatusUnknownIdentifier;
    kx::TOwnedValue value;
    const int16_t status = kx::EvaluateOnce(Formula, value);
    if (status != kx::StatusOk) return status;
    return AddOwnedConstant(Name, value);
  });
}

extern "C" KX_API int16_t KXADDSTRINGCONSTANT(const char* Name, const char* Text) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    if (Name == nullptr) return kx::StatusUnknownIdentifier;
    if (Text == nullptr) return kx::StatusSyntaxError;  // as for every text handed in
    kx::TOwnedValue value;
    kx::MakeString(value.Get(), kx::HostText(Text, kx::MaxStringLength));
    return AddOwnedConstant(Name, value);
  });
}

extern "C" KX_API int16_t KXADDDATECONSTANT(const char* Name, double X) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    kx::TOwnedValue value;
    kx::MakeDate(value.Get(), X);
    return AddOwnedConstant(Name, value);
  });
}

extern "C" KX_API int16_t KXADDNUMERICCONSTANT(const char* Name, double X) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    kx::TOwnedValue value;
    kx::MakeFloat(value.Get(), X);
    return AddOwnedConstant(Name, value);
  });
}

extern "C" KX_API int16_t KXADDBOOLEANCONSTANT(const char* Name, int16_t B) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    kx::TOwnedValue value;
    kx::MakeBoolean(value.Get(), B != 0 ? 1 : 0);
    return AddOwnedConstant(Name, value);
  });
}

extern "C" KX_API int16_t KXGETCONSTANTPRIM(const char* Name, TExprValue* Value) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    if (Name == nullptr || kx::SymbolTable == nullptr) return kx::StatusUnknownIdentifier;
    if (Value == nullptr) return kx::StatusMissingVariable;
    kx::TOwnedValue copy;
    if (!kx::SymbolTable->FindConstant(NameOf(Name), copy.Get()))
      return kx::StatusUnknownIdentifier;
    *Value = copy.Release();  // the host's own copy, released with KXFREEVALUE
    return kx::StatusOk;
  });
}

extern "C" KX_API int16_t KXGETCONSTASSTRING(const char* Name, char* Buffer, uint16_t MaxLen) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    if (Name == nullptr || kx::SymbolTable == nullptr) return kx::StatusUnknownIdentifier;
    kx::TOwnedValue copy;
    if (!kx::SymbolTable->FindConstant(NameOf(Name), copy.Get()))
      return kx::StatusUnknownIdentifier;
    if (Buffer != nullptr) kx::CopyToBuffer(Buffer, MaxLen, kx::ValueToText(copy.Get()));
    return kx::StatusOk;
  });
}

extern "C" KX_API int16_t KXFREECONSTANT(const char* Name) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    // Removing what is not there succeeds, a null name included.
    if (Name != nullptr && kx::SymbolTable != nullptr)
      kx::SymbolTable->RemoveConstant(NameOf(Name));
    return kx::StatusOk;
  });
}

extern "C" KX_API int16_t KXFREECONSTANTS(void) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    if (kx::SymbolTable != nullptr) kx::SymbolTable->RemoveAllConstants();
    return kx::StatusOk;
  });
}

// Exported functions over the function entries of the symbol table: host functions in
// and out, counting, prototypes and enumeration.
#include <memory>
#include <string>
#include <string_view>

#include "api/boundary.h"
#include "api/expression/session.h"
#include "api/handle_table.h"
#include "api/startup.h"
#include "kxeval.h"
#include "platform/task.h"
#include "symbols/routines.h"
#include "symbols/symbol_table.h"

namespace {

// A task without expressions may not enumerate when the table has exactly this many
// slots: hosts have long seen 50 there, so the rule stays.
constexpr int32_t EnumerationRefusedSlots = 255;

struct TEnumeration {
  KXEnumCallback Callback;
  int32_t UserData;
};

void VisitFunction(void* Context, const kx::TSymbolRecord& Record, bool&) {
  const TEnumeration& walk = *static_cast<const TEnumeration*>(Context);
  const kx::TFuncdef* funcdef = Record.Payload.Funcdef;
  if (funcdef == nullptr) return;
  // Copies: the callback may register or remove functions while it runs.
  const std::string name(kx::TPasView(Record.Name).View());
  const std::string signature = funcdef->CanonicalSignature();
  walk.Callback(name.c_str(), static_cast<uint8_t>(funcdef->ResultType), signature.c_str(),
                funcdef->MinArgs(), walk.UserData);
}

// Puts the table's function callback back however the walk ends, so a nested
// enumeration from inside a callback leaves the outer one intact.
class TFunctionVisitor {
 public:
  TFunctionVisitor(kx::TSymTab& TableValue, TEnumeration& Walk)
      : Table(TableValue), Saved(TableValue.Callbacks[kx::KindFunction]) {
    Table.Callbacks[kx::KindFunction] = {&VisitFunction, &Walk};
  }
  ~TFunctionVisitor() { Table.Callbacks[kx::KindFunction] = Saved; }
  TFunctionVisitor(const TFunctionVisitor&) = delete;
  TFunctionVisitor& operator=(const TFunctionVisitor&) = delete;

 private:
  kx::TSymTab& Table;
  kx::TSymbolCallback Saved;
};

}  // namespace

extern "C" KX_API int16_t KXGETFUNCTIONCOUNT(void) {
  return kx::Guarded([&]() -> int16_t {
    // A count cannot be a status: a library that could not start answers -54.
    if (!kx::EnsureStarted()) return -kx::StatusNotStarted;
    return kx::SymbolTable == nullptr ? 0 : static_cast<int16_t>(kx::SymbolTable->FunctionCount());
  });
}

extern "C" KX_API int16_t KXREGISTERFUNCTION(const char* Name, uint8_t ResultType,
                                             const char* Signature, int16_t MinArgs,
                                             KXFunctionProc Proc) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    if (Name == nullptr || Proc == nullptr) return kx::StatusInvalidFunction;
    return kx::RegisterHostFunction(kx::HostText(Name, kx::MaxStringLength),
                                    static_cast<kx::TValueType>(ResultType), Signature, MinArgs,
                                    Proc);
  });
}

extern "C" KX_API int16_t KXUNREGISTERFUNCTION(int16_t Id) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    if (Id < static_cast<int32_t>(kx::FirstHostId)) return kx::StatusInvalidFunction;
    kx::UnregisterFunction(static_cast<uint16_t>(Id));
    return kx::StatusOk;
  });
}

extern "C" KX_API int16_t KXGETFUNCTIONPROTO(const char* Name, int32_t, char* SignatureBuffer,
                                             uint8_t* MinArgs) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    if (Name == nullptr || kx::SymbolTable == nullptr) return kx::StatusInvalidFunction;
    // Held while the descriptor is read: another thread may unregister the function.
    const auto hold = kx::SymbolTable->Hold();
    const kx::TFuncdef* funcdef =
        kx::SymbolTable->FindFunction(kx::HostText(Name, kx::MaxStringLength));
    if (funcdef == nullptr) return kx::StatusInvalidFunction;
    // Signatures hold at most 16 letters, so the 18 bytes hosts are told to provide
    // always suffice.
    const std::string signature = funcdef->CanonicalSignature();
    if (SignatureBuffer != nullptr)
      kx::CopyToBuffer(SignatureBuffer, static_cast<uint16_t>(signature.size()), signature);
    if (MinArgs != nullptr) *MinArgs = funcdef->MinArgs();
    return kx::StatusOk;
  });
}

extern "C" KX_API int16_t KXENUMFUNCTIONS(KXEnumCallback Callback, int32_t UserData) {
  return kx::Guarded([&] {
    if (!kx::EnsureStarted()) return kx::StatusNotStarted;
    const uint16_t task = kx::CurrentTask();
    std::unique_ptr<kx::TSession> temporary;  // released when the call ends
    // A task with an expression enumerates as it is; one without gets a temporary one.
    if (kx::FindTaskHandle(task) < 0) {
      if (kx::HandleSlotCount() == EnumerationRefusedSlots) return kx::StatusInvalidHandle;
      temporary = std::make_unique<kx::TSession>(0);
      temporary->Task = task;
    }
    if (Callback == nullptr || kx::SymbolTable == nullptr) return kx::StatusOk;
    // Only into an expression of this call's own: a found one may be in use on another
    // thread.
    if (temporary) temporary->EnumCallback = Callback;
    // The callback is called from this copy, not through the carrier: a callback that
    // frees its task's expression must not pull the walk's state away.
    TEnumeration walk{Callback, UserData};
    // The table's callback slot is shared: held from setting it to putting it back.
    const auto hold = kx::SymbolTable->Hold();
    TFunctionVisitor visitor(*kx::SymbolTable, walk);
    kx::SymbolTable->Enumerate(kx::KindBit(kx::KindFunction));
    return kx::StatusOk;
  });
}

// Exported functions of the frame: creating and freeing expressions, error texts and
// error positions.
#include <memory>

#include "api/boundary.h"
#include "api/expression/session.h"
#include "api/handle_table.h"
#include "api/startup.h"
#include "kxeval.h"
#include "platform/task.h"
#include "resources/string_table.h"

extern "C" KX_API int32_t KXINITEXPRESSION(int32_t UserData) {
  return kx::GuardedOr<int32_t>(-1, [&]() -> int32_t {
    if (!kx::EnsureStarted()) return -1;
    // Made before its slot is taken, so a failure leaves no slot held.
    auto expression = std::make_unique<kx::TSession>(UserData);
    expression->Task = kx::CurrentTask();
    const int32_t slot = kx::AllocateHandle();
    if (slot < 0) return -1;
    kx::StoreHandle(slot, std::move(expression));
    return slot;
  });
}

extern "C" KX_API int16_t KXFREEEXPRESSION(int32_t Handle) {
  return kx::Guarded([&] {
    // A host callback inside a call that works on this handle (its compilation, its
    // evaluation, a variable operation) must not destroy the handle under that call.
    kx::TSession* expression = nullptr;
    if (kx::LookupHandle(Handle, expression) == kx::StatusOk &&
        (expression->InUse() || expression->Pinned()))
      return kx::StatusInvalidCallback;
    return kx::FreeHandle(Handle);
  });
}

extern "C" KX_API void KXGETERRORSTRING(int16_t Code, char* Buffer, uint16_t MaxLen) {
  kx::CopyToBuffer(Buffer, MaxLen, kx::ErrorMessage(Code));
}

extern "C" KX_API int16_t KXGETERRORPOS(int32_t Handle, int16_t* Pos) {
  return kx::Guarded([&] {
    int16_t position = -1;
    kx::TSession* expression = nullptr;
    const int16_t status = kx::LookupHandle(Handle, expression);
    if (status == kx::StatusOk && expression->Status != kx::StatusOk)
      position = expression->ErrorPos;
    if (Pos != nullptr) *Pos = position;
    return status;
  });
}

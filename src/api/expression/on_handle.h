// The shape of every export that works on a handle: guarded, looked up, then one call.
#pragma once

#include <cstdint>

#include "api/boundary.h"
#include "api/expression/session.h"
#include "api/handle_table.h"

namespace kx {

// Runs Body on the handle's expression, which stays alive until Body returns; 50 for an
// invalid handle, and every failure becomes its status.
template <class TBody>
int16_t OnHandle(int32_t Handle, TBody&& Body) noexcept {
  return Guarded([&]() -> int16_t {
    TSession* expression = nullptr;
    const int16_t status = LookupHandle(Handle, expression);
    if (status != StatusOk) return status;
    const TSession::TPin pin(*expression);  // a callback cannot free the handle meanwhile
    return Body(*expression);
  });
}

// An evaluation result's payload as the typed readers hand it out.
inline int16_t BooleanPayload(const TExprValue& Value) {
  return static_cast<int8_t>(Value.Payload.Boolean);  // the byte, read as signed
}

}  // namespace kx

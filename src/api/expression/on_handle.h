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
    TSession* const expression = FindHandle(Handle);
    if (expression == nullptr) return StatusInvalidHandle;
    const TSession::TPin pin(*expression);  // a callback cannot free the handle meanwhile
    return Body(*expression);
  });
}

// A typed reader: evaluates, and hands the payload bits of a result of type Wanted to
// Write. The status is recorded once, in the expression; a result of another type is 10,
// not recorded, and Write is not called.
template <TValueType Wanted, class TWrite>
int16_t ReadTypedResult(int32_t Handle, TWrite&& Write) noexcept {
  return OnHandle(Handle, [&](TSession& expression) -> int16_t {
    uint64_t payload;
    const TValueType type = expression.EvaluateScalar(payload);
    if (expression.Status != StatusOk) return expression.Status;
    if (type != Wanted) return StatusTypeMismatch;
    Write(payload);
    return StatusOk;
  });
}

// An evaluation result's payload as the typed readers hand it out.
inline int16_t BooleanPayload(const TExprValue& Value) {
  return static_cast<int8_t>(Value.Payload.Boolean);  // the byte, read as signed
}

}  // namespace kx

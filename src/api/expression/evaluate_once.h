// Evaluations that the result and variable exports share: a handle's result checked
// against the wanted type, and a formula evaluated once on a temporary handle.
#pragma once

#include <cstdint>

#include "api/expression/session.h"
#include "api/handle_table.h"
#include "value/value.h"

namespace kx {

// Evaluates the handle's formula. 50 for an invalid handle; 10 (not recorded in the
// expression) when the result is not exactly of type Wanted. On 1 Value holds the result.
// Inline: the typed result readers are the path hosts evaluate through.
inline int16_t EvaluateAs(int32_t Handle, TValueType Wanted, TOwnedValue& Value) {
  TSession* expression = nullptr;
  const int16_t status = LookupHandle(Handle, expression);
  if (status != StatusOk) return status;
  Value = expression->Evaluate();
  if (expression->Status != StatusOk) return expression->Status;
  if (TypeOf(Value.Get()) != Wanted) {
    Value = TOwnedValue();
    return StatusTypeMismatch;
  }
  return StatusOk;
}

// Compiles and evaluates Formula on a temporary handle in the lowest free slot, which is
// empty again afterwards. The formula sees literals, constants and functions (which get
// user data 0) but no variables. On 1 Value holds the result.
int16_t EvaluateOnce(const char* Formula, TOwnedValue& Value);

}  // namespace kx

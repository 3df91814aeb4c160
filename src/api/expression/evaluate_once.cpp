// One-shot evaluation on a temporary handle.
#include "api/expression/evaluate_once.h"

#include "api/expression/session.h"
#include "api/handle_table.h"
#include "api/startup.h"
#include "platform/task.h"

namespace kx {

int16_t EvaluateOnce(const char* Formula, TOwnedValue& Value) {
  if (!EnsureStarted()) return StatusNotStarted;
  auto made = std::make_unique<TSession>(0);  // before the slot, so a failure holds none
  made->Task = CurrentTask();  // before it is stored: other threads read it from the table
  const int32_t slot = AllocateHandle();
  if (slot < 0) return StatusInvalidHandle;
  // The slot is emptied on every way out, a failure included.
  struct TTemporary {
    int32_t Slot;
    ~TTemporary() { FreeHandle(Slot); }
  } temporary{slot};
  StoreHandle(slot, std::move(made));
  TSession* expression = nullptr;
  const int16_t status = LookupHandle(slot, expression);
  if (status != StatusOk) return status;
  if (Formula == nullptr) return StatusSyntaxError;
  expression->SetExpression(Formula);
  if (expression->Status != StatusOk) return expression->Status;
  TOwnedValue result = expression->Evaluate();
  if (expression->Status != StatusOk) return expression->Status;
  Value = std::move(result);
  return StatusOk;
}

}  // namespace kx

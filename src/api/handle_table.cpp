// The handle table.
#include "api/handle_table.h"

#include <vector>

#include "api/expression/session.h"
#include "value/status.h"

namespace kx {

// A plain pointer, not a static object: shut-down runs after the shared object's static
// destructors, and must still find the table.
THandleSlots* HandleSlots = nullptr;

namespace {

using TSlots = THandleSlots;
TSlots*& Table = HandleSlots;

TSlots& Slots() {
  if (Table == nullptr) Table = new TSlots();
  return *Table;
}

// The low 16 bits as a signed slot number, or -1 when that names no slot.
int32_t SlotOf(int32_t Handle) {
  const int32_t slot = static_cast<int16_t>(static_cast<uint32_t>(Handle) & 0xFFFFu);
  return slot >= 0 && slot < HandleSlotCount() ? slot : -1;
}

}  // namespace

int32_t AllocateHandle() {
  TSlots& slots = Slots();
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (!slots[i]) return static_cast<int32_t>(i);
  if (slots.size() >= static_cast<std::size_t>(MaxHandleSlots)) return -1;
  slots.emplace_back();
  return static_cast<int32_t>(slots.size() - 1);
}

int32_t FindTaskHandle(uint16_t Task) {
  const TSlots& slots = Slots();
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i] && slots[i]->Task == Task) return static_cast<int32_t>(i);
  return -1;
}

int32_t HandleSlotCount() { return Table == nullptr ? 0 : static_cast<int32_t>(Table->size()); }

void StoreHandle(int32_t Slot, std::unique_ptr<TSession> Expression) {
  Slots()[static_cast<std::size_t>(Slot)] = std::move(Expression);
}

int16_t FreeHandle(int32_t Handle) {
  const int32_t slot = SlotOf(Handle);
  if (slot < 0) return StatusInvalidHandle;
  // Out of the slot first: a destructor that reaches the table sees the slot empty.
  std::unique_ptr<TSession> expression = std::move(Slots()[static_cast<std::size_t>(slot)]);
  expression.reset();
  return StatusOk;
}

void ClearHandleTable() {
  if (Table == nullptr) return;
  for (std::unique_ptr<TSession>& slot : *Table) {
    std::unique_ptr<TSession> expression = std::move(slot);
    expression.reset();
  }
  delete Table;
  Table = nullptr;
}

}  // namespace kx

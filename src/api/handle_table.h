// The handle table: every expression a host works with lives in a slot, and its handle is
// the slot number. Slots are never removed; freeing an expression empties its slot.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "value/status.h"

namespace kx {

class TSession;

// A handle names at most the slots a non-negative signed 16-bit number can reach.
constexpr int32_t MaxHandleSlots = 32768;

// The lowest empty slot; a new empty slot is appended when none is free. -1 when the
// table is full.
int32_t AllocateHandle();
// The first occupied slot whose expression belongs to Task, or -1.
int32_t FindTaskHandle(uint16_t Task);
// The slots; null until the first handle is made. Inline: every export looks up.
using THandleSlots = std::vector<std::unique_ptr<TSession>>;
extern THandleSlots* HandleSlots;

// The slot's expression, or null for a handle outside the table or an empty slot. Only
// the low 16 bits of Handle are read, as a signed slot number.
inline TSession* FindHandle(int32_t Handle) {
  const int32_t slot = static_cast<int16_t>(static_cast<uint32_t>(Handle) & 0xFFFFu);
  const THandleSlots* slots = HandleSlots;
  if (slots == nullptr || slot < 0 || static_cast<std::size_t>(slot) >= slots->size())
    return nullptr;
  return (*slots)[static_cast<std::size_t>(slot)].get();
}

// 1 with the slot's expression, or 50 for a handle outside the table or an empty slot.
inline int16_t LookupHandle(int32_t Handle, TSession*& Expression) {
  Expression = FindHandle(Handle);
  return Expression == nullptr ? StatusInvalidHandle : StatusOk;
}

// Slot operations for the frame's exports.
int32_t HandleSlotCount();
void StoreHandle(int32_t Slot, std::unique_ptr<TSession> Expression);
// 50 for a slot number outside the table; 1 otherwise, the slot emptied (its
// expression destroyed) if it held one.
int16_t FreeHandle(int32_t Handle);
// Destroys every expression, slot by slot from the first, then the table.
void ClearHandleTable();

}  // namespace kx

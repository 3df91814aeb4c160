// The handle table as the exports use it: the library state's table (api/handle_slots.h
// holds its storage and rules), reached at a fixed address, so looking a handle up costs
// what reading a global array does and checks no start-up flag.
#pragma once

#include <cstdint>
#include <memory>

#include "api/library_state.h"
#include "value/status.h"

namespace kx {

// The slot's expression, or null for a handle outside the table or an empty slot. Only
// the low 16 bits of Handle are read, as a signed slot number. Inline: every export
// that takes a handle starts here.
inline TSession* FindHandle(int32_t Handle) { return Library.Handles.Find(Handle); }

// 1 with the slot's expression, or 50 for a handle outside the table or an empty slot.
inline int16_t LookupHandle(int32_t Handle, TSession*& Expression) {
  Expression = FindHandle(Handle);
  return Expression == nullptr ? StatusInvalidHandle : StatusOk;
}

// The lowest empty slot, kept for the caller until it stores an expression in it (no other
// thread is handed it meanwhile); a new empty slot is appended when none is free. -1 when
// the table is full.
inline int32_t AllocateHandle() { return Library.Handles.Allocate(); }
// The first occupied slot whose expression belongs to Task, or -1.
inline int32_t FindTaskHandle(uint16_t Task) { return Library.Handles.FindTask(Task); }

// Slot operations for the frame's exports.
inline int32_t HandleSlotCount() { return Library.Handles.SlotCount(); }
// Slot comes from AllocateHandle and is stored into once; cannot fail.
inline void StoreHandle(int32_t Slot, std::unique_ptr<TSession> Expression) {
  Library.Handles.Store(Slot, std::move(Expression));
}
// 50 for a slot number outside the table; 1 otherwise, the slot emptied (its
// expression destroyed) if it held one.
inline int16_t FreeHandle(int32_t Handle) { return Library.Handles.Free(Handle); }

}  // namespace kx

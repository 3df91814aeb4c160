// The handle table: every expression a host works with lives in a slot, and its handle is
// the slot number. Slots are never removed; freeing an expression empties its slot.
//
// Safe for any number of threads at once. Looking a handle up takes no lock and may run
// while other threads make and free handles: the slots live in fixed chunks that never
// move once made, each slot an atomic pointer. Making, storing and freeing take the
// table's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "value/status.h"

namespace kx {

class TSession;

// A handle names at most the slots a non-negative signed 16-bit number can reach.
constexpr int32_t MaxHandleSlots = 32768;
constexpr int32_t HandleChunkSlots = 256;

// A slot holds its expression, or null when empty; Reserved marks a slot handed out by
// AllocateHandle whose expression is not stored yet (under the table's lock).
struct THandleChunk {
  std::atomic<TSession*> Slots[HandleChunkSlots] = {};
  bool Reserved[HandleChunkSlots] = {};
};
// Plain storage, not objects with destructors: shut-down runs after the shared object's
// static destructors, and must still find the table. A chunk exists for every slot below
// HandleSlotTotal.
extern std::atomic<THandleChunk*> HandleChunks[MaxHandleSlots / HandleChunkSlots];
extern std::atomic<int32_t> HandleSlotTotal;

// The slot's expression, or null for a handle outside the table or an empty slot. Only
// the low 16 bits of Handle are read, as a signed slot number. Inline: every export
// that takes a handle starts here.
inline TSession* FindHandle(int32_t Handle) {
  // A negative slot number becomes one beyond any count: one compare tests both ends.
  const uint32_t slot = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(
      static_cast<uint32_t>(Handle) & 0xFFFFu)));
  if (slot >= static_cast<uint32_t>(HandleSlotTotal.load(std::memory_order_acquire)))
    return nullptr;
  return HandleChunks[slot / HandleChunkSlots]
      .load(std::memory_order_acquire)
      ->Slots[slot % HandleChunkSlots]
      .load(std::memory_order_acquire);
}

// 1 with the slot's expression, or 50 for a handle outside the table or an empty slot.
inline int16_t LookupHandle(int32_t Handle, TSession*& Expression) {
  Expression = FindHandle(Handle);
  return Expression == nullptr ? StatusInvalidHandle : StatusOk;
}

// The lowest empty slot, kept for the caller until it stores an expression in it (no other
// thread is handed it meanwhile); a new empty slot is appended when none is free. -1 when
// the table is full.
int32_t AllocateHandle();
// The first occupied slot whose expression belongs to Task, or -1.
int32_t FindTaskHandle(uint16_t Task);

// Slot operations for the frame's exports.
inline int32_t HandleSlotCount() { return HandleSlotTotal.load(std::memory_order_acquire); }
// Slot comes from AllocateHandle and is stored into once; cannot fail.
void StoreHandle(int32_t Slot, std::unique_ptr<TSession> Expression);
// 50 for a slot number outside the table; 1 otherwise, the slot emptied (its
// expression destroyed) if it held one.
int16_t FreeHandle(int32_t Handle);
// Destroys every expression, slot by slot from the first; the table is empty afterwards.
void ClearHandleTable();

}  // namespace kx

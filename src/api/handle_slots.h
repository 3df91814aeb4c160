// The storage of the handle table: every expression a host works with lives in a slot,
// and its handle is the slot number. Slots are never removed; freeing an expression
// empties its slot.
//
// Safe for any number of threads at once. Looking a handle up takes no lock and may run
// while other threads make and free handles: the slots live in fixed chunks that never
// move once made, each slot an atomic pointer. Making, storing and freeing take the
// table's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kx {

class TSession;

// A handle names at most the slots a non-negative signed 16-bit number can reach.
constexpr int32_t MaxHandleSlots = 32768;
constexpr int32_t HandleChunkSlots = 256;

// A slot holds its expression, or null when empty; Reserved marks a slot handed out by
// Allocate whose expression is not stored yet (under the table's lock).
struct THandleChunk {
  std::atomic<TSession*> Slots[HandleChunkSlots] = {};
  bool Reserved[HandleChunkSlots] = {};
};

// Constant-initialised and without a destructor (the library state relies on both): the
// table is there before any code runs and still there after the static destructors, which
// run before the unload notification at exit. Chunks, once made, stay until shut-down,
// so a lookup never reads a freed chunk.
class THandleTable {
 public:
  constexpr THandleTable() = default;

  // The slot's expression, or null for a handle outside the table or an empty slot. Only
  // the low 16 bits of Handle are read, as a signed slot number. Inline: every export
  // that takes a handle starts here.
  TSession* Find(int32_t Handle) const {
    // A negative slot number becomes one beyond any count: one compare tests both ends.
    const uint32_t slot = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(
        static_cast<uint32_t>(Handle) & 0xFFFFu)));
    if (slot >= static_cast<uint32_t>(SlotTotal.load(std::memory_order_acquire)))
      return nullptr;
    return Chunks[slot / HandleChunkSlots]
        .load(std::memory_order_acquire)
        ->Slots[slot % HandleChunkSlots]
        .load(std::memory_order_acquire);
  }
  int32_t SlotCount() const { return SlotTotal.load(std::memory_order_acquire); }

  // The lowest empty slot, kept for the caller until it stores an expression in it (no
  // other thread is handed it meanwhile); a new empty slot is appended when none is free.
  // -1 when the table is full.
  int32_t Allocate();
  // The first occupied slot whose expression belongs to Task, or -1.
  int32_t FindTask(uint16_t Task);
  // Slot comes from Allocate and is stored into once; cannot fail.
  void Store(int32_t Slot, std::unique_ptr<TSession> Expression);
  // 50 for a slot number outside the table; 1 otherwise, the slot emptied (its
  // expression destroyed) if it held one.
  int16_t Free(int32_t Handle);
  // Destroys every expression, slot by slot from the first; the table is empty afterwards.
  void Clear();
  // Clear, and the chunks go too: for shut-down, when no other thread may look a handle
  // up. Without it an unloaded library would leave them behind.
  void Release();

 private:
  std::atomic<TSession*>& SlotAt(int32_t Slot);
  bool& ReservedAt(int32_t Slot);
  int32_t SlotOf(int32_t Handle) const;
  std::unique_ptr<TSession> TakeSlot(int32_t Slot);

  // A chunk exists for every slot below SlotTotal.
  std::atomic<THandleChunk*> Chunks[MaxHandleSlots / HandleChunkSlots] = {};
  std::atomic<int32_t> SlotTotal{0};
  std::mutex Lock;  // constexpr-constructed, so no allocation can fail for it
};

}  // namespace kx

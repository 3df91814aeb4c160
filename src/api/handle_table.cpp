// The handle table: lock-free lookups (inline, in the header), locked changes.
#include "api/handle_slots.h"

#include <atomic>
#include <mutex>

#include "api/expression/session.h"
#include "value/status.h"

namespace kx {

// Only for slot numbers below SlotTotal, whose chunk exists.
std::atomic<TSession*>& THandleTable::SlotAt(int32_t Slot) {
  THandleChunk* chunk = Chunks[Slot / HandleChunkSlots].load(std::memory_order_acquire);
  return chunk->Slots[Slot % HandleChunkSlots];
}

bool& THandleTable::ReservedAt(int32_t Slot) {
  THandleChunk* chunk = Chunks[Slot / HandleChunkSlots].load(std::memory_order_relaxed);
  return chunk->Reserved[Slot % HandleChunkSlots];
}

// The low 16 bits as a signed slot number, or -1 when that names no slot.
int32_t THandleTable::SlotOf(int32_t Handle) const {
  const int32_t slot = static_cast<int16_t>(static_cast<uint32_t>(Handle) & 0xFFFFu);
  return slot >= 0 && slot < SlotCount() ? slot : -1;
}

// Takes the expression out of its slot; the caller destroys it outside the lock, since a
// destructor may reach the table again.
std::unique_ptr<TSession> THandleTable::TakeSlot(int32_t Slot) {
  return std::unique_ptr<TSession>(SlotAt(Slot).exchange(nullptr, std::memory_order_acq_rel));
}

int32_t THandleTable::Allocate() {
  const std::lock_guard<std::mutex> lock(Lock);
  const int32_t count = SlotTotal.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < count; ++i) {
    if (ReservedAt(i) || SlotAt(i).load(std::memory_order_relaxed) != nullptr) continue;
    ReservedAt(i) = true;
    return i;
  }
  if (count >= MaxHandleSlots) return -1;
  std::atomic<THandleChunk*>& chunk = Chunks[count / HandleChunkSlots];
  if (chunk.load(std::memory_order_relaxed) == nullptr)
    chunk.store(new THandleChunk(), std::memory_order_release);
  ReservedAt(count) = true;
  SlotTotal.store(count + 1, std::memory_order_release);
  return count;
}

int32_t THandleTable::FindTask(uint16_t Task) {
  const std::lock_guard<std::mutex> lock(Lock);
  const int32_t count = SlotTotal.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < count; ++i) {
    const TSession* expression = SlotAt(i).load(std::memory_order_relaxed);
    if (expression != nullptr && expression->Task == Task) return i;
  }
  return -1;
}

void THandleTable::Store(int32_t Slot, std::unique_ptr<TSession> Expression) {
  std::unique_ptr<TSession> previous;
  {
    const std::lock_guard<std::mutex> lock(Lock);
    previous = TakeSlot(Slot);
    ReservedAt(Slot) = false;
    SlotAt(Slot).store(Expression.release(), std::memory_order_release);
  }
}

int16_t THandleTable::Free(int32_t Handle) {
  const int32_t slot = SlotOf(Handle);
  if (slot < 0) return StatusInvalidHandle;
  std::unique_ptr<TSession> expression;
  {
    // Out of the slot first: a destructor that reaches the table sees the slot empty.
    const std::lock_guard<std::mutex> lock(Lock);
    expression = TakeSlot(slot);
  }
  expression.reset();
  return StatusOk;
}

void THandleTable::Clear() {
  const int32_t count = SlotCount();
  for (int32_t i = 0; i < count; ++i) Free(i);
  // Empty again, as at start-up; the chunks stay for the slots of the next start.
  const std::lock_guard<std::mutex> lock(Lock);
  for (int32_t i = 0; i < count; ++i) ReservedAt(i) = false;
  SlotTotal.store(0, std::memory_order_release);
}

void THandleTable::Release() {
  Clear();
  const std::lock_guard<std::mutex> lock(Lock);
  for (std::atomic<THandleChunk*>& chunk : Chunks)
    delete chunk.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace kx

// The handle table: lock-free lookups (inline, in the header), locked changes.
#include "api/handle_table.h"

#include <atomic>
#include <mutex>

#include "api/expression/session.h"
#include "value/status.h"

namespace kx {

std::atomic<THandleChunk*> HandleChunks[MaxHandleSlots / HandleChunkSlots] = {};
std::atomic<int32_t> HandleSlotTotal{0};

namespace {

// Constant-initialised, so no allocation can fail for it, and nothing to destroy.
std::mutex TableMutex;
std::mutex& TableLock() { return TableMutex; }

// Only for slot numbers below HandleSlotTotal, whose chunk exists.
std::atomic<TSession*>& SlotAt(int32_t Slot) {
  THandleChunk* chunk = HandleChunks[Slot / HandleChunkSlots].load(std::memory_order_acquire);
  return chunk->Slots[Slot % HandleChunkSlots];
}
bool& ReservedAt(int32_t Slot) {
  THandleChunk* chunk = HandleChunks[Slot / HandleChunkSlots].load(std::memory_order_relaxed);
  return chunk->Reserved[Slot % HandleChunkSlots];
}

// The low 16 bits as a signed slot number, or -1 when that names no slot.
int32_t SlotOf(int32_t Handle) {
  const int32_t slot = static_cast<int16_t>(static_cast<uint32_t>(Handle) & 0xFFFFu);
  return slot >= 0 && slot < HandleSlotCount() ? slot : -1;
}

// Takes the expression out of its slot; the caller destroys it outside the lock, since a
// destructor may reach the table again.
std::unique_ptr<TSession> TakeSlot(int32_t Slot) {
  return std::unique_ptr<TSession>(SlotAt(Slot).exchange(nullptr, std::memory_order_acq_rel));
}

}  // namespace

int32_t AllocateHandle() {
  const std::lock_guard<std::mutex> lock(TableLock());
  const int32_t count = HandleSlotTotal.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < count; ++i) {
    if (ReservedAt(i) || SlotAt(i).load(std::memory_order_relaxed) != nullptr) continue;
    ReservedAt(i) = true;
    return i;
  }
  if (count >= MaxHandleSlots) return -1;
  std::atomic<THandleChunk*>& chunk = HandleChunks[count / HandleChunkSlots];
  if (chunk.load(std::memory_order_relaxed) == nullptr)
    chunk.store(new THandleChunk(), std::memory_order_release);
  ReservedAt(count) = true;
  HandleSlotTotal.store(count + 1, std::memory_order_release);
  return count;
}

int32_t FindTaskHandle(uint16_t Task) {
  const std::lock_guard<std::mutex> lock(TableLock());
  const int32_t count = HandleSlotTotal.load(std::memory_order_relaxed);
  for (int32_t i = 0; i < count; ++i) {
    const TSession* expression = SlotAt(i).load(std::memory_order_relaxed);
    if (expression != nullptr && expression->Task == Task) return i;
  }
  return -1;
}

void StoreHandle(int32_t Slot, std::unique_ptr<TSession> Expression) {
  std::unique_ptr<TSession> previous;
  {
    const std::lock_guard<std::mutex> lock(TableLock());
    previous = TakeSlot(Slot);
    ReservedAt(Slot) = false;
    SlotAt(Slot).store(Expression.release(), std::memory_order_release);
  }
}

int16_t FreeHandle(int32_t Handle) {
  const int32_t slot = SlotOf(Handle);
  if (slot < 0) return StatusInvalidHandle;
  std::unique_ptr<TSession> expression;
  {
    // Out of the slot first: a destructor that reaches the table sees the slot empty.
    const std::lock_guard<std::mutex> lock(TableLock());
    expression = TakeSlot(slot);
  }
  expression.reset();
  return StatusOk;
}

void ClearHandleTable() {
  const int32_t count = HandleSlotCount();
  for (int32_t i = 0; i < count; ++i) FreeHandle(i);
  // Empty again, as at start-up; the chunks stay for the slots of the next start.
  const std::lock_guard<std::mutex> lock(TableLock());
  for (int32_t i = 0; i < count; ++i) ReservedAt(i) = false;
  HandleSlotTotal.store(0, std::memory_order_release);
}

}  // namespace kx

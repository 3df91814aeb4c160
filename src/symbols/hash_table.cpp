// Hash table with self-organising buckets, and the string hash of names.
#include "symbols/hash_table.h"

#include <cstring>
#include <new>
#include <utility>

#include "value/ascii.h"

namespace kx {

// Keeps opaque items in chained buckets and hashes names for subclasses that key by name. Insert,
// Find and Remove work on the key the subclass has set beforehand: KeyBucket picks the bucket from
// HashKey, and Match picks the item in it. Buckets hold raw pointers to blocks from operator new,
// so code that takes an item out must also release its block. Slots can be null between a bulk
// removal and PackAll.
uint16_t StringHash(std::string_view Key) {
  uint16_t h = 0;
  uint16_t r = 0;
  std::size_t remaining = Key.size();
  // The shift depends on how many letters are left. For "a", folded to 0x41, h becomes 0x4100, r
  // shifts by 1 to 0x82, and the result is 0x4182.
  for (const char c : Key) {
    const uint8_t u = static_cast<uint8_t>(AsciiUpper(c));
    r = static_cast<uint16_t>((r & 0xFF00u) | u);
    h = static_cast<uint16_t>(h ^ (u << 8));
    r = static_cast<uint16_t>(r << (remaining % 4));
    h = static_cast<uint16_t>(h + r);
    --remaining;
  }
  return h;
}

// KeyBucket divides by the bucket count, so zero becomes one.
HashTable::HashTable(uint16_t BucketCount) : Buckets(BucketCount == 0 ? 1 : BucketCount) {}

// The subclass's destructor releases the items (DisposeAll): by the time this runs, its
// DisposeData and DataSize can no longer be called.
HashTable::~HashTable() = default;

THashBucket* HashTable::Bucket(int I) {
  if (I < 0 || I >= static_cast<int>(Buckets.size())) return nullptr;
  return &Buckets[static_cast<std::size_t>(I)];
}

const THashBucket* HashTable::Bucket(int I) const {
  if (I < 0 || I >= static_cast<int>(Buckets.size())) return nullptr;
  return &Buckets[static_cast<std::size_t>(I)];
}

THashBucket& HashTable::KeyBucket() { return Buckets[HashKey() % Buckets.size()]; }

bool HashTable::Insert() {
  THashBucket& bucket = KeyBucket();
  void* block = ::operator new(THashItem::DataOffset + DataSize());
  std::memset(block, 0, THashItem::DataOffset + DataSize());
  THashItem* item = static_cast<THashItem*>(block);
  // If push_back throws, only the block is freed; whatever the stored data points to still belongs
  // to the caller.
  try {
    StoreItem(*item);
    bucket.Items.push_back(item);
  } catch (...) {
    ::operator delete(block);
    throw;
  }
  return true;
}

THashItem* HashTable::Find() {
  THashBucket& bucket = KeyBucket();
  std::vector<THashItem*>& items = bucket.Items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    THashItem* item = items[i];
    if (item == nullptr || !Match(*item)) continue;
    ++item->Hits;
    ++bucket.Hits;
    if (i > 0 && !KeepOrder) {
      // Frequently found names drift to the front; compared as signed 32-bit counts.
      const int64_t index = static_cast<int64_t>(i);
      const int64_t itemHits = static_cast<int32_t>(item->Hits);
      const int64_t bucketHits = static_cast<int32_t>(bucket.Hits);
      // At index 5 with 1 item hit and 3 bucket hits, 5 + 1 > 3 gives p = 5 - 4 = 1; with 10
      // bucket hits the item moves one place, to 4.
      std::size_t target;
      if (itemHits >= bucketHits) {
        target = 0;
      } else if (index + itemHits > bucketHits) {
        const int64_t p = index - (itemHits + bucketHits);
        target = p < 0 ? 0 : static_cast<std::size_t>(p);
      } else {
        target = i - 1;
      }
      std::swap(items[target], items[i]);
    }
    return item;
  }
  return nullptr;
}

bool HashTable::Remove(void* Data) {
  std::vector<THashItem*>& items = KeyBucket().Items;
  for (std::size_t i = 0; i < items.size(); ++i) {
    THashItem* item = items[i];
    if (item == nullptr || !Match(*item)) continue;
    if (Data != nullptr) std::memcpy(Data, item->Data(), DataSize());
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
    // The caller's copy now owns what the data refers to, so DisposeData must not run here.
    FreeItem(item);
    return true;
  }
  if (Data != nullptr) std::memset(Data, 0, DataSize());
  return false;
}

void HashTable::PackAll() {
  for (THashBucket& bucket : Buckets) {
    std::vector<THashItem*>& items = bucket.Items;
    std::size_t kept = 0;
    for (THashItem* item : items)
      if (item != nullptr) items[kept++] = item;
    items.resize(kept);
  }
}

void HashTable::FreeItem(THashItem* Item) {
  // Unsized: clang builds C++17 without sized deallocation by default.
  ::operator delete(Item);
}

void HashTable::DisposeAll() {
  for (THashBucket& bucket : Buckets) {
    for (THashItem*& item : bucket.Items) {
      if (item == nullptr) continue;
      DisposeData(*item);
      FreeItem(item);
      item = nullptr;
    }
    bucket.Items.clear();
  }
}

}  // namespace kx

// A small hash table with separate chaining and self-organising buckets. It knows nothing
// of what it stores: a subclass sets the current key, hashes it, matches items against it
// and says how many data bytes an item carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kx {

// Case-insensitive 16-bit hash of a name (only a-z fold); the empty key hashes to 0.
uint16_t StringHash(std::string_view Key);

// One allocated block: two header words, then DataSize bytes that belong to the subclass.
struct THashItem {
  uint16_t Reserved;  // 0 on insertion
  uint16_t Hits;      // successful lookups of this item; wraps at 65536
  // The data starts at a pointer-aligned offset so subclasses may keep references in it.
  unsigned char* Data() { return reinterpret_cast<unsigned char*>(this) + DataOffset; }
  const unsigned char* Data() const {
    return reinterpret_cast<const unsigned char*>(this) + DataOffset;
  }
  static constexpr std::size_t DataOffset = alignof(std::max_align_t);
};

// A bucket's items in their current order; a slot may hold nullptr while a subclass takes
// many items out at once, and every scan skips such slots.
struct THashBucket {
  std::vector<THashItem*> Items;
  uint32_t Hits = 0;  // successful lookups in this bucket; only grows
};

class HashTable {
 public:
  explicit HashTable(uint16_t BucketCount);
  virtual ~HashTable();
  HashTable(const HashTable&) = delete;
  HashTable& operator=(const HashTable&) = delete;

  uint16_t BucketCount() const { return static_cast<uint16_t>(Buckets.size()); }
  // nullptr when I is negative or not below BucketCount.
  THashBucket* Bucket(int I);
  const THashBucket* Bucket(int I) const;

  // Appends a new item for the current key to its bucket; does not look for an equal key.
  bool Insert();
  // First matching item of the current key's bucket, after counting the hit and moving the
  // item towards the front; nullptr when nothing matches.
  THashItem* Find();
  // Takes the first matching item out without counting or reordering: its data bytes go to
  // Data (zero bytes when nothing matched), its data is not disposed (the caller owns the
  // copy). Returns whether an item was removed.
  bool Remove(void* Data);
  // Drops the nullptr slots of every bucket, keeping the order of the rest.
  void PackAll();

 protected:
  virtual bool Match(const THashItem& Item) const = 0;
  virtual void StoreItem(THashItem& Item) = 0;
  virtual uint16_t HashKey() const = 0;
  virtual uint16_t DataSize() const = 0;
  virtual void DisposeData(THashItem& Item) = 0;

  // Releases one item block (not its data); the subclass disposes the data first.
  void FreeItem(THashItem* Item);
  // Releases every item through DisposeData; the subclass destructor calls it while its
  // own DisposeData is still there to call.
  void DisposeAll();

  // While set, Find still counts hits but moves nothing, so a walk over the buckets that
  // looks names up on the way sees every item once.
  bool KeepOrder = false;

 private:
  THashBucket& KeyBucket();
  std::vector<THashBucket> Buckets;
};

}  // namespace kx

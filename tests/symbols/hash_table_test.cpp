// The string hash and the self-organising buckets.
#include "symbols/hash_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kx {
namespace {

// Checks the string hash against fixed values, then drives a one-bucket table through insertion,
// lookup, removal and packing. The table takes its key from a member, so a test sets Key before
// each Find, Insert or Remove, and the overridden hooks compare or store that byte. Order then
// reads the bucket back as a string, which lets a test see how a lookup moved the items.
TEST(StringHash, KnownValuesAndBuckets) {
  struct TCase { const char* Key; uint16_t Hash; int Bucket; };
  for (const TCase& c : {TCase{"E", 17802, 3}, TCase{"PI", 6866, 15}, TCase{"ABC", 23446, 3},
                         TCase{"abc", 23446, 3}, TCase{"", 0, 0}}) {
    SCOPED_TRACE(c.Key);
    EXPECT_EQ(StringHash(c.Key), c.Hash);
    // 17802 is 17 times 1047 plus 3, so E shares bucket 3 with ABC.
    EXPECT_EQ(StringHash(c.Key) % 17, c.Bucket);
  }
}

TEST(StringHash, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(StringHash("Rate_1#x"), StringHash("RATE_1#X"));
  EXPECT_NE(StringHash("\xE9"), StringHash("\xC9"));  // accented letters keep their case
}

// One bucket of single-letter keys, so the order rules show directly.
class TLetterTable : public HashTable {
 public:
  TLetterTable() : HashTable(1) {}
  // Runs here because DisposeData is virtual: by the time the base destructor runs, calls no
  // longer reach this class's override.
  ~TLetterTable() override { DisposeAll(); }
  char Key = 0;
  int Disposed = 0;
  std::string Order() {
    std::string order;
    // An empty slot shows as an underscore, so gaps stay visible and keep their position.
    for (const THashItem* item : Bucket(0)->Items)
      order += item == nullptr ? '_' : static_cast<char>(item->Data()[0]);
    return order;
  }
  using HashTable::Find;
  using HashTable::Insert;
  using HashTable::PackAll;
  using HashTable::Remove;
  using HashTable::KeepOrder;

 protected:
  bool Match(const THashItem& Item) const override { return Item.Data()[0] == Key; }
  void StoreItem(THashItem& Item) override { Item.Data()[0] = static_cast<unsigned char>(Key); }
  uint16_t HashKey() const override { return static_cast<uint8_t>(Key); }
  uint16_t DataSize() const override { return 2; }
  void DisposeData(THashItem&) override { ++Disposed; }
};

TLetterTable& Filled(TLetterTable& Table, const char* Keys) {
  for (const char* k = Keys; *k != '\0'; ++k) {
    Table.Key = *k;
    Table.Insert();
  }
  return Table;
}

TEST(HashTable, FindMovesItemsTowardsTheFront) {
  TLetterTable table;
  Filled(table, "ABC");
  struct TStep { char Key; const char* Order; };
  // C: first hit in the bucket, to the front. A: index 2, H 1, T 2, 2 + 1 > 2, P 0.
  // B: index 1, H 1, T 3, 1 + 1 <= 3, one place forward. B again at 0: nothing moves.
  for (const TStep& s : {TStep{'C', "CBA"}, TStep{'A', "ABC"}, TStep{'B', "BAC"},
                         TStep{'B', "BAC"}}) {
    table.Key = s.Key;
    const THashItem* found = table.Find();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(table.Order(), s.Order) << "after finding " << s.Key;
  }
  EXPECT_EQ(table.Bucket(0)->Hits, 4u);
  table.Key = 'B';
  // B was hit twice in the steps above, and this lookup counts itself before returning, which
  // makes 3.
  EXPECT_EQ(table.Find()->Hits, 3);
}

TEST(HashTable, MissesCountNothing) {
  TLetterTable table;
  Filled(table, "AB");
  table.Key = 'Z';
  EXPECT_EQ(table.Find(), nullptr);
  EXPECT_EQ(table.Bucket(0)->Hits, 0u);
  EXPECT_EQ(table.Order(), "AB");
}

TEST(HashTable, KeepOrderCountsButMovesNothing) {
  TLetterTable table;
  Filled(table, "ABC");
  table.Key = 'C';
  table.KeepOrder = true;
  ASSERT_NE(table.Find(), nullptr);
  EXPECT_EQ(table.Order(), "ABC");
  EXPECT_EQ(table.Bucket(0)->Hits, 1u);
}

TEST(HashTable, BucketOutsideTheRangeIsNull) {
  TLetterTable table;
  EXPECT_NE(table.Bucket(0), nullptr);
  EXPECT_EQ(table.Bucket(-1), nullptr);
  EXPECT_EQ(table.Bucket(1), nullptr);
}

TEST(HashTable, RemoveCopiesTheDataOutWithoutDisposing) {
  TLetterTable table;
  Filled(table, "ABC");
  // 0xFF is neither the key nor zero, so the checks below can tell what Remove wrote; the buffer
  // is filled again before the miss.
  unsigned char data[2] = {0xFF, 0xFF};
  table.Key = 'B';
  EXPECT_TRUE(table.Remove(data));
  EXPECT_EQ(data[0], 'B');
  EXPECT_EQ(table.Order(), "AC");
  EXPECT_EQ(table.Disposed, 0);
  EXPECT_EQ(table.Bucket(0)->Hits, 0u);  // removal neither counts nor reorders

  std::memset(data, 0xFF, sizeof data);
  table.Key = 'Q';
  EXPECT_FALSE(table.Remove(data));
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(data[1], 0);
  EXPECT_EQ(table.Order(), "AC");
}

TEST(HashTable, ScansSkipGapsAndPackAllClosesThem) {
  TLetterTable table;
  Filled(table, "ABC");
  // Clearing the slot takes B out of the table's hands, so the test keeps the pointer and frees
  // the item itself.
  THashItem* gap = table.Bucket(0)->Items[1];
  table.Bucket(0)->Items[1] = nullptr;
  table.Key = 'C';
  EXPECT_NE(table.Find(), nullptr);
  table.PackAll();
  // C is the bucket's first hit and changes places with A, giving C, gap, A; packing then leaves
  // CA.
  EXPECT_EQ(table.Order(), "CA");
  ::operator delete(gap);
}

}  // namespace
}  // namespace kx

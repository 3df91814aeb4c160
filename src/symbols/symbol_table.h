// The one library-wide symbol table of keywords, functions and constants. Names compare
// without regard to ASCII case and only on their first 50 characters; a name is unique
// across all kinds. Lookups count hits and reorder buckets, so every operation, lookups
// included, runs under the table's lock: any number of threads may use it at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "symbols/hash_table.h"
#include "symbols/routines.h"
#include "symbols/token_codes.h"
#include "value/value.h"

namespace kx {

constexpr uint8_t KindKeyword = 0;
constexpr uint8_t KindFunction = 1;
constexpr uint8_t KindConstant = 4;
constexpr uint8_t KindCount = 6;  // kind codes 0..5; 2, 3 and 5 are never stored
constexpr uint8_t MaskAllKinds = 31;
constexpr uint8_t KindBit(uint8_t Kind) { return static_cast<uint8_t>(1u << Kind); }

constexpr std::size_t SignificantNameLength = 50;

// One entry. The table owns Name, a function's descriptor and a constant's payload.
struct TSymbolRecord {
  const unsigned char* Name;  // upper-case copy, length-prefixed, at most 255 characters
  uint8_t Reserved;           // always 0
  uint16_t Value;             // keyword: token code; function: its id; constant: 0
  uint8_t Kind;
  union {
    uint8_t Token;        // keyword
    TFuncdef* Funcdef;    // function
    TExprValue Constant;  // constant
  } Payload;
  // The constant's string storage once more, on an aligned word: inside the packed record
  // the pointer is not, and a leak checker in the host scans aligned words only.
  const void* OwnedStorage;
};

// Enumeration callback: sees a copy of each record; clearing Continue ends the walk.
struct TSymbolCallback {
  void (*Proc)(void* Context, const TSymbolRecord& Record, bool& Continue) = nullptr;
  void* Context = nullptr;
};

class TSymTab : public HashTable {
 public:
  TSymTab();
  ~TSymTab() override;

  // Every public operation takes the lock itself. A caller that goes on using what an
  // operation handed out (a descriptor from FindFunction) holds it across both. Recursive:
  // host code called under it (an enumeration callback) may call the library again.
  std::unique_lock<std::recursive_mutex> Hold() const {
    return std::unique_lock<std::recursive_mutex>(Lock);
  }
  // A removed function's descriptor is kept, not destroyed, until every pin taken before
  // its removal is given back: a compilation holds one, so a descriptor it classified a
  // name as stays readable when another thread unregisters the function meanwhile.
  uint64_t Pin();
  void Unpin(uint64_t Ticket);

  // 1, or 30 when an entry of any kind has the name; on 30 nothing is stored and the
  // caller keeps what it passed.
  int16_t AddKeyword(std::string_view Name, uint8_t Token);
  // On 1 the table owns Funcdef.
  int16_t AddFunction(std::string_view Name, uint16_t Id, TFuncdef* Funcdef);
  // On 1 the table owns Value's payload (the caller must not free it); a borrowed record
  // (OwnsPayload clear) is copied instead, so the table never keeps host storage.
  int16_t DefineConstant(std::string_view Name, const TExprValue& Value);

  // Kinds in KindMask only; on success Record is a copy of the entry's record.
  bool FindSymbol(std::string_view Name, uint8_t KindMask, TSymbolRecord& Record);
  TFuncdef* FindFunction(std::string_view Name);
  // On success Value is the caller's own copy (CopyValue) of the stored value.
  bool FindConstant(std::string_view Name, TExprValue& Value);
  // The parser's default classification: Token 0 when unknown, a keyword's token code,
  // 52 with Funcdef for a function, 38 with ValueType for a constant.
  void ClassifySymbol(std::string_view Name, uint8_t& Token, TValueType& ValueType,
                      TFuncdef*& Funcdef);

  bool RemoveSymbol(std::string_view Name, uint8_t Kind);
  bool RemoveConstant(std::string_view Name) { return RemoveSymbol(Name, KindConstant); }
  void RemoveKinds(uint8_t KindMask);
  // Every constant goes, TRUE, FALSE, PI and E included.
  void RemoveAllConstants() { RemoveKinds(KindBit(KindConstant)); }
  void RemoveFunctionsById(uint16_t Id);

  uint16_t FunctionCount() const;
  uint16_t Count(uint8_t Kind) const;

  // The next host function id, FirstHostId upward, so ids follow the order functions enter
  // the table; every call takes one. False once they no longer fit a 16-bit signed result.
  // The caller holds the lock.
  bool TakeHostId(uint16_t& Id);

  // Buckets in index order, entries in their current order; kinds without a callback are
  // passed over. Callbacks may look names up, add and remove entries: while a walk runs,
  // lookups leave the order alone and removed entries are released only after it ends.
  void Enumerate(uint8_t KindMask);
  TSymbolCallback Callbacks[KindCount];

  // The name of the one function entry whose procedure is Proc; empty when there is none
  // or more than one. For debug output only.
  std::string FunctionNameOf(TFunctionProc Proc) const;

 protected:
  bool Match(const THashItem& Item) const override;
  void StoreItem(THashItem& Item) override;
  uint16_t HashKey() const override;
  uint16_t DataSize() const override { return sizeof(TSymbolRecord); }
  void DisposeData(THashItem& Item) override;

 private:
  void SetKey(std::string_view Name, uint8_t KindMask);
  int16_t AddEntry(uint8_t Kind, std::string_view Name, uint16_t Value,
                   const TSymbolRecord& Filled);
  template <class TPredicate> void RemoveWhere(TPredicate&& Remove);
  // Frees an item taken out of the buckets, and what its record holds.
  void DisposeItem(THashItem* Item);
  void DisposePayload(TSymbolRecord& Record);

  unsigned char CurrentName[SignificantNameLength];
  uint8_t CurrentLength = 0;
  uint8_t KindMask = MaskAllKinds;
  TSymbolRecord Work{};
  uint16_t Counts[KindCount] = {};
  int Walks = 0;                        // enumerations in progress
  std::vector<THashItem*> Deferred;     // removed during a walk, released after it
  struct TRetired {
    TFuncdef* Funcdef;
    uint64_t At;  // the clock when it was removed
  };
  uint32_t NextHostId = FirstHostId;    // wider than the ids, so running out is visible
  uint64_t Clock = 0;                   // orders pins and removals
  std::vector<uint64_t> ActivePins;     // the tickets of the pins held
  std::vector<TRetired> Retired;        // removed while pins were held
  mutable std::recursive_mutex Lock;
};

// The library's one table: a part of the library state, which points this at it while the
// library runs; nullptr before start-up and after shut-down. Tests may point it at a table
// of their own.
extern TSymTab* SymbolTable;

// The operator keywords and the constants TRUE and FALSE, names from the string table;
// the first group registered.
void RegisterKeywords();
void RegisterKeywords(TSymTab& Table);

}  // namespace kx

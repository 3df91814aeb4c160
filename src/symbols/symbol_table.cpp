// The one library-wide symbol table.
#include "symbols/symbol_table.h"

#include <cstring>
#include <new>
#include <string>

#include "resources/string_table.h"
#include "symbols/routines.h"
#include "value/ascii.h"
#include "value/status.h"

namespace kx {

// Holds keywords, functions and constants in one hash table under case-folded names. The adders
// fill a TSymbolRecord and go through AddEntry; FindSymbol hands back a shallow copy whose
// pointers still belong to the table. SetKey leaves the key and kind mask in members that HashKey
// and Match read, so a caller must keep Hold from SetKey to the end of the search. Removal can be
// put off in two ways: entries removed during Enumerate wait in Deferred until the outermost walk
// ends, and function descriptors removed under a pin wait in Retired until no older pin is left.
TSymTab* SymbolTable = nullptr;

namespace {

const TSymbolRecord& RecordOf(const THashItem& Item) {
  return *std::launder(reinterpret_cast<const TSymbolRecord*>(Item.Data()));
}

TSymbolRecord& RecordOf(THashItem& Item) {
  return *std::launder(reinterpret_cast<TSymbolRecord*>(Item.Data()));
}

std::string UpperCase(std::string_view Name) {
  std::string upper(Name.substr(0, MaxStringLength));
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace

TSymTab::TSymTab() : HashTable(17) { Work.Name = SharedEmptyString; }

// The pins go first so that DisposePayload deletes descriptors at once instead of retiring them.
// Deferred items are no longer in a bucket, so DisposeAll would miss them.
TSymTab::~TSymTab() {
  ActivePins.clear();
  for (THashItem* item : Deferred) DisposeItem(item);
  Deferred.clear();
  DisposeAll();
  for (const TRetired& retired : Retired) delete retired.Funcdef;
}

void TSymTab::DisposePayload(TSymbolRecord& Record) {
  FreePasString(Record.Name);
  Record.Name = SharedEmptyString;
  if (Record.Kind == KindFunction) {
    // A reader may have got this pointer from FindFunction, so while a pin is held the descriptor
    // is only stamped and set aside. FindConstant gives out a copy, so constants are freed without
    // such a wait.
    if (!ActivePins.empty() && Record.Payload.Funcdef != nullptr) {
      try {
        Retired.push_back({Record.Payload.Funcdef, ++Clock});
      } catch (...) {
        // Out of memory: better a descriptor kept for good than one freed under a reader.
      }
    } else {
      delete Record.Payload.Funcdef;
    }
    Record.Payload.Funcdef = nullptr;
  } else if (Record.Kind == KindConstant) {
    FreeValue(Record.Payload.Constant);
    InitValue(Record.Payload.Constant, TValueType::NoValue);
  }
  Record.OwnedStorage = nullptr;
}

// Tickets and retirement stamps come from the same Clock, so comparing them tells which came
// first. A reader must pin before it looks a function up; a pin taken after the removal does not
// keep the descriptor.
uint64_t TSymTab::Pin() {
  const auto hold = Hold();
  ActivePins.push_back(++Clock);
  return Clock;
}

void TSymTab::Unpin(uint64_t Ticket) {
  const auto hold = Hold();
  for (std::size_t i = 0; i < ActivePins.size(); ++i) {
    if (ActivePins[i] != Ticket) continue;
    ActivePins[i] = ActivePins.back();
    ActivePins.pop_back();
    break;
  }
  // What was removed before the oldest pin still held began can be read by none.
  uint64_t oldest = UINT64_MAX;
  // With pins 5 and 7 held and a descriptor retired at 6, Unpin(5) leaves oldest at 7 and frees
  // it, while Unpin(7) leaves 5 and keeps it. With no pins left, oldest stays UINT64_MAX and the
  // whole list goes.
  for (const uint64_t ticket : ActivePins) oldest = ticket < oldest ? ticket : oldest;
  std::size_t kept = 0;
  for (const TRetired& retired : Retired) {
    if (retired.At < oldest) {
      delete retired.Funcdef;
    } else {
      Retired[kept++] = retired;
    }
  }
  Retired.resize(kept);
}

uint16_t TSymTab::FunctionCount() const {
  const auto hold = Hold();
  return Counts[KindFunction];
}

uint16_t TSymTab::Count(uint8_t Kind) const {
  const auto hold = Hold();
  return Kind < KindCount ? Counts[Kind] : 0;
}

// Names count only up to SignificantNameLength characters, so two longer names that agree that far
// are the same symbol. HashKey hashes the cut form too, which puts both in one bucket.
void TSymTab::SetKey(std::string_view Name, uint8_t Mask) {
  const std::size_t length = Name.size() < SignificantNameLength ? Name.size()
                                                                 : SignificantNameLength;
  for (std::size_t i = 0; i < length; ++i) {
    CurrentName[i] = static_cast<unsigned char>(AsciiUpper(Name[i]));
  }
  CurrentLength = static_cast<uint8_t>(length);
  KindMask = Mask;
}

bool TSymTab::Match(const THashItem& Item) const {
  const TSymbolRecord& record = RecordOf(Item);
  if (record.Kind >= 8 || (KindMask & KindBit(record.Kind)) == 0) return false;
  std::string_view name = TPasView(record.Name).View();
  if (name.size() > SignificantNameLength) name = name.substr(0, SignificantNameLength);
  return name.size() == CurrentLength &&
         std::memcmp(name.data(), CurrentName, CurrentLength) == 0;
}

void TSymTab::StoreItem(THashItem& Item) { new (Item.Data()) TSymbolRecord(Work); }

uint16_t TSymTab::HashKey() const {
  return StringHash(std::string_view(reinterpret_cast<const char*>(CurrentName), CurrentLength));
}

void TSymTab::DisposeData(THashItem& Item) { DisposePayload(RecordOf(Item)); }

void TSymTab::DisposeItem(THashItem* Item) {
  DisposeData(*Item);
  FreeItem(Item);
}

// Insert does not look for duplicates, so the check is made here, across all kinds: a constant
// cannot take the name of a function or keyword. After a refusal nothing is stored and the payload
// in Filled still belongs to the caller.
int16_t TSymTab::AddEntry(uint8_t Kind, std::string_view Name, uint16_t Value,
                          const TSymbolRecord& Filled) {
  const auto hold = Hold();
  SetKey(Name, MaskAllKinds);
  if (Find() != nullptr) return StatusDuplicateIdentifier;
  Work = Filled;
  Work.Reserved = 0;
  Work.Value = Value;
  Work.Kind = Kind;
  Work.OwnedStorage = nullptr;
  const TExprValue& constant = Work.Payload.Constant;
  if (Kind == KindConstant && (constant.Flags & FlagOwnsPayload) != 0 &&
      (TypeOf(constant) == TValueType::String || TypeOf(constant) == TValueType::PChar))
    Work.OwnedStorage = constant.Payload.Pointer;
  // Work only borrows names (a lookup copies a record into it); this one is freed here
  // should the insert fail.
  TPasString name(UpperCase(Name));
  Work.Name = name.Get();
  Insert();
  name.Release();  // the table's record owns it now
  ++Counts[Kind];
  return StatusOk;
}

int16_t TSymTab::AddKeyword(std::string_view Name, uint8_t Token) {
  TSymbolRecord record{};
  record.Payload.Token = Token;
  return AddEntry(KindKeyword, Name, Token, record);
}

int16_t TSymTab::AddFunction(std::string_view Name, uint16_t Id, TFuncdef* Funcdef) {
  TSymbolRecord record{};
  record.Payload.Funcdef = Funcdef;
  return AddEntry(KindFunction, Name, Id, record);
}

// A value that owns its payload passes to the table as it is, but only on StatusOk; after a
// refusal the caller still has to free it. For a borrowed value the table keeps its own copy.
int16_t TSymTab::DefineConstant(std::string_view Name, const TExprValue& Value) {
  const auto hold = Hold();
  const bool borrowed = (Value.Flags & FlagOwnsPayload) == 0;
  TOwnedValue copy;  // of a borrowed record, until the table keeps it
  TSymbolRecord record{};
  if (borrowed) {
    CopyValue(copy.Get(), Value);  // the host's storage stays the host's
    record.Payload.Constant = copy.Get();
  } else {
    record.Payload.Constant = Value;
  }
  const int16_t status = AddEntry(KindConstant, Name, 0, record);
  if (status == StatusOk) copy.Release();  // the table's now
  return status;
}

bool TSymTab::FindSymbol(std::string_view Name, uint8_t Mask, TSymbolRecord& Record) {
  const auto hold = Hold();
  SetKey(Name, Mask);
  THashItem* item = Find();
  if (item == nullptr) return false;
  Work = RecordOf(*item);
  Record = Work;
  return true;
}

// The descriptor stays the table's: to go on using it while functions may be removed, a caller
// needs a Pin taken before this call.
TFuncdef* TSymTab::FindFunction(std::string_view Name) {
  TSymbolRecord record;
  return FindSymbol(Name, KindBit(KindFunction), record) ? record.Payload.Funcdef : nullptr;
}

bool TSymTab::FindConstant(std::string_view Name, TExprValue& Value) {
  // Held over both steps, or the payload could be freed between the lookup and the copy.
  const auto hold = Hold();
  TSymbolRecord record;
  if (!FindSymbol(Name, KindBit(KindConstant), record)) return false;
  CopyValue(Value, record.Payload.Constant);
  return true;
}

// Writes only the outputs that fit the symbol: a miss sets Token to 0 and leaves ValueType and
// Funcdef as they were, so the caller must preset them.
void TSymTab::ClassifySymbol(std::string_view Name, uint8_t& Token, TValueType& ValueType,
                             TFuncdef*& Funcdef) {
  TSymbolRecord record;
  if (!FindSymbol(Name, MaskAllKinds, record)) {
    Token = 0;
    return;
  }
  switch (record.Kind) {
    case KindKeyword:
      Token = record.Payload.Token;
      break;
    case KindFunction:
      Token = TokenFunction;
      Funcdef = record.Payload.Funcdef;
      break;
    default:
      Token = TokenConstant;
      ValueType = TypeOf(record.Payload.Constant);
      break;
  }
}

bool TSymTab::RemoveSymbol(std::string_view Name, uint8_t Kind) {
  const auto hold = Hold();
  if (Kind >= KindCount) return false;
  SetKey(Name, KindBit(Kind));
  if (Walks > 0) {
    // A walk is holding on to the bucket: leave a gap and release the entry afterwards.
    bool removed = false;
    RemoveWhere([&](const TSymbolRecord&, const THashItem& item) {
      if (removed || !Match(item)) return false;
      return removed = true;
    });
    return removed;
  }
  TSymbolRecord record;
  // Remove moves the record's bytes out and frees only the block, so the name and payload are
  // released from this copy.
  if (!Remove(&record)) return false;
  DisposePayload(record);
  --Counts[Kind];
  return true;
}

template <class TPredicate>
void TSymTab::RemoveWhere(TPredicate&& ShouldRemove) {
  for (int b = 0; b < BucketCount(); ++b) {
    for (THashItem*& item : Bucket(b)->Items) {
      if (item == nullptr || !ShouldRemove(RecordOf(*item), *item)) continue;
      // Read first, because DisposeItem frees the record.
      const uint8_t kind = RecordOf(*item).Kind;
      if (Walks > 0) {
        Deferred.push_back(item);
      } else {
        DisposeItem(item);
      }
      item = nullptr;
      if (kind < KindCount) --Counts[kind];
    }
  }
  // Packing during a walk would shift entries below Enumerate's index, and the walk would miss
  // some.
  if (Walks == 0) PackAll();
}

void TSymTab::RemoveKinds(uint8_t Mask) {
  const auto hold = Hold();
  RemoveWhere([Mask](const TSymbolRecord& record, const THashItem&) {
    return record.Kind < 8 && (Mask & KindBit(record.Kind)) != 0;
  });
}

void TSymTab::RemoveFunctionsById(uint16_t Id) {
  const auto hold = Hold();
  RemoveWhere([Id](const TSymbolRecord& record, const THashItem&) {
    return record.Kind == KindFunction && record.Payload.Funcdef != nullptr &&
           record.Payload.Funcdef->Id == Id;
  });
}

// A callback may look up, add or remove symbols: KeepOrder stops Find from swapping entries,
// Insert appends, and removals leave null gaps. An entry added to the current or a later bucket
// can therefore still be visited; one added to an earlier bucket is not.
void TSymTab::Enumerate(uint8_t Mask) {
  const auto hold = Hold();
  struct TWalkGuard {
    TSymTab& Table;
    bool SavedKeepOrder;
    explicit TWalkGuard(TSymTab& T) : Table(T), SavedKeepOrder(T.KeepOrder) {
      ++Table.Walks;
      Table.KeepOrder = true;
    }
    ~TWalkGuard() {
      Table.KeepOrder = SavedKeepOrder;
      // Nested walks share the counter, so only the outermost one releases entries. The guard is
      // declared after hold and is destroyed before it, so this runs with the table still held.
      if (--Table.Walks > 0) return;
      for (THashItem* item : Table.Deferred) Table.DisposeItem(item);
      Table.Deferred.clear();
      Table.PackAll();
    }
  } guard(*this);
  bool keepGoing = true;
  for (int b = 0; b < BucketCount() && keepGoing; ++b) {
    // By index: a callback may add entries, which can move the bucket's storage.
    for (std::size_t i = 0; i < Bucket(b)->Items.size() && keepGoing; ++i) {
      const THashItem* item = Bucket(b)->Items[i];
      if (item == nullptr) continue;
      const TSymbolRecord record = RecordOf(*item);
      if (record.Kind >= KindCount || (Mask & KindBit(record.Kind)) == 0) continue;
      const TSymbolCallback& callback = Callbacks[record.Kind];
      if (callback.Proc == nullptr) continue;
      callback.Proc(callback.Context, record, keepGoing);
    }
  }
}

// Gives a name only when exactly one entry uses Proc; with none, or with several sharing it, the
// result is empty.
std::string TSymTab::FunctionNameOf(TFunctionProc Proc) const {
  const auto hold = Hold();
  std::string_view found;
  int matches = 0;
  for (int b = 0; b < BucketCount(); ++b) {
    for (const THashItem* item : Bucket(b)->Items) {
      if (item == nullptr) continue;
      const TSymbolRecord& record = RecordOf(*item);
      if (record.Kind != KindFunction || record.Payload.Funcdef == nullptr ||
          record.Payload.Funcdef->Proc != Proc)
        continue;
      found = TPasView(record.Name).View();
      ++matches;
    }
  }
  return std::string(matches == 1 ? found : std::string_view());
}

// Takes no Hold itself; RegisterHostFunction holds the table around the call. The last id given
// out is 32767, the largest that fits a signed 16-bit result.
bool TSymTab::TakeHostId(uint16_t& Id) {
  if (NextHostId > INT16_MAX) return false;
  Id = static_cast<uint16_t>(NextHostId++);
  return true;
}

void RegisterKeywords(TSymTab& Table) {
  // Token: a keyword's token code; a logical constant has none and holds Truth.
  struct TKeywordRow { uint16_t TextId; uint8_t Token; uint8_t Truth; };
  // Registration order decides the order within each bucket: never sort.
  static constexpr TKeywordRow Keywords[] = {
      {7500, TokenAnd, 0}, {7501, TokenOr, 0}, {7505, TokenDiv, 0}, {7504, TokenMod, 0},
      {7502, TokenXor, 0}, {7507, 0, 1},       {7508, 0, 0},        {7503, TokenLike, 0},
      {7506, TokenNot, 0}};
  for (const TKeywordRow& row : Keywords) {
    const std::string_view name = ResourceText(row.TextId);
    if (name.empty()) continue;
    // A zero token marks a logical constant: row {7507, 0, 1} defines one with Truth 1. A name
    // already in the table keeps its first entry.
    if (row.Token != 0) {
      Table.AddKeyword(name, row.Token);
    } else {
      TExprValue value;
      MakeBoolean(value, row.Truth);
      Table.DefineConstant(name, value);
    }
  }
}

void RegisterKeywords() {
  if (SymbolTable != nullptr) RegisterKeywords(*SymbolTable);
}

}  // namespace kx

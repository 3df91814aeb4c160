// The handle's own variables by name, ignoring the case of a to z: a hash table beside
// the list, so that a by-name store or read does not scan the list. The list keeps its
// order (peeks walk it); each variable knows its place in it.
//
// Hosts mostly pass the same name text at the same address call after call (a literal, a
// string they keep). The variable a text address found last is remembered, so a later
// call from that address only compares its characters with that variable's name, without
// hashing and probing; a text that changed since simply misses and is looked up afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value/ascii.h"

namespace kx {

template <class TVariable>
class TNameIndex {
 public:
  TNameIndex() = default;
  TNameIndex(const TNameIndex&) = delete;  // RecentBase points into its own Recent
  TNameIndex& operator=(const TNameIndex&) = delete;

  // Indexes List afresh, numbering the places; of equal names the first one counts.
  void Rebuild(const std::vector<std::shared_ptr<TVariable>>& List) {
    Slots.assign(SizeFor(List.size()), TSlot());
    Mask = Slots.size() - 1;
    Count = 0;
    Recent.assign(Slots.size(), TRecent());
    RecentBase = Recent.data();
    for (std::size_t i = 0; i < List.size(); ++i) {
      List[i]->Position = static_cast<int>(i);
      Insert(*List[i]);
    }
  }
  // A variable appended at the end of the list (its Position already set). A remembered
  // lookup stays right: an equal name earlier in the list still counts first.
  void Add(TVariable& Variable, const std::vector<std::shared_ptr<TVariable>>& List) {
    if ((Count + 1) * 2 > Slots.size()) {
      Rebuild(List);  // grows; List already holds Variable
      return;
    }
    Insert(Variable);
  }
  TVariable* Find(std::string_view Name) const {
    if (Slots.empty()) return nullptr;
    const uint64_t hash = HashOf(Name);
    for (std::size_t i = Mix(hash) & Mask;; i = (i + 1) & Mask) {
      const TSlot& slot = Slots[i];
      if (slot.Variable == nullptr) return nullptr;
      if (slot.Hash == hash && SameKey(Name, slot.Key)) return slot.Variable;
    }
  }
  // Name as a host's NUL-terminated text.
  TVariable* FindText(const char* Name) {
    TVariable* const variable = FindRecent(Name);
    return variable != nullptr ? variable : FindTextAfresh(Name);
  }
  // What FindText gives, when the last lookup of a text at this address found a variable
  // whose name this text still is; null otherwise, without looking further.
  TVariable* FindRecent(const char* Name) const {
    const TRecent& recent = RecentBase[RecentOf(Name)];
    return recent.Text == Name && Matches(Name, recent.Key, recent.Length) ? recent.Variable
                                                                           : nullptr;
  }

  // FindText without FindRecent.
  [[gnu::noinline]] TVariable* FindTextAfresh(const char* Name) {
    if (Slots.empty()) return nullptr;
    uint64_t hash = HashBasis;
    for (const char* c = Name; *c != '\0'; ++c) hash = Step(hash, *c);
    for (std::size_t i = Mix(hash) & Mask;; i = (i + 1) & Mask) {
      const TSlot& slot = Slots[i];
      if (slot.Variable == nullptr) return nullptr;
      const unsigned char* key = reinterpret_cast<const unsigned char*>(slot.Key.data());
      if (slot.Hash == hash && Matches(Name, key, slot.Key.size())) {
        Recent[RecentOf(Name)] = TRecent{Name, slot.Variable, key, slot.Key.size()};
        return slot.Variable;
      }
    }
  }

 private:
  struct TSlot {
    TVariable* Variable = nullptr;  // null: empty
    uint64_t Hash = 0;
    std::string Key;  // the name with a to z upper-cased
  };
  struct TRecent {
    const char* Text = nullptr;
    TVariable* Variable = nullptr;
    const unsigned char* Key = nullptr;  // its slot's, without the NUL
    std::size_t Length = 0;
  };
  static constexpr TRecent NoneRecent{};  // what an index without slots remembers

  static std::size_t SizeFor(std::size_t N) {
    std::size_t size = 16;
    while (size < N * 2 + 2) size *= 2;
    return size;
  }
  // Case folds to one value: clearing bit 5 joins each letter with its other case (and
  // some punctuation pairs, which the key comparison then tells apart).
  static uint64_t Step(uint64_t H, char C) {
    return (H ^ (static_cast<unsigned char>(C) & 0xDFu)) * 1099511628211u;
  }
  static constexpr uint64_t HashBasis = 14695981039346656037u;
  static uint64_t HashOf(std::string_view Name) {
    uint64_t h = HashBasis;
    for (const char c : Name) h = Step(h, c);
    return h;
  }
  static std::size_t Mix(uint64_t H) { return static_cast<std::size_t>(H ^ (H >> 29)); }
  // The low bits keep names a few bytes apart (literals) and strings laid out at a stride
  // of 32 bytes or less (a host's array of names) in different entries.
  std::size_t RecentOf(const char* Text) const {
    const uintptr_t address = reinterpret_cast<uintptr_t>(Text);
    return static_cast<std::size_t>(address ^ (address >> 5)) & Mask;
  }
  // Each byte with a to z upper-cased.
  struct TFoldTable {
    unsigned char Byte[256];
    constexpr TFoldTable() : Byte() {
      for (int c = 0; c < 256; ++c)
        Byte[c] = static_cast<unsigned char>(AsciiUpper(static_cast<char>(c)));
    }
    constexpr unsigned char operator[](unsigned char C) const { return Byte[C]; }
  };
  static constexpr TFoldTable Folded{};

  static std::string KeyOf(std::string_view Name) {
    std::string key(Name);
    for (char& c : key) c = AsciiUpper(c);
    return key;
  }
  // Text is the name Key (Length bytes) was made from, but for case. The comparison stops
  // at the first difference, Text's NUL included, so it reads nothing past Text's end.
  static bool Matches(const char* Text, const unsigned char* Key, std::size_t Length) {
    for (std::size_t i = 0; i < Length; ++i)
      if (Folded[static_cast<unsigned char>(Text[i])] != Key[i]) return false;
    return Text[Length] == '\0';
  }
  static bool SameKey(std::string_view Name, const std::string& Key) {
    if (Name.size() != Key.size()) return false;
    for (std::size_t i = 0; i < Name.size(); ++i)
      if (Folded[static_cast<unsigned char>(Name[i])] != static_cast<unsigned char>(Key[i]))
        return false;
    return true;
  }
  void Insert(TVariable& Variable) {
    std::string key = KeyOf(Variable.Name);
    const uint64_t hash = HashOf(key);
    for (std::size_t i = Mix(hash) & Mask;; i = (i + 1) & Mask) {
      TSlot& slot = Slots[i];
      if (slot.Variable == nullptr) {
        slot.Variable = &Variable;
        slot.Hash = hash;
        slot.Key = std::move(key);
        ++Count;
        return;
      }
      if (slot.Hash == hash && slot.Key == key) return;  // the earlier one is found first
    }
  }

  std::vector<TSlot> Slots;  // a power of two; empty until the first variable
  std::size_t Mask = 0;
  std::size_t Count = 0;
  // By the text's address, as many as the slots, so that a host storing each of its
  // variables in turn from its own array of names finds every one remembered.
  std::vector<TRecent> Recent;
  const TRecent* RecentBase = &NoneRecent;
};

}  // namespace kx

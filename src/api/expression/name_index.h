// The handle's own variables by name, ignoring the case of a to z: a hash table beside
// the list, so that a by-name store or read does not scan the list. The list keeps its
// order (peeks walk it); each variable knows its place in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "value/ascii.h"

namespace kx {

template <class TVariable>
class TNameIndex {
 public:
  // Indexes List afresh, numbering the places; of equal names the first one counts.
  void Rebuild(const std::vector<std::shared_ptr<TVariable>>& List) {
    Slots.assign(SizeFor(List.size()), nullptr);
    Count = 0;
    for (std::size_t i = 0; i < List.size(); ++i) {
      List[i]->Position = static_cast<int>(i);
      Insert(*List[i]);
    }
  }
  // A variable appended at the end of the list (its Position already set).
  void Add(TVariable& Variable, const std::vector<std::shared_ptr<TVariable>>& List) {
    if ((Count + 1) * 2 > Slots.size()) {
      Rebuild(List);  // grows; List already holds Variable
      return;
    }
    Insert(Variable);
  }
  TVariable* Find(std::string_view Name) const { return Probe(Name, Mix(HashOf(Name))); }
  // Name as a host's NUL-terminated text, read once for its length and its hash together.
  TVariable* FindText(const char* Name) const {
    uint64_t h = HashBasis;
    const char* end = Name;
    for (; *end != '\0'; ++end) h = Step(h, *end);
    return Probe(std::string_view(Name, static_cast<std::size_t>(end - Name)), Mix(h));
  }

 private:
  static std::size_t SizeFor(std::size_t N) {
    std::size_t size = 16;
    while (size < N * 2 + 2) size *= 2;
    return size;
  }
  static constexpr uint64_t HashBasis = 14695981039346656037u;
  static uint64_t Step(uint64_t H, char C) {
    return (H ^ static_cast<unsigned char>(AsciiUpper(C))) * 1099511628211u;
  }
  static uint64_t HashOf(std::string_view Name) {
    uint64_t h = HashBasis;
    for (const char c : Name) h = Step(h, c);
    return h;
  }
  static std::size_t Mix(uint64_t H) { return static_cast<std::size_t>(H ^ (H >> 29)); }
  TVariable* Probe(std::string_view Name, std::size_t Hash) const {
    if (Slots.empty()) return nullptr;
    const std::size_t mask = Slots.size() - 1;
    for (std::size_t i = Hash & mask;; i = (i + 1) & mask) {
      TVariable* v = Slots[i];
      if (v == nullptr) return nullptr;
      if (Same(v->Name, Name)) return v;
    }
  }
  static bool Same(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
      if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
    return true;
  }
  void Insert(TVariable& Variable) {
    const std::size_t mask = Slots.size() - 1;
    for (std::size_t i = Mix(HashOf(Variable.Name)) & mask;; i = (i + 1) & mask) {
      if (Slots[i] == nullptr) {
        Slots[i] = &Variable;
        ++Count;
        return;
      }
      if (Same(Slots[i]->Name, Variable.Name)) return;  // the earlier one is found first
    }
  }

  std::vector<TVariable*> Slots;  // a power of two; null: empty
  std::size_t Count = 0;
};

}  // namespace kx

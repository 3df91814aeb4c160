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
  TVariable* Find(std::string_view Name) const {
    if (Slots.empty()) return nullptr;
    const std::size_t mask = Slots.size() - 1;
    for (std::size_t i = Hash(Name) & mask;; i = (i + 1) & mask) {
      TVariable* v = Slots[i];
      if (v == nullptr) return nullptr;
      if (Same(v->Name, Name)) return v;
    }
  }

 private:
  static std::size_t SizeFor(std::size_t N) {
    std::size_t size = 16;
    while (size < N * 2 + 2) size *= 2;
    return size;
  }
  static std::size_t Hash(std::string_view Name) {
    uint64_t h = 14695981039346656037u;
    for (const char c : Name) h = (h ^ static_cast<unsigned char>(AsciiUpper(c))) * 1099511628211u;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  static bool Same(std::string_view A, std::string_view B) {
    if (A.size() != B.size()) return false;
    for (std::size_t i = 0; i < A.size(); ++i)
      if (AsciiUpper(A[i]) != AsciiUpper(B[i])) return false;
    return true;
  }
  void Insert(TVariable& Variable) {
    const std::size_t mask = Slots.size() - 1;
    for (std::size_t i = Hash(Variable.Name) & mask;; i = (i + 1) & mask) {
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

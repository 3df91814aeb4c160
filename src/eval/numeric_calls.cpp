// The registry of numeric forms: a short list, read when a formula is lowered.
#include "eval/numeric_calls.h"

#include <utility>
#include <vector>

namespace kx {

namespace {

struct TFormEntry {
  TFunctionProc Proc;
  TNumericForm Form;
  TNumericKind Kind;
};

std::vector<TFormEntry>& Forms() {
  static std::vector<TFormEntry> forms;
  return forms;
}

const TFormEntry* EntryOf(TFunctionProc Proc) {
  for (const auto& entry : Forms())
    if (entry.Proc == Proc) return &entry;
  return nullptr;
}

}  // namespace

void RegisterNumericForm(TFunctionProc Proc, TNumericForm Form, TNumericKind Kind) {
  for (auto& entry : Forms()) {
    if (entry.Proc == Proc) {
      entry.Form = Form;
      entry.Kind = Kind;
      return;
    }
  }
  Forms().push_back({Proc, Form, Kind});
}

TNumericForm NumericFormOf(TFunctionProc Proc) {
  const TFormEntry* entry = EntryOf(Proc);
  return entry == nullptr ? nullptr : entry->Form;
}

TNumericKind NumericKindOf(TFunctionProc Proc) {
  const TFormEntry* entry = EntryOf(Proc);
  return entry == nullptr ? TNumericKind::Other : entry->Kind;
}

}  // namespace kx

// The registry of numeric forms: a short list, read when a formula is lowered.
#include "eval/numeric_calls.h"

namespace kx {

TNumericForms* NumericForms = nullptr;

namespace {

// Compares function addresses in list order. The result points into the vector, so it holds only
// until the next push_back; both lookups below copy a field out at once and keep no pointer.
const TNumericFormEntry* EntryOf(TFunctionProc Proc) {
  if (NumericForms == nullptr) return nullptr;
  for (const auto& entry : *NumericForms)
    if (entry.Proc == Proc) return &entry;
  return nullptr;
}

}  // namespace

// Registering a Proc again overwrites its entry in place, so each Proc has at most one.
void RegisterNumericForm(TFunctionProc Proc, TNumericForm Form, TNumericKind Kind) {
  if (NumericForms == nullptr) return;
  for (auto& entry : *NumericForms) {
    if (entry.Proc == Proc) {
      entry.Form = Form;
      entry.Kind = Kind;
      return;
    }
  }
  NumericForms->push_back({Proc, Form, Kind});
}

TNumericForm NumericFormOf(TFunctionProc Proc) {
  const TNumericFormEntry* entry = EntryOf(Proc);
  return entry == nullptr ? nullptr : entry->Form;
}

TNumericKind NumericKindOf(TFunctionProc Proc) {
  const TNumericFormEntry* entry = EntryOf(Proc);
  return entry == nullptr ? TNumericKind::Other : entry->Kind;
}

}  // namespace kx

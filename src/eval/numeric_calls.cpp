// The registry of numeric forms: a short list, read when a formula is lowered.
#include "eval/numeric_calls.h"

#include <utility>
#include <vector>

namespace kx {

namespace {

std::vector<std::pair<TFunctionProc, TNumericForm>>& Forms() {
  static std::vector<std::pair<TFunctionProc, TNumericForm>> forms;
  return forms;
}

}  // namespace

void RegisterNumericForm(TFunctionProc Proc, TNumericForm Form) {
  for (auto& entry : Forms()) {
    if (entry.first == Proc) {
      entry.second = Form;
      return;
    }
  }
  Forms().emplace_back(Proc, Form);
}

TNumericForm NumericFormOf(TFunctionProc Proc) {
  for (const auto& entry : Forms())
    if (entry.first == Proc) return entry.second;
  return nullptr;
}

}  // namespace kx

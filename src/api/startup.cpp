// The start-up and shut-down sequences, hooked to the shared object's load and unload.
#include "api/startup.h"

#include "api/handle_table.h"
#include "functions/builtins.h"
#include "functions/random.h"
#include "platform/load_hooks.h"
#include "platform/regional.h"
#include "symbols/symbol_table.h"
#include "value/conversions.h"

namespace kx {

double DateFailValue = 0.0;

namespace {

// Start-up happens once per load; the built-ins would otherwise be registered twice.
bool Started = false;

}  // namespace

void StartLibrary() {
  if (Started) return;
  Started = true;
  SetRegionalSettings(ReadRegionalSettings());
  LoadBooleanTexts();
  CreateSymbolTable();
  CreateSharedRandom();
  // Registration order is the order within the symbol table's buckets, which hosts see
  // when they enumerate: keep it.
  RegisterKeywords();
  RegisterDateFunctions();
  RegisterStringFunctions();
  RegisterMathFunctions();
  RegisterMiscFunctions();
  RegisterFinancialFunctions();
  ClearHandleTable();
  DateFailValue = 36160.0;
}

void StopLibrary() {
  if (!Started) return;
  ClearHandleTable();
  DestroySymbolTable();
  DestroySharedRandom();
  Started = false;
}

// A failure while loading must not take the host down; what did start stays usable and
// the rest reports its statuses.
void OnLibraryLoad() {
  try {
    StartLibrary();
  } catch (...) {
  }
}

void OnLibraryUnload() {
  try {
    StopLibrary();
  } catch (...) {
  }
}

}  // namespace kx

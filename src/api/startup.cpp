// The start-up and shut-down sequences, hooked to the shared object's load and unload.
#include "api/startup.h"

#include <atomic>
#include <mutex>

#include "api/handle_table.h"
#include "functions/builtins.h"
#include "functions/random.h"
#include "platform/load_hooks.h"
#include "platform/regional.h"
#include "symbols/symbol_table.h"
#include "value/conversions.h"

namespace kx {

double DateFailValue = 36160.0;

namespace {

// Start-up happens once per load; the built-ins would otherwise be registered twice.
std::atomic<bool> Started{false};

// Constant-initialised (a mutex's constructor is constexpr), so it is there before any
// code of the library runs, and nothing to destroy: unload still finds it.
std::mutex StartMutex;
std::mutex& StartLock() { return StartMutex; }

void TearDown() {
  ClearHandleTable();
  DestroySymbolTable();
  DestroySharedRandom();
}

void RunStartSteps() {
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

}  // namespace

void StartLibrary() {
  const std::lock_guard<std::mutex> lock(StartLock());
  if (Started.load(std::memory_order_relaxed)) return;
  try {
    RunStartSteps();
  } catch (...) {
    // A partial function table would answer some formulas and not others: all or nothing.
    TearDown();
    throw;
  }
  Started.store(true, std::memory_order_release);
}

void StopLibrary() {
  const std::lock_guard<std::mutex> lock(StartLock());
  if (!Started.load(std::memory_order_relaxed)) return;
  TearDown();
  Started.store(false, std::memory_order_release);
}

bool EnsureStarted() noexcept {
  if (Started.load(std::memory_order_acquire)) return true;
  try {
    StartLibrary();
    return true;
  } catch (...) {
    return false;
  }
}

// A failure while loading must not take the host down: the library stays not started,
// and the next call that needs it tries again.
void OnLibraryLoad() { EnsureStarted(); }

void OnLibraryUnload() {
  try {
    StopLibrary();
  } catch (...) {
  }
}

}  // namespace kx

// The start-up and shut-down sequences of the library state, hooked to the shared
// object's load and unload.
#include "api/startup.h"

#include <new>

#include "functions/builtins.h"
#include "platform/load_hooks.h"
#include "platform/regional.h"

namespace kx {

KX_CONSTINIT TLibraryState Library;
TClockPin& ClockPin = Library.Clock;

TLogicalTexts TLibraryState::TStartedParts::LoadedLogicalTexts() {
  TLogicalTexts texts;
  texts.Load();
  return texts;
}

void TLibraryState::Build() {
  SetRegionalSettings(ReadRegionalSettings());
  Parts = new (PartsStorage) TStartedParts();
  LogicalTexts = &Parts->LogicalTexts;
  SymbolTable = &Parts->Symbols;
  SharedRandom = &Parts->Random;
  NumericForms = &Parts->NumericForms;
  // Registration order is the order within the symbol table's buckets, which hosts see
  // when they enumerate: keep it.
  RegisterKeywords();
  RegisterDateFunctions();
  RegisterStringFunctions();
  RegisterMathFunctions();
  RegisterMiscFunctions();
  RegisterFinancialFunctions();
  Handles.Clear();
  DateFailValue = 36160.0;
}

void TLibraryState::TearDown() noexcept {
  Handles.Release();  // expressions first: they may still reach the symbol table
  LogicalTexts = nullptr;
  SymbolTable = nullptr;
  SharedRandom = nullptr;
  NumericForms = nullptr;
  if (Parts != nullptr) Parts->~TStartedParts();
  Parts = nullptr;
}

void TLibraryState::Start() {
  const std::lock_guard<std::mutex> lock(StartLock);
  if (Started.load(std::memory_order_relaxed)) return;
  try {
    Build();
  } catch (...) {
    // A partial function table would answer some formulas and not others: all or nothing.
    TearDown();
    throw;
  }
  Started.store(true, std::memory_order_release);
}

void TLibraryState::Stop() {
  const std::lock_guard<std::mutex> lock(StartLock);
  if (!Started.load(std::memory_order_relaxed)) return;
  TearDown();
  Started.store(false, std::memory_order_release);
}

bool TLibraryState::EnsureStarted() noexcept {
  if (Started.load(std::memory_order_acquire)) return true;
  try {
    Start();
    return true;
  } catch (...) {
    return false;
  }
}

// A failure while loading must not take the host down: the library stays not started,
// and the next call that needs it tries again.
void OnLibraryLoad() { Library.EnsureStarted(); }

void OnLibraryUnload() {
  try {
    Library.Stop();
  } catch (...) {
  }
}

}  // namespace kx

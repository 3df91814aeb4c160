// What the library keeps between calls, in one object: the handle table, the symbol table
// with its host function ids, the shared random generator, the texts of the logical
// values, the numeric forms of the built-ins, the date fallback and the clock pin. (The
// regional settings stay in platform/regional.cpp, built on first use and set by Start.)
//
// No static constructor builds it, so nothing depends on the order a linker puts objects
// in: the object is constant-initialised (KX_CONSTINIT makes the compiler refuse anything
// else) and trivially destructible, so it is there before any code of the library runs
// and still there when the unload notification comes after the static destructors at
// exit. The parts that allocate are built by Start into storage inside the object and
// destroyed by Stop, all or nothing.
//
// The lower layers must not include this header, so each reaches its part through one
// pointer of its own (SymbolTable, SharedRandom, LogicalTexts, NumericForms): Start points
// it at the part, Stop clears it, and a unit test may point it at a part of its own. The
// clock pin is bound when the program is loaded (ClockPin), so a test can pin the clock
// before anything starts.
#pragma once

#include <atomic>
#include <mutex>
#include <type_traits>

#include "api/handle_slots.h"
#include "eval/numeric_calls.h"
#include "functions/random.h"
#include "platform/clock.h"
#include "symbols/symbol_table.h"
#include "value/conversions.h"

#if defined(__clang__)
#define KX_CONSTINIT [[clang::require_constant_initialization]]
#elif defined(__GNUC__)
#define KX_CONSTINIT __constinit
#else
#define KX_CONSTINIT
#endif

namespace kx {

class TLibraryState {
 public:
  constexpr TLibraryState() = default;
  TLibraryState(const TLibraryState&) = delete;
  TLibraryState& operator=(const TLibraryState&) = delete;

  // Start-up, once: later calls do nothing until Stop. A failure (no memory) undoes every
  // step, leaves the library not started and is thrown on; a later call starts again
  // from the beginning.
  void Start();
  // Destroys every expression slot by slot, then the parts Start built.
  void Stop();
  // True when the library runs, starting it first if it does not. Once started this is
  // one atomic load.
  bool EnsureStarted() noexcept;

  // Needs no start-up: lookups read it without a check, and before start-up it is empty.
  THandleTable Handles;
  // What the host date helpers give for text that is no date.
  double DateFailValue = 36160.0;
  TClockPin Clock;

 private:
  // In the order start-up makes them: texts, table, generator.
  struct TStartedParts {
    TLogicalTexts LogicalTexts = LoadedLogicalTexts();
    TSymTab Symbols;
    TRandom Random = SeededRandom();
    TNumericForms NumericForms;

    static TLogicalTexts LoadedLogicalTexts();
  };

  void Build();
  void TearDown() noexcept;

  TStartedParts* Parts = nullptr;  // in PartsStorage while started
  alignas(TStartedParts) unsigned char PartsStorage[sizeof(TStartedParts)] = {};
  std::atomic<bool> Started{false};
  std::mutex StartLock;  // constexpr-constructed; nothing to destroy
};

static_assert(std::is_trivially_destructible_v<TLibraryState>,
              "no static destructor may take the state down before the unload notification");

// The one instance.
extern TLibraryState Library;

}  // namespace kx

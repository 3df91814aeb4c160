// Start-up and shut-down of the library. The shared object runs them on load and unload;
// unit-test executables, which link the internals without it, call StartLibrary.
#pragma once

#include <cstdint>

#include "api/library_state.h"

namespace kx {

// Regional settings, logical texts, symbol table, random generator, the built-ins, an
// empty handle table and the date fallback. Runs once: later calls do nothing until
// StopLibrary. A failure (no memory) undoes every step, leaves the library not started
// and is thrown on; a later call starts again from the beginning.
inline void StartLibrary() { Library.Start(); }
// Destroys every expression slot by slot, then the tables and the generator.
inline void StopLibrary() { Library.Stop(); }

// True when the library runs, starting it first if it does not: a start-up that failed
// at load is retried by the next call that needs the tables, and such calls fail with a
// status for as long as it keeps failing. Once started this is one atomic load.
inline bool EnsureStarted() noexcept { return Library.EnsureStarted(); }
// What those calls fail with meanwhile: start-up fails only for want of memory.
constexpr int16_t StatusNotStarted = 54;

// What the host date helpers give for text that is no date.
inline const double& DateFailValue = Library.DateFailValue;

}  // namespace kx

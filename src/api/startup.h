// Start-up and shut-down of the library. The shared object runs them on load and unload;
// unit-test executables, which link the internals without it, call StartLibrary.
#pragma once

namespace kx {

// Regional settings, logical texts, symbol table, random generator, the built-ins, an
// empty handle table and the date fallback. Runs once; later calls do nothing until
// StopLibrary.
void StartLibrary();
// Destroys every expression slot by slot, then the tables and the generator.
void StopLibrary();

// What the host date helpers give for text that is no date.
extern double DateFailValue;

}  // namespace kx

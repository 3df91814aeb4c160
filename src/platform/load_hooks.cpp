// Runs start-up when the shared object is loaded and shut-down when it is unloaded, so
// no exported function can run before the library is ready. The library state needs no
// initialiser of its own, so these may run in any order with the others.
#include "platform/load_hooks.h"

namespace {

__attribute__((constructor)) void LibraryLoaded() { kx::OnLibraryLoad(); }
__attribute__((destructor)) void LibraryUnloaded() { kx::OnLibraryUnload(); }

}  // namespace

// The shared object's load and unload notifications. The interface layer implements the
// two hooks; the shared object calls them, unit-test executables call them directly.
#pragma once

namespace kx {

void OnLibraryLoad();
void OnLibraryUnload();

}  // namespace kx

// Counts every allocation of the process through the global operator new, in a file of
// its own so that no call site can inline it.
#include <cstdlib>
#include <new>

namespace {
long Made = 0;
}

long AllocationsMade() { return Made; }

void* operator new(std::size_t Size) {
  void* p = std::malloc(Size == 0 ? 1 : Size);
  if (p == nullptr) throw std::bad_alloc();
  ++Made;
  return p;
}
// The replacement pair is malloc and free on purpose; GCC cannot see that they match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }

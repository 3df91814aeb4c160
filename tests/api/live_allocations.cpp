// A counting replacement of the global operator new and delete, in a file of its own so
// that no call site can inline it: a tool that replaces the allocator (valgrind) must see
// every call, or it would pair its own new with this delete.
#include <cstdlib>
#include <new>

namespace {
long Live = 0;
}

// The library allocates through operator new only, so a leak shows as a count that grows.
long LiveAllocations() { return Live; }

void* operator new(std::size_t Size) {
  void* p = std::malloc(Size == 0 ? 1 : Size);
  if (p == nullptr) throw std::bad_alloc();
  ++Live;
  return p;
}
// The replacement pair is malloc and free on purpose; GCC cannot see that they match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* P) noexcept {
  if (P != nullptr) --Live;
  std::free(P);
}
void operator delete(void* P, std::size_t) noexcept { operator delete(P); }

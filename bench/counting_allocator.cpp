// Counts every operator new in the process, so the benchmark can show that evaluating a
// numeric formula allocates nothing.
#include <atomic>
#include <cstdlib>
#include <new>

std::atomic<long> BenchAllocations{0};

void* operator new(std::size_t Size) {
  BenchAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(Size == 0 ? 1 : Size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t Size) { return operator new(Size); }
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }

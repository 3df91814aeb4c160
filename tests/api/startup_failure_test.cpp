// A start-up that runs out of memory while the library loads: every call that needs the
// library fails with a status until a retry succeeds, and then the library is whole.
// Each failure point gets a child process that loads the library afresh under an
// allocator that fails from that allocation on.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "kxeval.h"

namespace {

std::atomic<long> Allocations{0};
std::atomic<long> FailFrom{-1};  // the first allocation that fails; -1: none does

void* Allocate(std::size_t Size) {
  const long n = Allocations.fetch_add(1);
  const long from = FailFrom.load();
  if (from >= 0 && n >= from) throw std::bad_alloc();
  void* p = std::malloc(Size == 0 ? 1 : Size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

// The library is loaded with dlopen, after these replace the allocator for the process
// (the executable exports them), so its start-up allocates through them.
void* operator new(std::size_t Size) { return Allocate(Size); }
void* operator new[](std::size_t Size) { return Allocate(Size); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* P) noexcept { std::free(P); }
void operator delete[](void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }
void operator delete[](void* P, std::size_t) noexcept { std::free(P); }

namespace {

struct TLibrary {
  decltype(&KXGETFUNCTIONCOUNT) FunctionCount;
  decltype(&KXEVALEXPRESSION) EvalExpression;
  decltype(&KXINITEXPRESSION) InitExpression;
  decltype(&KXFREEEXPRESSION) FreeExpression;
  decltype(&KXADDNUMERICCONSTANT) AddNumericConstant;
};

bool Load(TLibrary& Library) {
  void* handle = dlopen(KX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return false;
  Library.FunctionCount =
      reinterpret_cast<decltype(&KXGETFUNCTIONCOUNT)>(dlsym(handle, "KXGETFUNCTIONCOUNT"));
  Library.EvalExpression =
      reinterpret_cast<decltype(&KXEVALEXPRESSION)>(dlsym(handle, "KXEVALEXPRESSION"));
  Library.InitExpression =
      reinterpret_cast<decltype(&KXINITEXPRESSION)>(dlsym(handle, "KXINITEXPRESSION"));
  Library.FreeExpression =
      reinterpret_cast<decltype(&KXFREEEXPRESSION)>(dlsym(handle, "KXFREEEXPRESSION"));
  Library.AddNumericConstant =
      reinterpret_cast<decltype(&KXADDNUMERICCONSTANT)>(dlsym(handle, "KXADDNUMERICCONSTANT"));
  return Library.FunctionCount && Library.EvalExpression && Library.InitExpression &&
         Library.FreeExpression && Library.AddNumericConstant;
}

// What a child found, as its exit code: 0 when every check held.
enum TChildResult {
  ChildOk = 0, ChildNoLibrary, ChildAnsweredWhileFailing, ChildIncompleteAfterRetry,
  ChildWrongResultAfterRetry
};

// In the child: load with allocations failing from FailAt on, call while they still fail,
// then let them succeed and call again. Returns the allocations the load made when
// FailAt is -1.
int RunChild(long FailAt, int ReportFd) {
  Allocations = 0;
  FailFrom = FailAt;
  TLibrary library{};
  if (!Load(library)) _exit(ChildNoLibrary);
  const long loadAllocations = Allocations.load();
  bool started = true;
  if (FailAt >= 0 && FailAt < loadAllocations) {
    // Start-up failed: every call that needs the tables fails with a status, none
    // answers from a partial table.
    char text[64] = "";
    uint8_t type = 0;
    const bool refused = library.FunctionCount() == -54 &&
                         library.EvalExpression("SUM(1, 2)", &type, text, 63) == 54 &&
                         library.InitExpression(0) == -1 &&
                         library.AddNumericConstant("K", 1) == 54;
    if (!refused) _exit(ChildAnsweredWhileFailing);
    started = false;
  }
  FailFrom = -1;
  if (ReportFd >= 0) {
    const std::string count = std::to_string(loadAllocations);
    if (write(ReportFd, count.data(), count.size()) < 0) _exit(ChildNoLibrary);
  }
  if (library.FunctionCount() < 117) _exit(ChildIncompleteAfterRetry);
  char text[64] = "";
  uint8_t type = 0;
  if (library.EvalExpression("SUM(1, 2) + PI * 0 + LENGTH('ab')", &type, text, 63) != 1 ||
      std::strcmp(text, "5") != 0)
    _exit(ChildWrongResultAfterRetry);
  const int32_t h = library.InitExpression(0);
  if (h < 0 || library.FreeExpression(h) != 1) _exit(ChildWrongResultAfterRetry);
  (void)started;
  _exit(ChildOk);
}

int InChild(long FailAt, int ReportFd = -1) {
  const pid_t pid = fork();
  if (pid == 0) RunChild(FailAt, ReportFd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

TEST(StartupFailure, EveryFailedAllocationAtLoadFailsCallsUntilARetrySucceeds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(InChild(-1, fds[1]), ChildOk);
  close(fds[1]);
  char count[32] = {};
  ASSERT_GT(read(fds[0], count, sizeof count - 1), 0);
  close(fds[0]);
  const long loadAllocations = std::atol(count);
  ASSERT_GT(loadAllocations, 100);  // the built-ins alone take more
  for (long failAt = 0; failAt < loadAllocations; ++failAt)
    EXPECT_EQ(InChild(failAt), ChildOk) << "allocation " << failAt << " of "
                                        << loadAllocations << " failed";
}

}  // namespace

// Formulas at the limits (256 nested calls, 15 pending operators, 32,767 characters) on a
// thread with a small stack, as hosts with many threads give them (musl's default thread
// stack is 128 KiB; 64 KiB is asked for here).
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "api_support.h"

namespace {

using namespace kxtest;

// Compiling fits it also under AddressSanitizer, whose red zones make every frame larger.
constexpr std::size_t SmallStack = 64 * 1024;

#if defined(__SANITIZE_ADDRESS__)
#define KX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_TEST_ASAN 1
#endif
#endif
// Evaluating recurses once per nested call; unoptimised and with red zones in every frame
// (the sanitizer build: about 4 KB a level) it needs more than the small stack.
#if defined(KX_TEST_ASAN)
constexpr std::size_t EvaluationStack = 2048 * 1024;
#else
constexpr std::size_t EvaluationStack = SmallStack;
#endif

// Runs Body on a fresh thread whose whole stack is Size bytes.
void OnSmallStack(std::size_t Size, const std::function<void()>& Body) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, Size), 0);
  pthread_t thread;
  auto run = [](void* Context) -> void* {
    (*static_cast<const std::function<void()>*>(Context))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&Body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

std::string Repeat(const std::string& Text, int Times) {
  std::string out;
  for (int i = 0; i < Times; ++i) out += Text;
  return out;
}

// Calls nested Depth deep: Open before the innermost operand, Close after it.
std::string Nested(const std::string& Open, const std::string& Inner, const std::string& Close,
                   int Depth) {
  return Repeat(Open, Depth) + Inner + Repeat(Close, Depth);
}

struct TDeepCase {
  std::string Name;
  std::string Formula;
  int16_t Status;     // of compiling it
  std::string Text;   // of evaluating it, when it compiles
};

std::vector<TDeepCase> DeepCases() {
  const std::string fifteen = Repeat("-", 15) + "1";  // 15 pending prefix operators
  return {
      {"256 nested calls", Nested("ABS(", "-1", ")", 256), Ok, "1"},
      {"257 nested calls", Nested("ABS(", "-1", ")", 257), FormulaTooComplex, ""},
      {"256 nested calls of two arguments", Nested("MAX(1, ", "2", ")", 256), Ok, "2"},
      {"256 nested calls in the last of several arguments",
       Nested("IIF(FALSE, 1, ", "3", ")", 256), Ok, "3"},
      {"256 nested calls with pending operators at each",
       Nested("2 * 1 - 1 + ABS(", "0", ")", 256), Ok, "256"},
      {"15 pending operators inside 256 nested calls", Nested("ABS(", fifteen, ")", 256), Ok,
       "1"},
      {"16 pending operators", Repeat("-", 16) + "1", FormulaTooComplex, ""},
      {"32,767 characters", Repeat("1+", 16383) + "1", Ok, "16384"},
      {"32,768 characters", Repeat("1+", 16383) + "10", FormulaTooComplex, ""},
      // 256 * 5 characters of calls around 31,487 of sums: 32,767 in all.
      {"32,767 characters in 256 nested calls",
       Nested("ABS(", Repeat("1+", 15743) + "1", ")", 256), Ok, "15744"},
  };
}

// Compiling (and freeing, compiled or not) takes the same stack at any nesting depth.
TEST(DeepFormulas, EveryFormulaWithinTheLimitsCompilesOnASmallThreadStack) {
  for (const TDeepCase& c : DeepCases()) {
    int16_t status = 0;
    OnSmallStack(SmallStack, [&] {
      const int32_t h = KXINITEXPRESSION(0);
      status = KXSETEXPRESSION(h, c.Formula.c_str());
      KXFREEEXPRESSION(h);
    });
    EXPECT_EQ(status, c.Status) << c.Name;
  }
}

TEST(DeepFormulas, EveryFormulaWithinTheLimitsEvaluates) {
  for (const TDeepCase& c : DeepCases()) {
    if (c.Status != Ok) continue;
    THandle h;
    ASSERT_EQ(KXSETEXPRESSION(h.Id, c.Formula.c_str()), Ok) << c.Name;
    EXPECT_EQ(Evaluated(h.Id), c.Text) << c.Name;
  }
}

TEST(DeepFormulas, EveryFormulaWithinTheLimitsEvaluatesOnASmallThreadStack) {
  for (const TDeepCase& c : DeepCases()) {
    if (c.Status != Ok) continue;
    std::string text;
    OnSmallStack(EvaluationStack, [&] {
      const int32_t h = KXINITEXPRESSION(0);
      if (KXSETEXPRESSION(h, c.Formula.c_str()) == Ok) text = Evaluated(h);
      KXFREEEXPRESSION(h);
    });
    EXPECT_EQ(text, c.Text) << c.Name;
  }
}

}  // namespace

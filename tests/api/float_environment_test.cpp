// The host's floating-point modes: unmasked exceptions, other rounding, a shorter x87
// precision and raised flags neither crash the host nor change a result, and the host
// gets its modes and flags back.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cfenv>
#include <string>
#include <vector>

#include "api/api_support.h"

namespace kxtest {
namespace {

// Formulas whose faults, roundings and day fractions depend on the modes.
const char* const Formulas[] = {
    "COT(0)", "CSC(0)", "COTH(0)", "LOG(1, 0)", "NPER(0, 0, 0)", "PMT(0, 0, 0, 0)",
    "SLN(0, 0, 0)", "IRR(-1, 0)", "1E308 * 10", "1E400", "1 / 0", "1.0 / 3", "SQRT(-1)",
    "ROUND(2.5) + ROUND(3.5)", "ROUND(0.125, 2)", "VAL('1E400')", "{12/25/95} + 1/3",
    "HOUR({1/1/2000} + 0.99999999)", "IRR(0.1, -100, 60, 60)", "2 ^ 0.5", "EXP(1000)",
    "-1E308 - 1E308", "0 * (1E308 * 10)", "1E-320 * 0.5"};

std::string Outcome(const char* Formula) {
  const TEvalResult r = Eval(Formula);
  return std::to_string(r.Status) + " " + std::to_string(r.Type) + " " + r.Text;
}

std::vector<std::string> Outcomes() {
  std::vector<std::string> out;
  for (const char* f : Formulas) out.push_back(std::string(f) + ": " + Outcome(f));
  // A variable set from text goes through the same number reading.
  THandle h;
  KXADDVARIABLE(h.Id, "F", KX_FLOAT);
  out.push_back("set F: " + std::to_string(KXSETVARFROMSTRING(h.Id, "F", "1E400")));
  return out;
}

#if defined(__x86_64__) || defined(__i386__)
uint16_t ControlWord() {
  uint16_t w;
  __asm__ __volatile__("fnstcw %0" : "=m"(w));
  return w;
}
void SetControlWord(uint16_t W) { __asm__ __volatile__("fldcw %0" : : "m"(W)); }
#endif

TEST(FloatEnvironment, UnmaskedExceptionsDoNotKillTheHost) {
  const std::vector<std::string> expected = Outcomes();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::feclearexcept(FE_ALL_EXCEPT);  // as a host does before it unmasks
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    const bool same = Outcomes() == expected;
    const bool kept = fegetexcept() == (FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    _exit(same && kept ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "results differ, or the host's masks were not restored";
}

TEST(FloatEnvironment, OtherRoundingChangesNoResult) {
  const std::vector<std::string> expected = Outcomes();
  for (const int mode : {FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(fesetround(mode), 0);
    const std::vector<std::string> got = Outcomes();
    const int after = fegetround();
    fesetround(FE_TONEAREST);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(after, mode);
  }
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FloatEnvironment, ShortX87PrecisionChangesNoResult) {
  const std::vector<std::string> expected = Outcomes();
  const uint16_t original = ControlWord();
  SetControlWord(static_cast<uint16_t>(original & ~0x0300));  // 24-bit significands
  const std::vector<std::string> got = Outcomes();
  const uint16_t after = ControlWord();
  SetControlWord(original);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(after, static_cast<uint16_t>(original & ~0x0300));
}
#endif

// Flags the host had raised stay raised, whether the library's faults run in the host's
// own modes or in a switched environment.
TEST(FloatEnvironment, FlagsTheHostRaisedStayRaised) {
  for (const int mode : {FE_TONEAREST, FE_UPWARD}) {
    SCOPED_TRACE(mode);
    fesetround(mode);
    for (const int flag : {FE_DIVBYZERO, FE_INVALID, FE_OVERFLOW, FE_UNDERFLOW}) {
      std::feclearexcept(FE_ALL_EXCEPT);
      std::feraiseexcept(flag);
      for (const char* f : Formulas) Outcome(f);
      EXPECT_NE(std::fetestexcept(flag), 0) << flag;
    }
    fesetround(FE_TONEAREST);
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace
}  // namespace kxtest

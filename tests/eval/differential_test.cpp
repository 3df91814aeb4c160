// Random formulas through the run loop and through the general rules alone: everything a
// host sees must be the same (see support/differential.h).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/differential.h"

namespace {

// Formulas over numbers at the edges, own variables of every type (I F S D B), host
// variables (HX HN HS [HX] HP), built-ins, host functions with ANY and typed results,
// every operator, and the faults they can run into (I - 3 is a zero divisor).
class TFormulaMaker {
 public:
  explicit TFormulaMaker(unsigned Seed) : Random(Seed) {}
  std::string Formula() {
    if (Pick(8) == 0) return std::string(Pick(2) ? "I" : "F") + " := " + Expression(3);
    return Expression(4);
  }

 private:
  std::string Expression(int Depth) {
    if (Depth == 0 || Pick(4) == 0) return Atom();
    switch (Pick(6)) {
      case 0: return Pick(2) ? "-" + Atom() : "NOT " + Atom();
      case 1: return "(" + Expression(Depth - 1) + ")";
      case 2: return Call(Depth - 1);
      default:
        return Expression(Depth - 1) + " " + OneOf(Operators) + " " + Expression(Depth - 1);
    }
  }
  std::string Call(int Depth) {
    static const char* const unary[] = {"ABS", "SQRT", "INT", "FRAC", "SGN", "UPPER", "STR",
                                        "DLOG", "DFLOAT", "HOSTANY", "EXP", "LN", "COT"};
    static const char* const binary[] = {"MAX", "MIN", "HOSTSUM", "HOSTCAT", "ROUND"};
    if (Pick(5) == 0)
      return "IIF(" + Expression(Depth) + ", " + Expression(Depth) + ", " + Expression(Depth) + ")";
    if (Pick(3) == 0)
      return std::string(OneOf(binary)) + "(" + Expression(Depth) + ", " + Expression(Depth) + ")";
    return std::string(OneOf(unary)) + "(" + Expression(Depth) + ")";
  }
  std::string Atom() {
    static const char* const atoms[] = {
        "0", "1", "7", "2147483647", "-2147483648", "0.5", "2.5", "1E308", "1E-310", "-0.0",
        "'ab'", "''", "{1/1/2000}", "TRUE", "FALSE", "I", "F", "S", "D", "B", "(I - 3)",
        "HX", "HN", "HS", "[HX]", "HP", "F", "I", "F * F"};
    return OneOf(atoms);
  }
  static constexpr const char* Operators[] = {"+", "-", "*", "/", "^", "DIV", "MOD", "=", "<>",
                                              "<", ">", "<=", ">=", "AND", "OR", "XOR",
                                              "LIKE", "+", "*", "-", "/"};
  template <class T, std::size_t N>
  const char* OneOf(T (&List)[N]) { return List[Pick(N)]; }
  unsigned Pick(unsigned N) { return std::uniform_int_distribution<unsigned>(0, N - 1)(Random); }
  std::mt19937 Random;
};

TEST(Differential, TheRunLoopGivesWhatTheGeneralRulesGive) {
  TFormulaMaker maker(20261225);
  for (int i = 0; i < 4000; ++i) {
    const std::string formula = maker.Formula();
    const int32_t callbackData = i % 5;  // every way the host answers
    const std::string general = kxdiff::Observe(formula, true, callbackData);
    const std::string loop = kxdiff::Observe(formula, false, callbackData);
    ASSERT_EQ(loop, general) << formula << " (callback data " << callbackData << ")";
  }
}

// The cases where the inline paths give up: each must end as the general rules end.
TEST(Differential, FaultsAndEdgesOfTheInlinePaths) {
  for (const char* formula :
       {"F * 1E308 * 10", "1E308 + 1E308", "F / (I - 3)", "I / (I - 3)", "I DIV (I - 3)", "I MOD (I - 3)", "F < 0 / 0",
        "(F - F) / (F - F)", "HX * 1E308 * 10", "-F * F", "I + 2147483647", "I * 2147483647",
        "I - -2147483648", "F = F", "1E-310 * 1E-10", "MAX(F, 1E308 * 10)", "DFLOAT(-2000) + 1",
        "I := I + 1", "F := F / 3", "SQRT(I := 16)", "I + HN * 2", "HX < HN", "HS + 'x'",
        "DLOG(I) + 1", "IIF(B, I, F) * 2", "HOSTANY(HS) + HOSTANY('x')",
        "PMT(1800, 0.1, 12)", "MAX(F, F) + MIN(F, 2.5)", "SQRT(F)", "SQRT(-1.5)", "LN(0.0)",
        "LN(F)", "EXP(1000.5)", "EXP(F)", "SUM(F, 1E308, 1E308)", "SUM(1E308, 1E308, -1E308)",
        "MIN(HX, F)", "SIN(F) * COS(F)", "ABS(-0.0)", "INT(-2.5) + FRAC(F)",
        "MAX(1E308 * 10, F)", "2147483647 + (I + 1)", "1E308 * (F * 10)", "1 + HX * 2",
        "0.5 + F / (I - 3)", "1 + F * (2 + F * (3 + F))", "-2147483648 * (I - 3)",
        "7 + (HN + HS)", "2 * -F", "1 + (I := 5)"}) {
    for (int32_t data = 0; data < 5; ++data)
      EXPECT_EQ(kxdiff::Observe(formula, false, data), kxdiff::Observe(formula, true, data))
          << formula << " (callback data " << data << ")";
  }
}

}  // namespace

// Random formulas through the run loop and through the general rules alone: everything a
// host sees must be the same (see support/differential.h).
#include <gtest/gtest.h>

#include <cstdio>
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
        "7 + (HN + HS)", "2 * -F", "1 + (I := 5)",
        // Built-ins on doubles whose arguments are computed, and where they give up.
        "SQRT(F * F)", "SQRT(F - 10)", "SQRT(-F * F) + 1", "LN(F - F)", "EXP(F * 2000)",
        "MAX(F * 2, I + 0.5) + MIN(F / 3, 2.5)", "SIN(F * 2) * COS(F + 1) + SQRT(F)",
        "ABS(F * 1E308 * 10)", "MAX(F, F / (I - 3))", "SUM(F, F * F, 1E308 * 10)",
        "MIN(F * 1E308 * 10, 1) + 1", "SQRT(SQRT(F) + 1)", "MAX(F, HX * 2)", "SQRT(F + DFLOAT(F))",
        // Results of + - * that are not finite, where a later operation could hide them.
        "F * 1E308 * 10 < F", "F < F * 1E308 * 10", "F / (F * 1E308 * 10)", "(F - 1E308 * 10) = 1",
        "-(F * 1E308 * 10) * 0", "I * F * 1E308 * 10 > 0", "F", "I", "B", "-I", "-F", "I < F",
        "I * I < F", "I + 1 = 4", "I / 2 * F", "2147483647 + I + 0.5"}) {
    for (int32_t data = 0; data < 5; ++data)
      EXPECT_EQ(kxdiff::Observe(formula, false, data), kxdiff::Observe(formula, true, data))
          << formula << " (callback data " << data << ")";
  }
}

// Values a host writes through the pointers of its variables, with the formula's result
// read both ways: the reader's own run and the general rules.
TEST(Differential, ValuesWrittenThroughPointers) {
  const double inf = 1.0 / 0.0, nan = 0.0 / 0.0;
  const struct {
    double A, B, C;
  } rows[] = {{1.5, 2, 3}, {1E308, 10, 0}, {inf, 0, 1}, {nan, 1, 1}, {-inf, inf, 0},
              {2, 0, -0.0}, {1E-310, 1E-10, 0}, {-1, 0.5, nan}};
  for (const char* formula : {"a*b+c", "a < b", "(a+b)*(a-b)/(c+1)", "a/b + b/c + c/a",
                              "max(a,b)+min(b,c)", "sin(a)*cos(b)+sqrt(c)", "n + 1", "n * a > c",
                              "-a", "a = a", "sqrt(a * b) < c", "ln(c) + n"}) {
    for (const auto& row : rows) {
      std::string seen[2];
      for (int general = 0; general < 2; ++general) {
        kx::GeneralRulesOnly = general == 1;
        const int32_t h = KXINITEXPRESSION(0);
        double* p[3];
        const char* names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
          uint8_t type = 0;
          void* address = nullptr;
          KXADDVARIABLE(h, names[i], KX_FLOAT);
          KXGETVARPTR(h, names[i], &type, &address);
          p[i] = static_cast<double*>(address);
        }
        KXADDVARIABLE(h, "n", KX_INTEGER);
        KXSETINTEGERVARIABLE(h, "n", 2147483647);
        KXSETEXPRESSION(h, formula);
        *p[0] = row.A, *p[1] = row.B, *p[2] = row.C;
        for (int run = 0; run < 2; ++run) {
          double x = 0;
          int32_t n = 0;
          int16_t b = 0, pos = 0;
          seen[general] += std::to_string(KXGETFLOATRESULT(h, &x)) + " ";
          KXGETERRORPOS(h, &pos);
          seen[general] += std::to_string(KXGETINTEGERRESULT(h, &n)) + " ";
          seen[general] += std::to_string(KXGETBOOLEANRESULT(h, &b)) + " ";
          char text[80];
          std::snprintf(text, sizeof text, "%a %d %d %d|", x, n, b, pos);
          seen[general] += text;
        }
        KXFREEEXPRESSION(h);
        kx::GeneralRulesOnly = false;
      }
      EXPECT_EQ(seen[0], seen[1]) << formula << " with " << row.A << ", " << row.B << ", "
                                  << row.C;
    }
  }
}

// A variable dropped after the formula was compiled: the reader's own run must give up
// where the general rules report it.
TEST(Differential, VariablesDroppedAfterCompiling) {
  for (const char* formula : {"a*b+c", "c + a*b", "sqrt(b) + a", "a < b", "-b"}) {
    std::string seen[2];
    for (int general = 0; general < 2; ++general) {
      kx::GeneralRulesOnly = general == 1;
      const int32_t h = KXINITEXPRESSION(0);
      for (const char* name : {"a", "b", "c"}) {
        KXADDVARIABLE(h, name, KX_FLOAT);
        KXSETFLOATVARIABLE(h, name, 2.5);
      }
      KXSETEXPRESSION(h, formula);
      double x = 0;
      int16_t b = 0;
      seen[general] += std::to_string(KXGETFLOATRESULT(h, &x)) + " ";
      KXFREEVARIABLE(h, "b");
      seen[general] += std::to_string(KXGETFLOATRESULT(h, &x)) + " ";
      seen[general] += std::to_string(KXGETBOOLEANRESULT(h, &b)) + " ";
      char text[40];
      std::snprintf(text, sizeof text, "%a %d", x, b);
      seen[general] += text;
      KXFREEEXPRESSION(h);
      kx::GeneralRulesOnly = false;
    }
    EXPECT_EQ(seen[0], seen[1]) << formula;
  }
}

}  // namespace

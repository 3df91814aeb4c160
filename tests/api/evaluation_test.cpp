// Evaluating formulas over a handle's own variables, written as a host does through
// KXGETVARPTR: faults in the middle of numeric formulas, values at the edges, results of
// other types than declared, and variables that went away.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "api/api_support.h"

namespace kxtest {
namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// A handle with Float variables A and B and Integer variables I and J, set through the
// addresses a host gets for them.
class TNumbers {
 public:
  TNumbers() {
    for (const char* name : {"A", "B"}) KXADDVARIABLE(Handle.Id, name, KX_FLOAT);
    for (const char* name : {"I", "J"}) KXADDVARIABLE(Handle.Id, name, KX_INTEGER);
    A = static_cast<double*>(Address("A"));
    B = static_cast<double*>(Address("B"));
    I = static_cast<int32_t*>(Address("I"));
    J = static_cast<int32_t*>(Address("J"));
  }
  void* Address(const char* Name) {
    uint8_t type = 0;
    void* address = nullptr;
    EXPECT_EQ(KXGETVARPTR(Handle.Id, Name, &type, &address), Ok);
    return address;
  }
  // Status, and the result record's bytes as a host sees them.
  std::string Evaluate() {
    TExprValue v;
    const int16_t status = KXEVALUATEPRIM(Handle.Id, &v);
    std::string text = std::to_string(status);
    if (status == Ok) {
      text += " " + std::to_string(v.Flags) + "/" + std::to_string(v.Type) + " ";
      char buffer[64];
      if (v.Type == KX_FLOAT) std::snprintf(buffer, sizeof buffer, "%.17g", Read(v.Payload.Float));
      if (v.Type == KX_INTEGER) std::snprintf(buffer, sizeof buffer, "%d", Read(v.Payload.Integer));
      if (v.Type == KX_BOOLEAN) std::snprintf(buffer, sizeof buffer, "b%d", v.Payload.Boolean);
      if (v.Type == KX_FLOAT || v.Type == KX_INTEGER || v.Type == KX_BOOLEAN) text += buffer;
    }
    KXFREEVALUE(&v);
    return text;
  }
  THandle Handle;
  double *A, *B;
  int32_t *I, *J;
};

struct TNumericCase {
  const char* Formula;
  double A, B;
  int32_t I, J;
  const char* Outcome;  // status, and flags/type value on success
};
void PrintTo(const TNumericCase& c, std::ostream* os) {
  *os << '"' << c.Formula << "\" A=" << c.A << " B=" << c.B << " I=" << c.I << " J=" << c.J;
}

class NumericFormulas : public ::testing::TestWithParam<TNumericCase> {};

TEST_P(NumericFormulas, GiveTheValueOrTheFault) {
  const TNumericCase& c = GetParam();
  TNumbers n;
  ASSERT_EQ(KXSETEXPRESSION(n.Handle.Id, c.Formula), Ok);
  *n.A = c.A, *n.B = c.B, *n.I = c.I, *n.J = c.J;
  EXPECT_EQ(n.Evaluate(), c.Outcome);
  EXPECT_EQ(n.Evaluate(), c.Outcome);  // a fault leaves the formula ready to run again
  *n.A = 1, *n.B = 2, *n.I = 3, *n.J = 4;
  EXPECT_EQ(n.Evaluate().substr(0, 2), "1 ");
}

INSTANTIATE_TEST_SUITE_P(Evaluation, NumericFormulas, ::testing::Values(
    TNumericCase{"A * B + I", 2.5, 4, 3, 0, "1 1/3 13"},
    TNumericCase{"A * B + I", 1e308, 10, 3, 0, "22"},            // overflow in the middle
    TNumericCase{"A * B - A * B", 1e200, 1e200, 0, 0, "22"},
    TNumericCase{"A / B + 1", 1, 0, 0, 0, "14"},
    TNumericCase{"A / B + 1", 1, -0.0, 0, 0, "14"},
    TNumericCase{"(A + B) / J", 1, 2, 0, 0, "14"},
    TNumericCase{"I / J", 0, 0, 7, 2, "1 1/3 3.5"},
    TNumericCase{"I DIV J", 0, 0, 7, 0, "14"},
    TNumericCase{"A - B", Inf, Inf, 0, 0, "25"},                 // inf - inf is invalid
    TNumericCase{"A + 1", Inf, 0, 0, 0, "1 1/3 inf"},            // inf itself is no fault
    TNumericCase{"A * 0 + B", 1, 2, 0, 0, "1 1/3 2"},
    TNumericCase{"A * B", 1e-300, 1e-300, 0, 0, "1 1/3 0"},      // underflow never faults
    TNumericCase{"(A < B)", NaN, 1, 0, 0, "25"},
    TNumericCase{"(A = B)", NaN, 1, 0, 0, "1 1/1 b0"},
    TNumericCase{"(A <> B)", NaN, NaN, 0, 0, "1 1/1 b1"},
    TNumericCase{"(A * 2 >= B)", 1.5, 3, 0, 0, "1 1/1 b1"},
    TNumericCase{"I + J", 0, 0, 2147483647, 1, "1 1/0 -2147483648"},  // integers wrap
    TNumericCase{"I - J - 1", 0, 0, -2147483647, 1, "1 1/0 2147483647"},
    TNumericCase{"(-I) + 0", 0, 0, -2147483647 - 1, 0, "1 1/0 -2147483648"},
    TNumericCase{"I * J", 0, 0, 65536, 65536, "1 1/3 4294967296"},  // a Float, not wrapped
    TNumericCase{"1 + A * (2 + A * (3 + A * (4 + A * 5)))", 2, 0, 0, 0, "1 1/3 129"},
    TNumericCase{"-(A * B) + 1", 1, 2, 0, 0, "1 1/3 -1"},
    TNumericCase{"I + A", 0.5, 0, 2, 0, "1 1/3 2.5"},
    TNumericCase{"A", 0.25, 0, 0, 0, "1 1/3 0.25"}));

// The result of a function is used with the type it has, not the one declared for it.
TEST(Evaluation, OperatorsTakeWhatFunctionsReturn) {
  TNumbers n;
  *n.A = 2, *n.B = 5, *n.I = 4;
  struct TCase { const char* Formula; const char* Outcome; };
  for (const TCase& c : {TCase{"IIF(A < B, I, A) * 2 + I", "1 1/3 12"},  // Integer * Integer
                         TCase{"IIF(A > B, I, A) * 2 + I", "1 1/3 8"},
                         TCase{"IIF(A < B, I, A) + I", "1 1/0 8"},       // wraps as Integer
                         TCase{"IIF(A < B, 'x', A) + I", "10"},
                         TCase{"MAX(A, B) / (I - 4)", "14"}}) {
    ASSERT_EQ(KXSETEXPRESSION(n.Handle.Id, c.Formula), Ok) << c.Formula;
    EXPECT_EQ(n.Evaluate(), c.Outcome) << c.Formula;
  }
}

// A freed variable that a compiled formula names fails it, even when a new variable of
// the same name is made; recompiling finds the new one.
TEST(Evaluation, AFreedVariableFailsTheFormulaThatNamesIt) {
  TNumbers n;
  *n.A = 3, *n.B = 4;
  ASSERT_EQ(KXSETEXPRESSION(n.Handle.Id, "A * B"), Ok);
  EXPECT_EQ(n.Evaluate(), "1 1/3 12");
  ASSERT_EQ(KXFREEVARIABLE(n.Handle.Id, "B"), Ok);
  EXPECT_EQ(n.Evaluate(), "12");
  ASSERT_EQ(KXADDVARIABLE(n.Handle.Id, "B", KX_FLOAT), Ok);
  ASSERT_EQ(KXSETFLOATVARIABLE(n.Handle.Id, "B", 5), Ok);
  EXPECT_EQ(n.Evaluate(), "12");
  ASSERT_EQ(KXREPARSEEXPRESSION(n.Handle.Id), Ok);
  EXPECT_EQ(n.Evaluate(), "1 1/3 15");
}

// Formulas keep the own variables they name: dropped one by one or all at once, each read
// or store fails with 12, and the handle's new variables of the same names stay untouched until a recompile.
TEST(Evaluation, FreedVariablesFailReadsAndStoresOfCompiledFormulas) {
  struct TCase { const char* Formula; bool DropAll; };
  const TCase cases[] = {
      {"S + 'tail'", false},
      {"S := S + 'tail'", false},
      {"S := 'new text'", false},
      {"S := 'new text'", true},
      {"UPPER(S) + MID(S, 1, 2)", true},
  };
  for (const TCase& c : cases) {
    THandle h;
    ASSERT_EQ(KXADDVARIABLE(h.Id, "S", KX_STRING), Ok);
    ASSERT_EQ(KXSETSTRINGVARIABLE(h.Id, "S", "text of the variable"), Ok);
    ASSERT_EQ(KXSETEXPRESSION(h.Id, c.Formula), Ok) << c.Formula;
    int16_t status = 0;
    Evaluated(h.Id, &status);
    ASSERT_EQ(status, Ok) << c.Formula;
    ASSERT_EQ(c.DropAll ? KXFREEVARIABLELIST(h.Id) : KXFREEVARIABLE(h.Id, "S"), Ok);
    Evaluated(h.Id, &status);
    EXPECT_EQ(status, MissingVariable) << c.Formula;
    ASSERT_EQ(KXADDVARIABLE(h.Id, "S", KX_STRING), Ok);
    ASSERT_EQ(KXSETSTRINGVARIABLE(h.Id, "S", "another"), Ok);
    Evaluated(h.Id, &status);
    EXPECT_EQ(status, MissingVariable) << c.Formula;
    char text[256] = {};
    ASSERT_EQ(KXGETSTRINGVARIABLE(h.Id, "S", text, 255), Ok);
    EXPECT_STREQ(text, "another") << c.Formula;
  }
}

// Host variables are asked for at every evaluation, in formula order, also inside
// numeric formulas and function arguments.
struct THostVariables {
  static inline std::string Log;
  static int16_t Find(const char* Name, uint8_t* Type, int32_t* Data, int32_t) {
    *Type = Name[0] == 'X' ? KX_FLOAT : KX_INTEGER;
    *Data = Name[0];
    return Ok;
  }
  static int16_t Get(const char* Name, TExprValue* Value, int32_t Data, int32_t) {
    Log += Name;
    if (Data == 'X') {
      Value->Type = KX_FLOAT;
      Value->Payload.Float = 1.5;
    } else {
      Value->Type = KX_INTEGER;
      Value->Payload.Integer = 2;
    }
    return Ok;
  }
};

TEST(Evaluation, HostVariablesAreAskedForInFormulaOrder) {
  THandle h;
  ASSERT_EQ(KXSETVARIABLECALLBACKS(h.Id, &THostVariables::Find, &THostVariables::Get, nullptr, 0),
            Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "X * N + MAX(N, X) - XX"), Ok);
  THostVariables::Log.clear();
  double x = 0;
  ASSERT_EQ(KXGETFLOATRESULT(h.Id, &x), Ok);
  EXPECT_EQ(x, 1.5 * 2 + 2 - 1.5);
  EXPECT_EQ(THostVariables::Log, "XNNXXX");
}

}  // namespace
}  // namespace kxtest

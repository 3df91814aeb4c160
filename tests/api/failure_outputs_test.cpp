// What a failing call leaves behind: nothing written through its out-parameters. A date
// past 31 December 9999 has no text, so every text form of one fails with 25 alike. And
// one rule for null texts and null records everywhere.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "api_support.h"

namespace {

using namespace kxtest;

constexpr double LastDay = 3652059.0;  // 31 December 9999

// Every way a Date value reaches the host as text, each with its out-parameters preset
// to marks: the status, and whether any mark was overwritten.
struct TTextOutcome {
  int16_t Status;
  bool Written;
};
using TTextCall = std::function<TTextOutcome(double Day)>;

const char Mark[] = "mark";

bool Changed(const char* Buffer) { return std::strcmp(Buffer, Mark) != 0; }

TTextOutcome ByEvalExpression(double Day) {
  const std::string formula = "{1/1/2000} + " + std::to_string(Day - 730120.0);
  char buffer[256] = "mark";
  uint8_t type = 77;
  const int16_t status = KXEVALEXPRESSION(formula.c_str(), &type, buffer, 255);
  return {status, type != 77 || Changed(buffer)};
}

// A handle with one Date variable D holding Day.
struct TDateHandle {
  explicit TDateHandle(double Day) {
    KXADDVARIABLE(Handle.Id, "D", KX_DATE);
    KXSETDATEVARIABLE(Handle.Id, "D", Day);
  }
  THandle Handle;
};

TTextOutcome ByEvaluate(double Day) {
  const TDateHandle h(Day);
  KXSETEXPRESSION(h.Handle.Id, "D");
  char buffer[256] = "mark";
  const int16_t status = KXEVALUATE(h.Handle.Id, buffer, 255);
  return {status, Changed(buffer)};
}

TTextOutcome ByVariableText(double Day) {
  const TDateHandle h(Day);
  char buffer[256] = "mark";
  const int16_t status = KXGETVARASSTRING(h.Handle.Id, "D", buffer, 255);
  return {status, Changed(buffer)};
}

TTextOutcome ByPeek(double Day) {
  const TDateHandle h(Day);
  char name[16] = "mark";
  char value[256] = "mark";
  int16_t type = 77;
  const int16_t status = KXPEEKVARVB(h.Handle.Id, 0, name, 15, &type, value, 255);
  return {status, type != 77 || Changed(name) || Changed(value)};
}

TTextOutcome ByConstantText(double Day) {
  KXADDDATECONSTANT("FARDAY", Day);
  char buffer[256] = "mark";
  const int16_t status = KXGETCONSTASSTRING("FARDAY", buffer, 255);
  KXFREECONSTANT("FARDAY");
  return {status, Changed(buffer)};
}

// STR and DATETOSTR make the text inside a formula.
TTextOutcome ByFormulaText(const char* Function, double Day) {
  const TDateHandle h(Day);
  const int16_t compiled = KXSETEXPRESSION(h.Handle.Id, (std::string(Function) + "(D)").c_str());
  if (compiled != Ok) return {compiled, true};
  char buffer[256] = "mark";
  const int16_t status = KXEVALUATE(h.Handle.Id, buffer, 255);
  return {status, Changed(buffer)};
}

struct TNamedCall {
  const char* Name;
  TTextCall Call;
};

const std::vector<TNamedCall> TextCalls = {
    {"KXEVALEXPRESSION", &ByEvalExpression},
    {"KXEVALUATE", &ByEvaluate},
    {"KXGETVARASSTRING", &ByVariableText},
    {"KXPEEKVARVB", &ByPeek},
    {"KXGETCONSTASSTRING", &ByConstantText},
    {"STR", [](double Day) { return ByFormulaText("STR", Day); }},
    {"DATETOSTR", [](double Day) { return ByFormulaText("DATETOSTR", Day); }},
};

TEST(FailureOutputs, ADatePast9999HasNoTextInAnyForm) {
  struct TDay {
    double Day;
    int16_t Status;
  };
  const TDay days[] = {
      {LastDay, Ok},
      {LastDay + 0.75, Ok},
      {LastDay + 1, UndefinedFloat},
      {LastDay + 3000, UndefinedFloat},
      {730120.0 + 1E25, UndefinedFloat},  // {1/1/2000} + 1E25
      {1E300, UndefinedFloat},
  };
  for (const TNamedCall& call : TextCalls) {
    for (const TDay& day : days) {
      const TTextOutcome outcome = call.Call(day.Day);
      EXPECT_EQ(outcome.Status, day.Status) << call.Name << " " << day.Day;
      EXPECT_EQ(outcome.Written, day.Status == Ok) << call.Name << " " << day.Day;
    }
  }
}

// The year is a date's, so the last day with a text shows as such.
TEST(FailureOutputs, TheLastDayWithATextIsTheLastOf9999) {
  THandle h;
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "YEAR({12/31/9999}) * 10000 + MONTH({12/31/9999}) * 100 + "
                                  "DAY({12/31/9999})"),
            Ok);
  EXPECT_EQ(Evaluated(h.Id), "99991231");
  EXPECT_EQ(RunFormula("{12/31/9999}").Float, LastDay);
}

// Null texts give 3, null names 5 and null records 12, wherever the call takes them.
TEST(FailureOutputs, OneRuleForNullTextsNamesAndRecords) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "S", KX_STRING), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "1"), Ok);
  TExprValue record{};
  record.Flags = 1;
  record.Type = KX_INTEGER;
  char buffer[8];
  struct TNullCase {
    const char* Call;
    std::function<int16_t()> Run;
    int16_t Status;
  };
  const std::vector<TNullCase> cases = {
      {"KXSETSTRINGVARIABLE text", [&] { return KXSETSTRINGVARIABLE(h.Id, "S", nullptr); },
       SyntaxError},
      {"KXSETVARFROMSTRING text", [&] { return KXSETVARFROMSTRING(h.Id, "S", nullptr); },
       SyntaxError},
      {"KXADDSTRINGCONSTANT text", [&] { return KXADDSTRINGCONSTANT("NULLTEXT", nullptr); },
       SyntaxError},
      {"KXPARSEADDCONSTANT formula", [&] { return KXPARSEADDCONSTANT("NULLF", nullptr); },
       SyntaxError},
      {"KXADDSTRINGCONSTANT name", [&] { return KXADDSTRINGCONSTANT(nullptr, "x"); },
       UnknownIdentifier},
      {"KXSETVARIABLEPRIM name", [&] { return KXSETVARIABLEPRIM(h.Id, nullptr, &record); },
       UnknownIdentifier},
      {"KXGETVARIABLEPRIM name", [&] { return KXGETVARIABLEPRIM(h.Id, nullptr, &record); },
       UnknownIdentifier},
      {"KXSETVARIABLEPRIM record", [&] { return KXSETVARIABLEPRIM(h.Id, "S", nullptr); },
       MissingVariable},
      {"KXGETVARIABLEPRIM record", [&] { return KXGETVARIABLEPRIM(h.Id, "S", nullptr); },
       MissingVariable},
      {"KXPEEKVARIABLE record", [&] { return KXPEEKVARIABLE(h.Id, 0, buffer, 7, nullptr); },
       MissingVariable},
      {"KXEVALUATEPRIM record", [&] { return KXEVALUATEPRIM(h.Id, nullptr); },
       MissingVariable},
      {"KXADDCONSTANTPRIM record", [&] { return KXADDCONSTANTPRIM("NULLREC", nullptr); },
       MissingVariable},
      {"KXGETCONSTANTPRIM record", [&] { return KXGETCONSTANTPRIM("PI", nullptr); },
       MissingVariable},
  };
  for (const TNullCase& c : cases) EXPECT_EQ(c.Run(), c.Status) << c.Call;
  EXPECT_EQ(KXGETCONSTASSTRING("NULLTEXT", buffer, 7), UnknownIdentifier);  // none was made
}

// An ANY variable stays ANY whatever it holds: every store takes any value, unconverted,
// and formulas read what it holds.
TEST(FailureOutputs, AnAnyVariableNeverChangesItsType) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "A", KX_ANY), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "A := 'str'"), Ok);
  ASSERT_EQ(Evaluated(h.Id), "str");
  uint8_t type = 0;
  void* address = nullptr;
  EXPECT_EQ(KXGETVARPTR(h.Id, "A", &type, &address), Ok);
  EXPECT_EQ(type, KX_ANY);
  EXPECT_EQ(KXSETINTEGERVARIABLE(h.Id, "A", 5), Ok);
  int32_t n = 0;
  EXPECT_EQ(KXGETINTEGERVARIABLE(h.Id, "A", &n), Ok);
  EXPECT_EQ(n, 5);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "UPPER(A)"), Ok);
  EXPECT_EQ(Evaluated(h.Id), "5");
  EXPECT_EQ(KXGETVARPTR(h.Id, "A", &type, &address), Ok);
  EXPECT_EQ(type, KX_ANY);
  TExprValue pointer{};
  pointer.Flags = 0;
  pointer.Type = KX_POINTER;
  EXPECT_EQ(KXSETVARIABLEPRIM(h.Id, "A", &pointer), TypeMismatch);  // no formula reads it
}

}  // namespace

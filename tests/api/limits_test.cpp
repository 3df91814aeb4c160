// The library's limits under stress, through the C interface: each one holds with a clear
// status, and heavy use leaves no memory behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "kxeval.h"

// Live allocations of the process (live_allocations.cpp).
long LiveAllocations();

namespace {

constexpr int16_t Ok = 1, InvalidToken = 8, OutOfRange = 19, DomainError = 20, InvalidType = 33,
                  TypeConversionError = 32, InvalidHandle = 50, FormulaTooComplex = 54;

struct THandle {
  THandle() : Id(KXINITEXPRESSION(0)) {}
  ~THandle() { KXFREEEXPRESSION(Id); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  int32_t Id;
};

struct TEvalResult {
  int16_t Status;
  std::string Text;
};
TEvalResult Evaluate(int32_t Handle) {
  char buffer[300] = {};
  const int16_t status = KXEVALUATE(Handle, buffer, 255);
  return {status, buffer};
}

int16_t ErrorPos(int32_t Handle) {
  int16_t position = 0;
  KXGETERRORPOS(Handle, &position);
  return position;
}

TEST(Limits, HandlesStopAt32768LiveOnes) {
  std::vector<int32_t> handles;
  for (int32_t h = KXINITEXPRESSION(0); h != -1 && handles.size() < 40000; h = KXINITEXPRESSION(0))
    handles.push_back(h);
  ASSERT_EQ(handles.size(), 32768u);
  EXPECT_EQ(handles.back(), 32767);  // the last slot a signed 16-bit handle can name
  EXPECT_EQ(KXINITEXPRESSION(0), -1);
  // A full table refuses the one-shot evaluation's temporary handle cleanly.
  uint8_t type = 99;
  char text[32] = "untouched";
  EXPECT_EQ(KXEVALEXPRESSION("1+1", &type, text, 31), InvalidHandle);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(KXENUMFUNCTIONS(nullptr, 0), Ok);
  // A freed slot is handed out again, and everything else still answers.
  ASSERT_EQ(KXFREEEXPRESSION(12345), Ok);
  EXPECT_EQ(KXINITEXPRESSION(0), 12345);
  EXPECT_EQ(KXSETEXPRESSION(32767, "2+3"), Ok);
  EXPECT_EQ(Evaluate(32767).Text, "5");
  EXPECT_EQ(KXSETEXPRESSION(32768, "1"), InvalidHandle);  // reads as slot -32768
  for (int32_t h : handles) EXPECT_EQ(KXFREEEXPRESSION(h), Ok);
  EXPECT_EQ(KXEVALEXPRESSION("1+1", &type, text, 31), Ok);
}

// Every error position must fit the 16 bits a host reads it in.
TEST(Limits, FormulaTextsStopAt32767Characters) {
  THandle h;
  std::string sum = "1";
  while (sum.size() < 32767) sum += "+1";
  ASSERT_EQ(sum.size(), 32767u);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, sum.c_str()), Ok);
  EXPECT_EQ(Evaluate(h.Id).Text, "16384");

  std::string bad = sum.substr(0, 32766) + "?";  // the last position still reads back
  EXPECT_EQ(KXSETEXPRESSION(h.Id, bad.c_str()), InvalidToken);
  EXPECT_EQ(ErrorPos(h.Id), 32767);

  for (std::size_t length : {std::size_t{32768}, std::size_t{65535}, std::size_t{65536},
                             std::size_t{1} << 20}) {
    std::string text(length, ' ');
    text[0] = '1';
    EXPECT_EQ(KXSETEXPRESSION(h.Id, text.c_str()), FormulaTooComplex) << length;
    EXPECT_EQ(ErrorPos(h.Id), 1) << length;
    EXPECT_EQ(KXGETRETURNTYPE(h.Id), KX_NOVALUE);
  }
  uint8_t type;
  const std::string text(65535, '1');
  EXPECT_EQ(KXEVALEXPRESSION(text.c_str(), &type, nullptr, 0), FormulaTooComplex);
}

struct TNestingCase {
  std::string Formula;
  int16_t Status;
  const char* Text;
};
void PrintTo(const TNestingCase& c, std::ostream* os) { *os << c.Formula.substr(0, 40); }
std::string Nested(const char* Open, int Depth, const char* Inner, const char* Close) {
  std::string text;
  for (int i = 0; i < Depth; ++i) text += Open;
  text += Inner;
  for (int i = 0; i < Depth; ++i) text += Close;
  return text;
}

class Nesting : public ::testing::TestWithParam<TNestingCase> {};
TEST_P(Nesting, HoldsOrIsRefusedCleanly) {
  const TNestingCase& c = GetParam();
  THandle h;
  ASSERT_EQ(KXSETEXPRESSION(h.Id, c.Formula.c_str()), c.Status);
  if (c.Status == Ok) {
    EXPECT_EQ(Evaluate(h.Id).Text, c.Text);
  }
}
// The operator stack holds 15 pending operators or parentheses; calls nest 256 deep.
INSTANTIATE_TEST_SUITE_P(Limits, Nesting, ::testing::Values(
    TNestingCase{Nested("(", 15, "7", ")"), Ok, "7"},
    TNestingCase{Nested("(", 16, "7", ")"), FormulaTooComplex, ""},
    TNestingCase{Nested("(", 17, "7", ")"), FormulaTooComplex, ""},
    TNestingCase{Nested("(", 17, "7", ""), FormulaTooComplex, ""},
    TNestingCase{Nested("-", 15, "1", ""), Ok, "-1"},
    TNestingCase{Nested("-", 16, "1", ""), FormulaTooComplex, ""},
    TNestingCase{Nested("NOT ", 16, "TRUE", ""), FormulaTooComplex, ""},
    TNestingCase{Nested("1^", 15, "2", ""), Ok, "1"},
    TNestingCase{Nested("1^", 16, "2", ""), FormulaTooComplex, ""},
    TNestingCase{Nested("ABS(", 256, "-3", ")"), Ok, "3"},
    TNestingCase{Nested("ABS(", 257, "-3", ")"), FormulaTooComplex, ""},
    TNestingCase{Nested("ABS(", 5000, "-3", ")"), FormulaTooComplex, ""},
    TNestingCase{Nested("ABS((", 100, "-3", "))"), Ok, "3"}));

TEST(Limits, TenThousandVariablesOnOneHandle) {
  THandle h;
  constexpr int Count = 10000;
  for (int i = 0; i < Count; ++i) {
    const std::string name = "V" + std::to_string(i);
    ASSERT_EQ(KXADDVARIABLE(h.Id, name.c_str(), KX_INTEGER), Ok) << name;
    ASSERT_EQ(KXSETINTEGERVARIABLE(h.Id, name.c_str(), i), Ok) << name;
  }
  EXPECT_EQ(KXGETVARIABLECOUNT(h.Id), Count);
  EXPECT_EQ(KXADDVARIABLE(h.Id, "v9999", KX_FLOAT), 30);  // names compare without case
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "V9999 + V0 + V5000 * 2"), Ok);
  EXPECT_EQ(Evaluate(h.Id).Text, "19999");

  char name[16];
  TExprValue v;
  ASSERT_EQ(KXPEEKVARIABLE(h.Id, Count - 1, name, 15, &v), Ok);
  KXFREEVALUE(&v);
  EXPECT_EQ(KXPEEKVARIABLE(h.Id, Count, name, 15, &v), 12);
  ASSERT_EQ(KXFREEVARIABLE(h.Id, "V5000"), Ok);
  EXPECT_EQ(KXGETVARIABLECOUNT(h.Id), Count - 1);
  EXPECT_NE(Evaluate(h.Id).Status, Ok);  // the formula's variable is gone: no stale read
  ASSERT_EQ(KXFREEVARIABLELIST(h.Id), Ok);
  EXPECT_EQ(KXGETVARIABLECOUNT(h.Id), 0);
}

// A text of 255 characters with words, blanks and separators, so that the string
// functions have real work at their longest input.
std::string LongText() {
  const std::string pattern = "Ab cd,EF gh;x  y";
  std::string text;
  while (text.size() < 255) text += pattern;
  return text.substr(0, 255);
}

struct TFunction {
  std::string Name;
  uint8_t ResultType;
  std::string Signature;
  uint8_t MinArgs;
};
// The enumeration's user data is 32 bits, too narrow for an address: the callback fills
// this list instead.
std::vector<TFunction> Enumerated;
void Collect(const char* Name, uint8_t ResultType, const char* Signature, uint8_t MinArgs,
             int32_t) {
  Enumerated.push_back({Name, ResultType, Signature, MinArgs});
}

// Every function that takes or makes text, called with the longest strings, at every
// argument count from its minimum to its maximum: a clean status, and text within 255.
TEST(Limits, LongestStringsThroughEveryStringFunction) {
  Enumerated.clear();
  ASSERT_EQ(KXENUMFUNCTIONS(Collect, 0), Ok);
  const std::vector<TFunction> functions = std::move(Enumerated);
  THandle h;
  const std::string text = LongText();
  ASSERT_EQ(KXADDVARIABLE(h.Id, "T", KX_STRING), Ok);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "U", KX_STRING), Ok);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "D", KX_DATE), Ok);
  ASSERT_EQ(KXSETSTRINGVARIABLE(h.Id, "T", text.c_str()), Ok);
  ASSERT_EQ(KXSETSTRINGVARIABLE(h.Id, "U", std::string(255, '\xFF').c_str()), Ok);
  ASSERT_EQ(KXSETDATEVARIABLE(h.Id, "D", 728652.75), Ok);
  int called = 0;
  for (const TFunction& f : functions) {
    if (f.ResultType != KX_STRING && f.Signature.find_first_of("SAC") == std::string::npos)
      continue;
    for (std::size_t count = f.MinArgs; count <= f.Signature.size(); ++count) {
      for (const char* number : {"255", "128", "-1"}) {
        std::string call = f.Name + "(";
        for (std::size_t i = 0; i < count; ++i) {
          if (i > 0) call += ", ";
          switch (f.Signature[i]) {
            case 'S': case 'A': case 'C': call += i % 2 == 0 ? "T" : "U"; break;
            case 'D': call += "D"; break;
            case 'B': call += "TRUE"; break;
            default: call += number;
          }
        }
        call += ")";
        ASSERT_EQ(KXSETEXPRESSION(h.Id, call.c_str()), Ok) << call;
        TExprValue v;
        const int16_t status = KXEVALUATEPRIM(h.Id, &v);
        // Text that is no number or date, and a selector out of range, are refused.
        if (status != Ok) {
          EXPECT_TRUE(status == TypeConversionError || status == 17 || status == 19) << call;
          KXFREEVALUE(&v);
          continue;
        }
        ++called;
        const unsigned char* string = v.Payload.String;  // no reference into the packed record
        if (v.Type == KX_STRING) {
          EXPECT_NE(string, nullptr) << call;
        }
        KXFREEVALUE(&v);
        EXPECT_EQ(Evaluate(h.Id).Status, Ok) << call;
      }
    }
  }
  EXPECT_GT(called, 100);
}

struct TLengthCase {
  const char* Formula;
  const char* Length;
};
void PrintTo(const TLengthCase& c, std::ostream* os) { *os << c.Formula; }
class GrowingText : public ::testing::TestWithParam<TLengthCase> {};
TEST_P(GrowingText, IsCutAt255) {
  const TLengthCase& c = GetParam();
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "T", KX_STRING), Ok);
  ASSERT_EQ(KXSETSTRINGVARIABLE(h.Id, "T", std::string(300, 'x').c_str()), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, c.Formula), Ok);
  EXPECT_EQ(Evaluate(h.Id).Text, c.Length);
}
INSTANTIATE_TEST_SUITE_P(Limits, GrowingText, ::testing::Values(
    TLengthCase{"LENGTH(T)", "255"},  // the store already cut the 300 characters
    TLengthCase{"LENGTH(T + T)", "255"},
    TLengthCase{"LENGTH(T + 'y') + FIND('y', T + 'y')", "255"},
    TLengthCase{"LENGTH(INSERT(T, T, 128))", "255"},
    TLengthCase{"LENGTH(INSERT('yy', T, 1)) + FIND('yy', INSERT('yy', T, 1))", "256"},
    TLengthCase{"LENGTH(REPLACE(T, 'x', 'yy'))", "255"},
    TLengthCase{"LENGTH(REPLACE(T, 'x', T))", "255"},
    TLengthCase{"LENGTH(REPLICATE(T, 32767))", "255"},
    TLengthCase{"LENGTH(PADCENTER(T, 255, '*'))", "255"},
    TLengthCase{"LENGTH(STR(T + T))", "255"},
    TLengthCase{"LENGTH(MAXSTR(T, T + 'z', 'y' + T))", "255"}));

struct TRateCase {
  const char* Formula;
  int16_t Status;
};
void PrintTo(const TRateCase& c, std::ostream* os) { *os << c.Formula; }
class RateSearch : public ::testing::TestWithParam<TRateCase> {};
// Iterations that never settle end with a status instead of running on.
TEST_P(RateSearch, EndsWithItsStatus) {
  uint8_t type;
  char text[64];
  EXPECT_EQ(KXEVALEXPRESSION(GetParam().Formula, &type, text, 63), GetParam().Status);
}
INSTANTIATE_TEST_SUITE_P(Limits, RateSearch, ::testing::Values(
    TRateCase{"IRR(0.1, 100, 100, 100)", DomainError},  // no sign change: no rate
    TRateCase{"IRR(0, -1, -1)", DomainError},
    TRateCase{"IRR(100, -100, 230, -132)", DomainError},
    TRateCase{"IRR(0.1, -1E300, 1E300, -1E300, 1E300, -1E300, 1E300, -1E300, 1E300)", Ok},
    TRateCase{"IRR(-0.5, -100, 230, -132)", Ok},  // two rates, the search finds one
    TRateCase{"IRR(-1, -100, 110)", Ok},
    TRateCase{"IRATE(10, 100, 100, 100)", DomainError},
    TRateCase{"IRATE(1, 0, 0, 1)", DomainError},
    TRateCase{"IRATE(0.001, -1, 1)", DomainError},
    TRateCase{"IRATE(-3, 5, 1)", DomainError},
    TRateCase{"IRATE(2147483647, -1, 1)", Ok}));

// What Runs calls of Cycle (true for a call that went as it should) left allocated.
struct TGrowth {
  long Allocations = 0;
  int FailedAt = -1;     // the first call that did not go as it should
  bool Counted = true;   // false under a tool that brings its own allocator: the count
                         // then stands still, and the tool judges leaks itself
};
template <class TCycle>
TGrowth AllocationGrowth(int Runs, const TCycle& Cycle) {
  TGrowth growth;
  const long before = LiveAllocations();
  for (int i = 0; i < Runs && growth.FailedAt < 0; ++i)
    if (!Cycle(i)) growth.FailedAt = i;
  const long after = LiveAllocations();
  void* volatile probe = ::operator new(16);
  growth.Counted = LiveAllocations() != after;
  ::operator delete(probe);
  growth.Allocations = after - before;
  return growth;
}

// Compiling once and evaluating a million times with strings: the live allocations
// afterwards are those before, give or take the odd lazily made object.
TEST(Limits, AMillionStringEvaluationsLeaveMemoryFlat) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "S", KX_STRING), Ok);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "N", KX_INTEGER), Ok);
  ASSERT_EQ(KXSETSTRINGVARIABLE(h.Id, "S", "Abc def"), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "S := UPPER(MID(S + STR(N), 1, 40)) + IIF(N > 0, 'x', S)"), Ok);
  const auto cycle = [&](int32_t I) {
    char text[256];
    KXSETINTEGERVARIABLE(h.Id, "N", I % 3);
    if (I % 50 == 0) KXSETSTRINGVARIABLE(h.Id, "S", "Abc def");
    if (I % 2 == 0) return KXEVALUATE(h.Id, text, 255);
    TExprValue v;
    const int16_t status = KXEVALUATEPRIM(h.Id, &v);
    KXFREEVALUE(&v);
    return status;
  };
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(cycle(i), Ok);
  const TGrowth growth = AllocationGrowth(1000000, [&](int32_t I) { return cycle(I) == Ok; });
  ASSERT_EQ(growth.FailedAt, -1);
  if (!growth.Counted) GTEST_SKIP() << "allocations are not counted here";
  EXPECT_LE(growth.Allocations, 16);
  EXPECT_GE(growth.Allocations, -16);
}

// Registering and unregistering host functions again and again, while handles live (one
// compiled, one never), keeps memory flat: a removed descriptor waits only for
// compilations that were running when it went.
void Constant(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  Result->Type = KX_FLOAT;
  Result->Payload.Float = 1;
}

TEST(Limits, RegisteringAndUnregisteringLeavesMemoryFlat) {
  THandle idle;
  THandle used;
  const auto cycle = [&] {
    const int16_t id = KXREGISTERFUNCTION("CHURN", KX_FLOAT, "", 0, &Constant);
    if (id < 9000) return false;
    const bool compiled = KXSETEXPRESSION(used.Id, "CHURN() + 1") == Ok;
    return KXUNREGISTERFUNCTION(id) == Ok && compiled;
  };
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(cycle());
  // Host ids run out after about 23,000.
  const TGrowth growth = AllocationGrowth(5000, [&](int) { return cycle(); });
  ASSERT_EQ(growth.FailedAt, -1);
  if (!growth.Counted) GTEST_SKIP() << "allocations are not counted here";
  EXPECT_LE(growth.Allocations, 16);
}

// Host functions that fail while strings are live: each leaves a new library string as
// its result and then refuses, lies about its type or throws.
void StringThenRefuse(uint8_t, TExprValue*, TExprValue* Result, int16_t* Status, int32_t) {
  Result->Type = KX_STRING;
  Result->Payload.String = KXCREATESTRING("a result the library must release");
  *Status = 19;
}
void StringNotInteger(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  Result->Type = KX_STRING;
  Result->Payload.String = KXCREATESTRING("declared Integer, given a string");
}
void StringThenThrow(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  Result->Type = KX_STRING;
  Result->Payload.String = KXCREATESTRING("set before the throw");
  throw std::bad_alloc();
}

// A call that fails part way, with text in its arguments, in its result or on the stack,
// releases all of it: a formula failing so again and again leaves memory flat.
TEST(Limits, CallsFailingWithStringsLiveLeaveMemoryFlat) {
  struct TRegistration {
    int16_t Id;
    TRegistration(const char* Name, uint8_t Type, const char* Signature, KXFunctionProc Proc)
        : Id(KXREGISTERFUNCTION(Name, Type, Signature, 0, Proc)) {}
    ~TRegistration() { KXUNREGISTERFUNCTION(Id); }
  };
  const TRegistration refuse("STRREFUSE", KX_STRING, "ss", &StringThenRefuse);
  const TRegistration liar("STRLIAR", KX_INTEGER, "ss", &StringNotInteger);
  const TRegistration thrower("STRTHROW", KX_STRING, "ss", &StringThenThrow);
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "S", KX_STRING), Ok);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "X", KX_ANY), Ok);
  ASSERT_EQ(KXSETSTRINGVARIABLE(h.Id, "S", "some text of the variable"), Ok);
  ASSERT_EQ(KXSETSTRINGVARIABLE(h.Id, "X", "no number"), Ok);
  struct TCase { const char* Formula; int16_t Status; };
  const TCase cases[] = {
      // The second argument's conversion fails once the first holds a new string.
      {"MID(UPPER(S), X, 2)", TypeConversionError},
      {"UPPER(S) + MID(UPPER(S) + 'x', 1, X)", TypeConversionError},
      {"STRREFUSE(UPPER(S), S + 'tail')", OutOfRange},
      {"STRLIAR(UPPER(S), S) + 1", InvalidType},
      {"STRTHROW(UPPER(S), S + 'tail')", FormulaTooComplex},
      {"S := UPPER(S) + STRREFUSE(S, S)", OutOfRange},
  };
  for (const TCase& c : cases) {
    ASSERT_EQ(KXSETEXPRESSION(h.Id, c.Formula), Ok) << c.Formula;
    const auto cycle = [&] {
      char text[256];
      return KXEVALUATE(h.Id, text, 255);
    };
    for (int i = 0; i < 10; ++i) ASSERT_EQ(cycle(), c.Status) << c.Formula;
    const TGrowth growth = AllocationGrowth(1000, [&](int) { return cycle() == c.Status; });
    ASSERT_EQ(growth.FailedAt, -1) << c.Formula;
    if (!growth.Counted) GTEST_SKIP() << "allocations are not counted here";
    EXPECT_LE(growth.Allocations, 16) << c.Formula;
  }
}

// A host's String variable, and a set callback of a C++ host that throws once the value
// reached it: the text a store converted the value into is released all the same.
int16_t FindText(const char*, uint8_t* Type, int32_t*, int32_t) {
  *Type = KX_STRING;
  return Ok;
}
int16_t ThrowOnSet(const char*, const TExprValue*, int32_t, int32_t) {
  throw std::bad_alloc();
}

TEST(Limits, StoresIntoAThrowingHostLeaveMemoryFlat) {
  THandle h;
  ASSERT_EQ(KXSETVARIABLECALLBACKS(h.Id, FindText, nullptr, ThrowOnSet, 0), Ok);
  TExprValue letter = {};
  letter.Type = KX_CHAR;
  letter.Payload.Char = 'k';
  const auto cycle = [&] { return KXSETVARIABLEPRIM(h.Id, "HOSTTEXT", &letter); };
  for (int i = 0; i < 10; ++i) ASSERT_EQ(cycle(), FormulaTooComplex);
  const TGrowth growth = AllocationGrowth(1000, [&](int) { return cycle() == FormulaTooComplex; });
  ASSERT_EQ(growth.FailedAt, -1);
  if (!growth.Counted) GTEST_SKIP() << "allocations are not counted here";
  EXPECT_LE(growth.Allocations, 16);
}

}  // namespace

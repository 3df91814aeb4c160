// A handle's variables through the C interface: the handle's own variables, the host's
// through find/get/set callbacks written as a C host writes them, and the direct calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;

std::string VariableText(int32_t Handle, const char* Name) {
  char buffer[256] = "untouched";
  const int16_t status = KXGETVARASSTRING(Handle, Name, buffer, 255);
  return status == Ok ? buffer : "status " + std::to_string(status);
}

std::vector<std::string> PeekOrder(int32_t Handle) {
  std::vector<std::string> names;
  char name[64];
  for (int16_t i = 0; i < KXGETVARIABLECOUNT(Handle); ++i) {
    TExprValue value;
    if (KXPEEKVARIABLE(Handle, i, name, 63, &value) != Ok) break;
    KXFREEVALUE(&value);
    names.push_back(name);
  }
  return names;
}

// ---- A C host's own variable table, reached through the three callbacks. ----------------

struct THostVariable {
  const char* Name;
  uint8_t Type;
  TExprValue Value;
};
THostVariable HostTable[4];
int HostVariableCount = 0;
std::vector<std::string> SeenNames;  // every name a callback received, in order
std::vector<int32_t> SeenCookies;
TExprValue LastSet;
int16_t GetAnswer = Ok;  // what the get callback returns

void ResetHost() {
  HostVariableCount = 0;
  SeenNames.clear();
  SeenCookies.clear();
  std::memset(&LastSet, 0, sizeof LastSet);
  LastSet.Type = KX_NOVALUE;
  GetAnswer = Ok;
}

void AddHostVariable(const char* Name, uint8_t Type, double Number) {
  THostVariable& v = HostTable[HostVariableCount++];
  v.Name = Name;
  v.Type = Type;
  std::memset(&v.Value, 0, sizeof v.Value);
  v.Value.Type = Type;
  if (Type == KX_INTEGER) v.Value.Payload.Integer = static_cast<int32_t>(Number);
  if (Type == KX_FLOAT || Type == KX_DATE) v.Value.Payload.Float = Number;
}

// Cookies are the table index plus 100, so a cookie of 0 is never a host variable.
int16_t HostFind(const char* Name, uint8_t* VarType, int32_t* Data, int32_t CallbackData) {
  EXPECT_EQ(CallbackData, 77);
  SeenNames.push_back(Name);
  for (int i = 0; i < HostVariableCount; ++i) {
    if (strncasecmp(Name, HostTable[i].Name, 32) == 0) {
      *VarType = HostTable[i].Type;
      *Data = 100 + i;
      return Ok;
    }
  }
  return UnknownIdentifier;
}

int16_t HostGet(const char* Name, TExprValue* Value, int32_t Data, int32_t) {
  SeenNames.push_back(Name);
  SeenCookies.push_back(Data);
  if (GetAnswer != Ok) return GetAnswer;
  if (Data < 100 || Data >= 100 + HostVariableCount) return MissingVariable;
  *Value = HostTable[Data - 100].Value;  // plain numbers: nothing to own
  return Ok;
}

int16_t HostSet(const char* Name, const TExprValue* Value, int32_t Data, int32_t) {
  SeenNames.push_back(Name);
  SeenCookies.push_back(Data);
  LastSet = *Value;  // numbers only in these tests; a string would be copied
  if (Data >= 100 && Data < 100 + HostVariableCount) HostTable[Data - 100].Value = *Value;
  return Ok;
}

class HostVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHost();
    ASSERT_EQ(KXSETVARIABLECALLBACKS(h.Id, HostFind, HostGet, HostSet, 77), Ok);
  }
  THandle h;
};

// ---- Own variables ------------------------------------------------------------------------

TEST(OwnVariables, AreBoundAtCompileTimeAndReadAtEachEvaluation) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "Price", KX_FLOAT), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "price*2"), Ok);
  EXPECT_EQ(Evaluated(h.Id), "0");
  ASSERT_EQ(KXSETFLOATVARIABLE(h.Id, "PRICE", 1.5), Ok);
  EXPECT_EQ(Evaluated(h.Id), "3");
  ASSERT_EQ(KXSETFLOATVARIABLE(h.Id, "Price", 2.0), Ok);
  EXPECT_EQ(Evaluated(h.Id), "4");
  // Functions and constants are resolved first: a variable named like one stays hidden.
  ASSERT_EQ(KXADDVARIABLE(h.Id, "Rate", KX_FLOAT), Ok);
  EXPECT_EQ(KXSETEXPRESSION(h.Id, "rate*2"), ParenthesisExpected);  // RATE is a function
}

TEST(OwnVariables, ADivisorOfZeroFailsUntilItChanges) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "D", KX_INTEGER), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "10 / D"), Ok);
  int16_t status = 0;
  EXPECT_EQ(Evaluated(h.Id, &status), "untouched");
  EXPECT_EQ(status, DivisionByZero);
  ASSERT_EQ(KXSETINTEGERVARIABLE(h.Id, "D", 2), Ok);
  EXPECT_EQ(Evaluated(h.Id, &status), "5");
  EXPECT_EQ(status, Ok);
}

TEST(OwnVariables, LookupsMoveANameOneStepForward) {
  THandle h;
  for (const char* name : {"A", "B", "C"}) ASSERT_EQ(KXADDVARIABLE(h.Id, name, KX_INTEGER), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "c + 1"), Ok);
  EXPECT_EQ(PeekOrder(h.Id), (std::vector<std::string>{"A", "C", "B"}));
  ASSERT_EQ(KXSETINTEGERVARIABLE(h.Id, "c", 1), Ok);  // by name again: to the front
  EXPECT_EQ(PeekOrder(h.Id), (std::vector<std::string>{"C", "A", "B"}));
}

TEST(OwnVariables, NamesCompareWithoutCaseAndAreDeclaredOnce) {
  THandle h;
  EXPECT_EQ(KXGETVARIABLECOUNT(h.Id), 0);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "Qty", KX_INTEGER), Ok);
  EXPECT_EQ(KXADDVARIABLE(h.Id, "QTY", KX_FLOAT), DuplicateIdentifier);
  ASSERT_EQ(KXSETINTEGERVARIABLE(h.Id, "QTY", 7), Ok);
  int32_t n = 0;
  EXPECT_EQ(KXGETINTEGERVARIABLE(h.Id, "qty", &n), Ok);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(KXGETVARIABLECOUNT(h.Id), 1);
}

// Stores across types: the value is fitted to the variable's fixed type where operator =
// relates the two, text is parsed as that type, and a failed store changes nothing.
struct TStoreCase {
  const char* Label;
  uint8_t VarType;
  std::function<int16_t(int32_t)> Store;  // stores into variable "V"
  int16_t Status;
  const char* Text;  // the variable afterwards; it starts as "7" where that parses
};
void PrintTo(const TStoreCase& c, std::ostream* os) { *os << c.Label; }
class Stores : public ::testing::TestWithParam<TStoreCase> {};
TEST_P(Stores, FitTheValueToTheVariableOrChangeNothing) {
  const TStoreCase& c = GetParam();
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "V", c.VarType), Ok);
  KXSETVARFROMSTRING(h.Id, "V", "7");
  EXPECT_EQ(c.Store(h.Id), c.Status);
  EXPECT_EQ(VariableText(h.Id, "V"), c.Text);
  uint8_t type = 99;
  void* address = nullptr;
  ASSERT_EQ(KXGETVARPTR(h.Id, "V", &type, &address), Ok);
  EXPECT_EQ(type, c.VarType);  // a variable's type never changes
}
INSTANTIATE_TEST_SUITE_P(
    AcrossTypes, Stores,
    ::testing::Values(
        TStoreCase{"IntegerIntoFloat", KX_FLOAT,
                   [](int32_t h) { return KXSETINTEGERVARIABLE(h, "V", 2); }, Ok, "2"},
        TStoreCase{"FloatIntoInteger", KX_INTEGER,
                   [](int32_t h) { return KXSETFLOATVARIABLE(h, "V", 2.7); }, Ok, "2"},
        // A number beyond 32 bits fails as the conversion it is, as text beyond them does.
        TStoreCase{"FloatTooLargeForInteger", KX_INTEGER,
                   [](int32_t h) { return KXSETFLOATVARIABLE(h, "V", 1e10); }, ConversionError,
                   "7"},
        TStoreCase{"TextTooLargeForInteger", KX_INTEGER,
                   [](int32_t h) { return KXSETVARFROMSTRING(h, "V", "1e10"); },
                   ConversionError, "7"},
        TStoreCase{"StringIntoInteger", KX_INTEGER,
                   [](int32_t h) { return KXSETSTRINGVARIABLE(h, "V", "5"); }, TypeMismatch,
                   "7"},
        TStoreCase{"StringIntoDate", KX_DATE,
                   [](int32_t h) { return KXSETSTRINGVARIABLE(h, "V", "1/2/95"); },
                   TypeMismatch, "00:00:00"},  // "7" is no date: day 0 stays
        TStoreCase{"TrueFromAnyNonZero", KX_BOOLEAN,
                   [](int32_t h) { return KXSETBOOLEANVARIABLE(h, "V", 256); }, Ok, "TRUE"},
        TStoreCase{"DateIntoDate", KX_DATE,
                   [](int32_t h) { return KXSETDATEVARIABLE(h, "V", 728652.75); }, Ok,
                   "12/25/95 18:00:00"},
        TStoreCase{"TextParsedAsInteger", KX_INTEGER,
                   [](int32_t h) { return KXSETVARFROMSTRING(h, "V", "12"); }, Ok, "12"},
        TStoreCase{"TextThatIsNoInteger", KX_INTEGER,
                   [](int32_t h) { return KXSETVARFROMSTRING(h, "V", "x"); }, ConversionError,
                   "7"},
        TStoreCase{"TextParsedAsFloat", KX_FLOAT,
                   [](int32_t h) { return KXSETVARFROMSTRING(h, "V", "2.25"); }, Ok, "2.25"},
        TStoreCase{"StringIntoString", KX_STRING,
                   [](int32_t h) { return KXSETSTRINGVARIABLE(h, "V", "abc"); }, Ok, "abc"},
        TStoreCase{"IntegerIntoString", KX_STRING,
                   [](int32_t h) { return KXSETINTEGERVARIABLE(h, "V", 3); }, TypeMismatch,
                   "7"},
        TStoreCase{"UnknownName", KX_INTEGER,
                   [](int32_t h) { return KXSETINTEGERVARIABLE(h, "W", 3); }, MissingVariable,
                   "7"}));

// The typed getters want the exact type and write nothing otherwise.
TEST(OwnVariables, TypedGettersWantTheExactType) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "I", KX_INTEGER), Ok);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "S", KX_STRING), Ok);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "B", KX_BOOLEAN), Ok);
  ASSERT_EQ(KXSETINTEGERVARIABLE(h.Id, "I", 42), Ok);
  ASSERT_EQ(KXSETBOOLEANVARIABLE(h.Id, "B", 1), Ok);
  double x = -1;
  int16_t b = -1;
  char text[8] = "none";
  EXPECT_EQ(KXGETFLOATVARIABLE(h.Id, "I", &x), TypeMismatch);
  EXPECT_EQ(KXGETDATEVARIABLE(h.Id, "I", &x), TypeMismatch);
  EXPECT_EQ(KXGETBOOLEANVARIABLE(h.Id, "I", &b), TypeMismatch);
  EXPECT_EQ(KXGETSTRINGVARIABLE(h.Id, "I", text, 7), TypeMismatch);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(b, -1);
  EXPECT_STREQ(text, "none");
  EXPECT_EQ(KXGETBOOLEANVARIABLE(h.Id, "B", &b), Ok);
  EXPECT_EQ(b, 1);
  // A fresh String variable reads as the empty string.
  EXPECT_EQ(KXGETSTRINGVARIABLE(h.Id, "S", text, 7), Ok);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(KXGETSTRINGVARIABLE(h.Id, "S", nullptr, 7), Ok);
  EXPECT_EQ(KXGETINTEGERVARIABLE(h.Id, "Nope", nullptr), MissingVariable);
}

TEST(OwnVariables, ParseAddTakesTheFormulasValueAndType) {
  THandle h;
  ASSERT_EQ(KXPARSEADDVARIABLE(h.Id, "S", "'ab'+'cd'"), Ok);
  char text[16];
  ASSERT_EQ(KXGETSTRINGVARIABLE(h.Id, "S", text, 15), Ok);
  EXPECT_STREQ(text, "abcd");
  // The formula runs on a handle of its own: this handle's variables are unknown there.
  EXPECT_EQ(KXPARSEADDVARIABLE(h.Id, "T", "S + 'x'"), UnknownIdentifier);
  EXPECT_EQ(KXPARSEADDVARIABLE(h.Id, "T", "1 / 0"), DivisionByZero);
  EXPECT_EQ(KXPARSEADDVARIABLE(h.Id, "s", "1"), DuplicateIdentifier);
  EXPECT_EQ(KXGETVARIABLECOUNT(h.Id), 1);
  ASSERT_EQ(KXPARSEADDVARIABLE(h.Id, "N", "6 * 7"), Ok);
  EXPECT_EQ(VariableText(h.Id, "N"), "42");
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "S + 'e'"), Ok);
  EXPECT_EQ(Evaluated(h.Id), "abcde");
}

TEST(OwnVariables, PeekWalksTheListByPosition) {
  THandle h;
  char name[8] = "none";
  TExprValue value;
  EXPECT_EQ(KXPEEKVARIABLE(h.Id, 0, name, 7, &value), MissingVariable);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "Count", KX_INTEGER), Ok);
  ASSERT_EQ(KXSETINTEGERVARIABLE(h.Id, "Count", 42), Ok);
  int16_t type = -1;
  char text[8] = "none";
  EXPECT_EQ(KXPEEKVARVB(h.Id, 0, name, 7, &type, text, 7), Ok);
  EXPECT_STREQ(name, "Count");
  EXPECT_EQ(type, KX_INTEGER);
  EXPECT_STREQ(text, "42");
  EXPECT_EQ(KXPEEKVARVB(h.Id, 0, name, 3, &type, nullptr, 0), Ok);
  EXPECT_STREQ(name, "Cou");
  EXPECT_EQ(KXPEEKVARIABLE(h.Id, 0, name, 7, &value), Ok);
  EXPECT_EQ(value.Type, KX_INTEGER);
  EXPECT_EQ(Read(value.Payload.Integer), 42);
  for (const int16_t index : {int16_t{1}, int16_t{-1}})
    EXPECT_EQ(KXPEEKVARIABLE(h.Id, index, name, 7, &value), MissingVariable);
  EXPECT_EQ(KXPEEKVARIABLE(h.Id, 0, nullptr, 7, &value), MissingVariable);
  EXPECT_EQ(KXPEEKVARVB(h.Id, 1, name, 7, &type, text, 7), MissingVariable);
}

TEST(OwnVariables, AddressesReachTheStorageThatFormulasRead) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "N", KX_INTEGER), Ok);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "X", KX_FLOAT), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "N + X"), Ok);
  uint8_t type = 99;
  void* n = nullptr;
  void* x = nullptr;
  ASSERT_EQ(KXGETVARPTR(h.Id, "N", &type, &n), Ok);
  EXPECT_EQ(type, KX_INTEGER);
  ASSERT_EQ(KXGETVARPTR(h.Id, "x", &type, &x), Ok);
  EXPECT_EQ(type, KX_FLOAT);
  *static_cast<int32_t*>(n) = 5;  // plain aligned stores, as a host writes them
  *static_cast<double*>(x) = 0.5;
  int32_t read = 0;
  EXPECT_EQ(KXGETINTEGERVARIABLE(h.Id, "N", &read), Ok);
  EXPECT_EQ(read, 5);
  EXPECT_EQ(Evaluated(h.Id), "5.5");

  void* untouched = &read;
  EXPECT_EQ(KXGETVARPTR(h.Id, "Missing", &type, &untouched), MissingVariable);
  EXPECT_EQ(type, KX_NOVALUE);
  EXPECT_EQ(untouched, &read);
}

TEST(OwnVariables, FormulasStoreThroughAssignment) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "A", KX_FLOAT), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "A := 5"), Ok);
  EXPECT_EQ(KXEVALUATE(h.Id, nullptr, 0), Ok);  // no buffer: still evaluated
  double a = 0;
  ASSERT_EQ(KXGETFLOATVARIABLE(h.Id, "A", &a), Ok);
  EXPECT_EQ(a, 5.0);  // the Integer 5 converted to the variable's type
  ASSERT_EQ(KXADDVARIABLE(h.Id, "S", KX_STRING), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "S := 1"), TypeMismatch);
}

// The value an assignment leaves is converted to the parameter it stands for, after the
// variable received it in its own type.
TEST(OwnVariables, AssignmentsInArgumentsAreConvertedLikeArguments) {
  struct TCase {
    const char* Formula;
    const char* Result;
    const char* Stored;  // Y afterwards
  };
  for (const TCase& c : {TCase{"MAX(Y := 4)", "4", "4"}, TCase{"MAX(Y := 5, 2)", "5", "5"},
                         TCase{"SQRT(Y := 16)", "4", "16"},
                         TCase{"SQRT(Y := 8 + 8)", "4", "16"},
                         TCase{"MAX(Y := 2.6, 1)", "2", "2"},
                         TCase{"STR(Y := 7)", "7", "7"},
                         TCase{"SQRT(A := 9)", "3", "9"}}) {
    SCOPED_TRACE(c.Formula);
    THandle h;
    ASSERT_EQ(KXADDVARIABLE(h.Id, "Y", KX_INTEGER), Ok);
    ASSERT_EQ(KXADDVARIABLE(h.Id, "A", KX_ANY), Ok);
    ASSERT_EQ(KXSETEXPRESSION(h.Id, c.Formula), Ok);
    EXPECT_EQ(Evaluated(h.Id), c.Result);
    if (c.Formula[5] != 'A') {
      int32_t y = 0;
      ASSERT_EQ(KXGETINTEGERVARIABLE(h.Id, "Y", &y), Ok);
      EXPECT_EQ(std::to_string(y), c.Stored);
    }
  }
}

// A name longer than the 32 characters that formulas and the name-based lookups compare.
TEST(OwnVariables, FortyCharacterNames) {
  const std::string name(40, 'N');
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, name.c_str(), KX_INTEGER), Ok);
  EXPECT_EQ(KXSETINTEGERVARIABLE(h.Id, name.c_str(), 3), Ok);
  EXPECT_EQ(KXSETEXPRESSION(h.Id, name.c_str()), UnknownIdentifier);
  int32_t n = 0;
  EXPECT_EQ(KXGETINTEGERVARIABLE(h.Id, name.c_str(), &n), MissingVariable);
  EXPECT_EQ(KXADDVARIABLE(h.Id, name.c_str(), KX_INTEGER), Ok);
  EXPECT_EQ(KXFREEVARIABLE(h.Id, name.c_str()), Ok);
  EXPECT_EQ(KXGETVARIABLECOUNT(h.Id), 1);
}

TEST(OwnVariables, TypesFormulasCannotReadAreRefusedWhenCompiled) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "P", KX_POINTER), Ok);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "Q", 200), Ok);
  EXPECT_EQ(KXSETEXPRESSION(h.Id, "P"), InvalidType);
  EXPECT_EQ(KXSETEXPRESSION(h.Id, "Q"), InvalidType);  // the lookup moved Q to the front
  int16_t type = -1;
  char name[8], text[8] = "x";
  EXPECT_EQ(KXPEEKVARVB(h.Id, 0, name, 7, &type, text, 7), Ok);
  EXPECT_EQ(type, 200);
  EXPECT_STREQ(text, "");
}

// Freed variables that a compiled formula names: the formula fails with 12 rather than
// reading freed storage, until it is compiled again.
TEST(OwnVariables, FreeingAVariableAFormulaNamesFailsItWithMissingVariable) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "A", KX_INTEGER), Ok);
  ASSERT_EQ(KXSETINTEGERVARIABLE(h.Id, "A", 1), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "A + 1"), Ok);
  EXPECT_EQ(Evaluated(h.Id), "2");
  EXPECT_EQ(KXFREEVARIABLE(h.Id, "a"), Ok);
  EXPECT_EQ(KXFREEVARIABLE(h.Id, "a"), UnknownIdentifier);
  int16_t status = 0;
  Evaluated(h.Id, &status);
  EXPECT_EQ(status, MissingVariable);
  // A new variable of that name is not the one the formula was compiled against.
  ASSERT_EQ(KXPARSEADDVARIABLE(h.Id, "A", "2.5"), Ok);
  Evaluated(h.Id, &status);
  EXPECT_EQ(status, MissingVariable);
  EXPECT_EQ(KXREPARSEEXPRESSION(h.Id), Ok);
  EXPECT_EQ(Evaluated(h.Id), "3.5");

  ASSERT_EQ(KXSETEXPRESSION(h.Id, "A := 4"), Ok);
  EXPECT_EQ(KXFREEVARIABLELIST(h.Id), Ok);
  EXPECT_EQ(KXGETVARIABLECOUNT(h.Id), 0);
  Evaluated(h.Id, &status);
  EXPECT_EQ(status, MissingVariable);
}

// Records a host hands in: what they own becomes the library's only when the store works.
TEST(OwnVariables, StoredRecordsAreTakenOverOnlyOnSuccess) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "S", KX_STRING), Ok);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "I", KX_INTEGER), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "'made' + 'here'"), Ok);
  TExprValue owned;
  ASSERT_EQ(KXEVALUATEPRIM(h.Id, &owned), Ok);
  EXPECT_EQ(KXSETVARIABLEPRIM(h.Id, "I", &owned), TypeMismatch);
  KXFREEVALUE(&owned);  // still the host's after the failure
  ASSERT_EQ(KXEVALUATEPRIM(h.Id, &owned), Ok);
  EXPECT_EQ(KXSETVARIABLEPRIM(h.Id, "S", &owned), Ok);  // the library's now
  EXPECT_EQ(VariableText(h.Id, "S"), "madehere");

  // A borrowed record (OwnsPayload clear) is copied: the host may reuse its storage.
  unsigned char borrowed[] = {3, 'a', 'b', 'c'};
  TExprValue record;
  std::memset(&record, 0, sizeof record);
  record.Type = KX_STRING;
  record.Payload.String = borrowed;
  ASSERT_EQ(KXSETVARIABLEPRIM(h.Id, "S", &record), Ok);
  borrowed[1] = 'z';
  EXPECT_EQ(VariableText(h.Id, "S"), "abc");

  TExprValue number;
  std::memset(&number, 0, sizeof number);
  number.Type = KX_FLOAT;
  number.Payload.Float = 9.9;
  EXPECT_EQ(KXSETVARIABLEPRIM(h.Id, "I", &number), Ok);
  EXPECT_EQ(VariableText(h.Id, "I"), "9");
}

// ---- Host variables -----------------------------------------------------------------------

TEST_F(HostVariables, AreResolvedByFindAndReadByGetAtEachEvaluation) {
  AddHostVariable("X", KX_INTEGER, 41);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "x + 1"), Ok);
  EXPECT_EQ(SeenNames, (std::vector<std::string>{"X"}));
  EXPECT_EQ(Evaluated(h.Id), "42");
  HostTable[0].Value.Payload.Integer = 1;
  EXPECT_EQ(Evaluated(h.Id), "2");
  EXPECT_EQ(SeenCookies, (std::vector<int32_t>{100, 100}));
  // The host answers 5 for every other name, and that is the compilation's status.
  EXPECT_EQ(KXSETEXPRESSION(h.Id, "X + Y"), UnknownIdentifier);
  EXPECT_EQ(KXADDVARIABLE(h.Id, "Z", KX_INTEGER), UnknownIdentifier);
  EXPECT_EQ(KXADDVARIABLE(h.Id, "X", KX_INTEGER), DuplicateIdentifier);
  EXPECT_EQ(KXFREEVARIABLE(h.Id, "X"), UnknownIdentifier);  // frees own variables only
}

// Bracketed names keep their brackets and case, for own variables and the host's alike.
TEST_F(HostVariables, BracketedNamesResolveLikeOthers) {
  AddHostVariable("[Unit Price]", KX_FLOAT, 2.5);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "[Unit Price] * 2"), Ok);
  EXPECT_EQ(SeenNames, (std::vector<std::string>{"[Unit Price]"}));
  EXPECT_EQ(Evaluated(h.Id), "5");
  THandle own;
  ASSERT_EQ(KXADDVARIABLE(own.Id, "[Qty]", KX_INTEGER), Ok);
  ASSERT_EQ(KXSETINTEGERVARIABLE(own.Id, "[qty]", 4), Ok);
  ASSERT_EQ(KXSETEXPRESSION(own.Id, "[QTY] + 1"), Ok);
  EXPECT_EQ(Evaluated(own.Id), "5");
}

TEST_F(HostVariables, CallbackFailuresAndWrongTypesBecomeTheStatus) {
  AddHostVariable("X", KX_INTEGER, 1);
  AddHostVariable("P", KX_POINTER, 0);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "X * 2"), Ok);
  GetAnswer = FloatError;
  int16_t status = 0;
  Evaluated(h.Id, &status);
  EXPECT_EQ(status, FloatError);
  GetAnswer = Ok;
  HostTable[0].Value.Type = KX_FLOAT;  // another type than it was compiled with
  Evaluated(h.Id, &status);
  EXPECT_EQ(status, MissingVariable);
  EXPECT_EQ(KXSETEXPRESSION(h.Id, "P"), TypeMismatch);
}

TEST_F(HostVariables, AssignmentStoresThroughSetWithConversion) {
  AddHostVariable("TOTAL", KX_FLOAT, 0);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "Total := 2 + 1"), Ok);
  EXPECT_EQ(Evaluated(h.Id), "3");
  EXPECT_EQ(LastSet.Type, KX_FLOAT);
  EXPECT_EQ(Read(LastSet.Payload.Float), 3.0);
  EXPECT_EQ(SeenCookies.back(), 100);
}

TEST_F(HostVariables, DirectCallsReachTheHostsVariables) {
  AddHostVariable("X", KX_FLOAT, 1.25);
  double x = 0;
  ASSERT_EQ(KXGETFLOATVARIABLE(h.Id, "x", &x), Ok);
  EXPECT_EQ(x, 1.25);
  EXPECT_EQ(SeenNames, (std::vector<std::string>{"x", "x"}));  // find, then get: as given
  EXPECT_EQ(KXSETINTEGERVARIABLE(h.Id, "X", 3), Ok);  // fitted to the host's Float
  EXPECT_EQ(LastSet.Type, KX_FLOAT);
  EXPECT_EQ(Read(LastSet.Payload.Float), 3.0);
  EXPECT_EQ(KXSETSTRINGVARIABLE(h.Id, "X", "3"), TypeMismatch);
  EXPECT_EQ(KXSETVARFROMSTRING(h.Id, "X", "2.5"), Ok);
  EXPECT_EQ(Read(LastSet.Payload.Float), 2.5);
  EXPECT_EQ(KXSETVARFROMSTRING(h.Id, "X", "abc"), ConversionError);
  EXPECT_EQ(VariableText(h.Id, "X"), "2.5");
  EXPECT_EQ(KXSETINTEGERVARIABLE(h.Id, "Other", 3), UnknownIdentifier);
}

// Names reach the host cut: 32 characters for find, 49 for get, 39 for set.
TEST_F(HostVariables, NamesFromFormulasAreCutPerCallback) {
  const std::string name(60, 'L');
  AddHostVariable("LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL", KX_INTEGER, 8);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, (name + " := " + name + " + 1").c_str()), Ok);
  EXPECT_EQ(Evaluated(h.Id), "9");
  ASSERT_EQ(SeenNames.size(), 4u);  // find twice, then get and set
  EXPECT_EQ(SeenNames[0], name.substr(0, 32));
  EXPECT_EQ(SeenNames[2], name.substr(0, 49));
  EXPECT_EQ(SeenNames[3], name.substr(0, 39));
  // Direct calls: a lookup the way formulas look names up is cut to 32 characters; every
  // other callback sees the name as the host passed it.
  SeenNames.clear();
  int32_t n = 0;
  ASSERT_EQ(KXGETINTEGERVARIABLE(h.Id, name.c_str(), &n), Ok);
  ASSERT_EQ(KXSETINTEGERVARIABLE(h.Id, name.c_str(), 3), Ok);
  EXPECT_EQ(SeenNames, (std::vector<std::string>{name.substr(0, 32), name, name, name}));
}

// With a set callback installed, text stores go to the host even for an own variable,
// which stays as it was; the host sees cookie 0, since own references fit no cookie.
TEST(OwnAndHost, TextStoresPreferTheSetCallback) {
  ResetHost();
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "V", KX_INTEGER), Ok);
  ASSERT_EQ(KXSETVARIABLECALLBACKS(h.Id, nullptr, nullptr, HostSet, 0), Ok);
  EXPECT_EQ(KXSETVARFROMSTRING(h.Id, "v", "12"), Ok);
  EXPECT_EQ(LastSet.Type, KX_INTEGER);
  EXPECT_EQ(Read(LastSet.Payload.Integer), 12);
  EXPECT_EQ(SeenCookies, (std::vector<int32_t>{0}));
  EXPECT_EQ(SeenNames, (std::vector<std::string>{"v"}));
  EXPECT_EQ(VariableText(h.Id, "V"), "0");
  EXPECT_EQ(KXSETINTEGERVARIABLE(h.Id, "V", 5), Ok);  // record stores serve own first
  EXPECT_EQ(VariableText(h.Id, "V"), "5");
  // Without a find callback a name that is not the handle's is nobody's.
  EXPECT_EQ(KXSETVARFROMSTRING(h.Id, "W", "1"), MissingVariable);
}

// A host freeing the handle from inside a call that works on it is refused with 51, and
// the call finishes on the handle (it used to go on in freed memory).
int32_t FreedFromInside = -1;
int16_t FreeAttempt = 0;
int16_t FindThenFree(const char*, uint8_t* VarType, int32_t* Data, int32_t) {
  FreeAttempt = KXFREEEXPRESSION(FreedFromInside);
  *VarType = KX_FLOAT;
  *Data = 1;
  return Ok;
}
int16_t SetNothing(const char*, const TExprValue*, int32_t, int32_t) { return Ok; }
void FreeThenAnswer(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  FreeAttempt = KXFREEEXPRESSION(FreedFromInside);
  Result->Payload.Integer = 6;
}
TEST(OwnAndHost, ACallbackCannotFreeTheHandleItsCallWorksOn) {
  THandle h;
  FreedFromInside = h.Id;
  ASSERT_EQ(KXSETVARIABLECALLBACKS(h.Id, FindThenFree, nullptr, SetNothing, 0), Ok);
  EXPECT_EQ(KXSETINTEGERVARIABLE(h.Id, "X", 1), Ok);
  EXPECT_EQ(FreeAttempt, InvalidCallback);
  ASSERT_EQ(KXSETVARIABLECALLBACKS(h.Id, nullptr, nullptr, nullptr, 0), Ok);
  const int16_t id = KXREGISTERFUNCTION("FREEFROMINSIDE", KX_INTEGER, "", 0, FreeThenAnswer);
  ASSERT_GE(id, 9000);
  FreeAttempt = 0;
  EXPECT_EQ(KXPARSEADDVARIABLE(h.Id, "N", "FREEFROMINSIDE()"), Ok);  // runs on a temporary
  EXPECT_EQ(FreeAttempt, InvalidCallback);
  EXPECT_EQ(VariableText(h.Id, "N"), "6");
  KXUNREGISTERFUNCTION(id);
}

// ---- The calls themselves ------------------------------------------------------------------

TEST(VariableCalls, NullTextsGetAStatusAndNullOutputsAreSkipped) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "V", KX_INTEGER), Ok);
  EXPECT_EQ(KXADDVARIABLE(h.Id, nullptr, KX_INTEGER), UnknownIdentifier);
  EXPECT_EQ(KXPARSEADDVARIABLE(h.Id, nullptr, "1"), UnknownIdentifier);
  EXPECT_EQ(KXPARSEADDVARIABLE(h.Id, "W", nullptr), SyntaxError);
  EXPECT_EQ(KXSETVARIABLEPRIM(h.Id, "V", nullptr), MissingVariable);
  EXPECT_EQ(KXSETVARIABLEPRIM(h.Id, nullptr, nullptr), UnknownIdentifier);  // the name first
  EXPECT_EQ(KXSETVARFROMSTRING(h.Id, nullptr, "1"), UnknownIdentifier);
  EXPECT_EQ(KXSETVARFROMSTRING(h.Id, "V", nullptr), SyntaxError);
  EXPECT_EQ(KXSETSTRINGVARIABLE(h.Id, "V", nullptr), SyntaxError);
  EXPECT_EQ(KXSETINTEGERVARIABLE(h.Id, nullptr, 1), UnknownIdentifier);
  EXPECT_EQ(KXGETVARIABLEPRIM(h.Id, nullptr, nullptr), UnknownIdentifier);
  EXPECT_EQ(KXGETVARIABLEPRIM(h.Id, "V", nullptr), MissingVariable);  // a record is required
  EXPECT_EQ(KXGETVARASSTRING(h.Id, "V", nullptr, 5), Ok);
  EXPECT_EQ(KXGETINTEGERVARIABLE(h.Id, "V", nullptr), Ok);
  EXPECT_EQ(KXGETVARPTR(h.Id, nullptr, nullptr, nullptr), UnknownIdentifier);
  EXPECT_EQ(KXGETVARPTR(h.Id, "V", nullptr, nullptr), Ok);
  EXPECT_EQ(KXPEEKVARIABLE(h.Id, 0, nullptr, 0, nullptr), MissingVariable);
  char name[4];
  EXPECT_EQ(KXPEEKVARIABLE(h.Id, 0, name, 3, nullptr), MissingVariable);
  EXPECT_EQ(KXPEEKVARVB(h.Id, 0, name, 3, nullptr, nullptr, 0), Ok);
  EXPECT_EQ(KXFREEVARIABLE(h.Id, nullptr), UnknownIdentifier);
  EXPECT_EQ(KXGETVARIABLECOUNT(h.Id), 1);
}

TEST(VariableCalls, InvalidHandlesGive50Everywhere) {
  const int32_t freed = KXINITEXPRESSION(0);
  KXFREEEXPRESSION(freed);
  THandleCallOutputs out;
  const std::vector<THandleCall> calls = VariableCalls(out);
  for (const int32_t handle : {-1, 65535, freed}) {
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](handle), InvalidHandle) << i;
    EXPECT_EQ(KXGETVARIABLECOUNT(handle), -InvalidHandle);
  }
  EXPECT_STREQ(out.Text, "x");
  EXPECT_EQ(out.Type, 99);
  EXPECT_EQ(out.Boolean, 0);
}

// ---- Lookups by name ------------------------------------------------------------------------

// The list order the lookups must leave: every lookup by name moves the first variable of
// that name, compared without the case of a to z, one place toward the front.
void MoveForward(std::vector<std::string>& Order, const std::string& Name) {
  for (std::size_t i = 0; i < Order.size(); ++i) {
    if (strcasecmp(Order[i].c_str(), Name.c_str()) != 0) continue;
    if (i > 0) std::swap(Order[i], Order[i - 1]);
    return;
  }
}

// The payload of the variable at Index in the list, as a number.
double PeekedNumber(int32_t Handle, int16_t Index) {
  char name[64];
  TExprValue value;
  if (KXPEEKVARIABLE(Handle, Index, name, 63, &value) != Ok) return -1;
  switch (value.Type) {
    case KX_INTEGER: return Read(value.Payload.Integer);
    case KX_BOOLEAN: return value.Payload.Boolean;
    default: return Read(value.Payload.Float);
  }
}

// A long random run of stores and reads by name, in every spelling and from both fixed
// and reused name buffers, leaves the list and the values as the rule says after each call.
TEST(LookupsByName, LeaveTheListAndTheValuesAsEachCallSays) {
  struct TVar {
    const char* Name;
    uint8_t Type;
    const char* Spellings[3];
  };
  const TVar vars[] = {{"Alpha", KX_FLOAT, {"Alpha", "ALPHA", "alpha"}},
                       {"b", KX_FLOAT, {"b", "B", "b"}},
                       {"Count", KX_INTEGER, {"Count", "COUNT", "count"}},
                       {"on_1", KX_BOOLEAN, {"on_1", "ON_1", "On_1"}},
                       {"Day", KX_DATE, {"Day", "DAY", "day"}},
                       {"zz", KX_FLOAT, {"zz", "ZZ", "Zz"}}};
  THandle h;
  std::vector<std::string> order;
  for (const TVar& v : vars) {
    ASSERT_EQ(KXADDVARIABLE(h.Id, v.Name, v.Type), Ok);
    order.push_back(v.Name);
  }
  char buffer[16];
  uint32_t seed = 12345;
  const auto next = [&seed](uint32_t Range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % Range;
  };
  for (int step = 0; step < 2000; ++step) {
    const TVar& v = vars[next(6)];
    const char* name = v.Spellings[next(3)];
    if (next(2) == 0) {  // the same buffer, new text each time
      std::snprintf(buffer, sizeof buffer, "%s", name);
      name = buffer;
    }
    const int n = static_cast<int>(next(100));
    double expected = -1;  // the value afterwards, when the call stores one
    int16_t status = Ok, wanted = Ok;
    const bool number = v.Type == KX_INTEGER || v.Type == KX_FLOAT;
    switch (next(4)) {
      case 0:  // the variable's own type
        expected = v.Type == KX_INTEGER ? n : v.Type == KX_BOOLEAN ? n % 2 : n + 0.5;
        if (v.Type == KX_INTEGER) status = KXSETINTEGERVARIABLE(h.Id, name, n);
        if (v.Type == KX_FLOAT && n % 2 == 0) status = KXSETFLOATVARIABLE(h.Id, name, n + 0.5);
        if (v.Type == KX_FLOAT && n % 2 != 0) {  // as a record
          TExprValue record;
          std::memset(&record, 0, sizeof record);
          record.Type = KX_FLOAT;
          const double x = n + 0.5;
          std::memcpy(&record.Payload, &x, sizeof x);
          status = KXSETVARIABLEPRIM(h.Id, name, &record);
        }
        if (v.Type == KX_DATE) status = KXSETDATEVARIABLE(h.Id, name, n + 0.5);
        if (v.Type == KX_BOOLEAN) status = KXSETBOOLEANVARIABLE(h.Id, name, n % 2);
        break;
      case 1:  // a number of the other type, converted; a string into the rest fails
        if (v.Type == KX_INTEGER) {
          status = KXSETFLOATVARIABLE(h.Id, name, n + 0.25);
        } else if (v.Type == KX_FLOAT) {
          status = KXSETINTEGERVARIABLE(h.Id, name, n);
        } else {
          status = KXSETSTRINGVARIABLE(h.Id, name, "x");
          wanted = TypeMismatch;
        }
        if (number) expected = n;
        break;
      case 2: {  // the variable's address
        uint8_t type = 99;
        void* address = nullptr;
        status = KXGETVARPTR(h.Id, name, &type, &address);
        break;
      }
      default: {  // a typed read
        double x = 0;
        status = KXGETFLOATVARIABLE(h.Id, name, &x);
        if (v.Type != KX_FLOAT) wanted = TypeMismatch;
        break;
      }
    }
    EXPECT_EQ(status, wanted) << "step " << step << " on " << name;
    MoveForward(order, v.Name);
    ASSERT_EQ(PeekOrder(h.Id), order) << "step " << step << " on " << name;
    if (expected >= 0) {
      const auto at = std::find(order.begin(), order.end(), v.Name) - order.begin();
      EXPECT_EQ(PeekedNumber(h.Id, static_cast<int16_t>(at)), expected) << step;
    }
  }
}

// One buffer, rewritten between calls, names a different variable (or none) each time;
// names that differ only in bit 5 outside the letters are different names.
TEST(LookupsByName, AReusedBufferIsReadAfreshEachCall) {
  THandle h;
  for (const char* name : {"a", "b", "@", "`", "x[", "x{", "q_", "q\x7f"})
    ASSERT_EQ(KXADDVARIABLE(h.Id, name, KX_INTEGER), Ok);
  struct TCase {
    const char* Text;
    int16_t Status;
  };
  const TCase cases[] = {{"a", Ok},  {"b", Ok},  {"ab", MissingVariable}, {"", MissingVariable},
                         {"A", Ok},  {"@", Ok},  {"`", Ok},  {"x[", Ok},  {"X{", Ok},
                         {"x", MissingVariable}, {"q_", Ok}, {"Q\x7f", Ok}, {"B", Ok}};
  char buffer[8];
  int32_t n = 0;
  for (const TCase& c : cases) {
    std::snprintf(buffer, sizeof buffer, "%s", c.Text);
    EXPECT_EQ(KXSETINTEGERVARIABLE(h.Id, buffer, ++n), c.Status) << c.Text;
  }
  struct TWant {
    const char* Name;
    int32_t Value;
  };
  for (const TWant& want : {TWant{"a", 5}, TWant{"b", 13}, TWant{"@", 6}, TWant{"`", 7},
                            TWant{"x[", 8}, TWant{"x{", 9}, TWant{"q_", 11},
                            TWant{"q\x7f", 12}}) {
    int32_t value = -1;
    EXPECT_EQ(KXGETINTEGERVARIABLE(h.Id, want.Name, &value), Ok) << want.Name;
    EXPECT_EQ(value, want.Value) << want.Name;
  }
}

// A store by name still finds its variable, and only it, after variables are added (the
// table grows), freed and made again, and among two with the same long name.
TEST(LookupsByName, FindTheRightVariableAfterTheListChanges) {
  THandle h;
  const char* const a = "a";
  ASSERT_EQ(KXADDVARIABLE(h.Id, a, KX_FLOAT), Ok);
  ASSERT_EQ(KXSETFLOATVARIABLE(h.Id, a, 1.5), Ok);
  std::vector<std::string> more;
  for (int i = 0; i < 100; ++i) more.push_back("v" + std::to_string(i));
  for (const std::string& name : more) ASSERT_EQ(KXADDVARIABLE(h.Id, name.c_str(), KX_FLOAT), Ok);
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < more.size(); ++i)
      ASSERT_EQ(KXSETFLOATVARIABLE(h.Id, more[i].c_str(), static_cast<double>(i)), Ok);
  ASSERT_EQ(KXSETFLOATVARIABLE(h.Id, a, 2.5), Ok);
  double x = 0;
  EXPECT_EQ(KXGETFLOATVARIABLE(h.Id, "A", &x), Ok);
  EXPECT_EQ(x, 2.5);
  EXPECT_EQ(KXGETFLOATVARIABLE(h.Id, "v77", &x), Ok);
  EXPECT_EQ(x, 77);

  ASSERT_EQ(KXFREEVARIABLE(h.Id, "A"), Ok);
  EXPECT_EQ(KXSETFLOATVARIABLE(h.Id, a, 3.5), MissingVariable);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "A", KX_INTEGER), Ok);
  EXPECT_EQ(KXSETFLOATVARIABLE(h.Id, a, 3.25), Ok);  // now converted to an Integer
  int32_t n = 0;
  EXPECT_EQ(KXGETINTEGERVARIABLE(h.Id, a, &n), Ok);
  EXPECT_EQ(n, 3);

  THandle twins;
  const std::string name(40, 'N');
  ASSERT_EQ(KXADDVARIABLE(twins.Id, name.c_str(), KX_INTEGER), Ok);
  ASSERT_EQ(KXADDVARIABLE(twins.Id, "M", KX_INTEGER), Ok);
  ASSERT_EQ(KXADDVARIABLE(twins.Id, name.c_str(), KX_INTEGER), Ok);
  for (int32_t i = 1; i <= 3; ++i) ASSERT_EQ(KXSETINTEGERVARIABLE(twins.Id, name.c_str(), i), Ok);
  EXPECT_EQ(PeekedNumber(twins.Id, 0), 3);  // the first of the two, which never moves behind
  EXPECT_EQ(PeekedNumber(twins.Id, 2), 0);
  ASSERT_EQ(KXFREEVARIABLE(twins.Id, name.c_str()), Ok);
  ASSERT_EQ(KXSETINTEGERVARIABLE(twins.Id, name.c_str(), 4), Ok);
  EXPECT_EQ(PeekedNumber(twins.Id, 0), 4);  // the second, moved ahead of M
  EXPECT_EQ(KXGETVARIABLECOUNT(twins.Id), 2);
}

// ---- Memory ---------------------------------------------------------------------------------

long ResidentKilobytes() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident < 0 ? -1 : resident * 4;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool MeasureResidentMemory = false;  // the sanitizer's quarantine grows on purpose
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MeasureResidentMemory = false;
#else
constexpr bool MeasureResidentMemory = true;
#endif
#else
constexpr bool MeasureResidentMemory = true;
#endif

// A million stores and evaluations on one handle, with strings copied in and out each
// time, leave memory where it was (the sanitizer build checks the same for leaks).
TEST(VariableMemory, AMillionStoreAndEvaluateCyclesStayFlat) {
  THandle h;
  ASSERT_EQ(KXADDVARIABLE(h.Id, "S", KX_STRING), Ok);
  ASSERT_EQ(KXADDVARIABLE(h.Id, "X", KX_FLOAT), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "S + 'tail'"), Ok);
  char text[64];
  const auto cycle = [&](int i) {
    KXSETFLOATVARIABLE(h.Id, "X", i * 0.5);
    KXSETSTRINGVARIABLE(h.Id, "S", (i & 1) != 0 ? "odd" : "even");
    return KXEVALUATE(h.Id, text, 63);
  };
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(cycle(i), Ok);
  const long before = ResidentKilobytes();
  for (int i = 0; i < 1000000; ++i) {
    if (cycle(i) != Ok) {
      FAIL() << "cycle " << i;
    }
  }
  EXPECT_STREQ(text, "oddtail");
  if (MeasureResidentMemory && before > 0) {
    EXPECT_LT(ResidentKilobytes() - before, 1024);
  }
}

}  // namespace

// What a formula refers to, through KXGETTEXTREFERENCES and KXGETREFERENCES: kinds, types,
// assignments, positions, names cut as variables are looked up, and the failures of
// formulas that do not parse, which must match what compiling reports.
#include <string>
#include <vector>

#include "api/api_support.h"

namespace {

using namespace kxtest;

// The host's own variables as its find callback answers them; every other name is not
// the host's (5), as the callbacks of a real host say.
int16_t FindHostVariable(const char* Name, uint8_t* VarType, int32_t* Data, int32_t) {
  const std::string name = Name;
  if (name == "HOSTX") *VarType = KX_INTEGER;
  else if (name == "[Host Col]") *VarType = KX_STRING;
  else if (name == "HOSTP") *VarType = KX_POINTER;  // no variable may have it: refused
  else return UnknownIdentifier;
  *Data = 7;
  return Ok;
}

void Twice(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  Result->Payload.Float = 2 * Args[0].Payload.Float;
}

const char* const LongOwnName = "Abcdefghijklmnopqrstuvwxyz0123456789WXYZ";  // 40 characters

// One handle with own variables QTY (Float), [Unit Price] (Integer), a 40-character name
// and PTR (a Pointer, which no formula may read), the find callback above, and the host
// function TWICE.
class References : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Handle = new THandle();
    ASSERT_EQ(KXADDVARIABLE(Handle->Id, "Qty", KX_FLOAT), Ok);
    ASSERT_EQ(KXADDVARIABLE(Handle->Id, "[Unit Price]", KX_INTEGER), Ok);
    ASSERT_EQ(KXADDVARIABLE(Handle->Id, LongOwnName, KX_INTEGER), Ok);
    ASSERT_EQ(KXADDVARIABLE(Handle->Id, "Ptr", KX_POINTER), Ok);
    ASSERT_EQ(KXSETVARIABLECALLBACKS(Handle->Id, &FindHostVariable, nullptr, nullptr, 0), Ok);
    TwiceId = KXREGISTERFUNCTION("TWICE", KX_FLOAT, "F", 1, &Twice);
    ASSERT_GE(TwiceId, 9000);
  }
  static void TearDownTestSuite() {
    KXUNREGISTERFUNCTION(TwiceId);
    delete Handle;
    Handle = nullptr;
  }
  static THandle* Handle;
  static int16_t TwiceId;
};
THandle* References::Handle = nullptr;
int16_t References::TwiceId = 0;

// "NAME kind type position", a type as its signature letter ("-": not known), and
// " :=" for a name the formula assigns; records joined by " | ".
std::string Render(const KXReference* Records, int Count) {
  static const char* const Kinds[] = {"?",        "own",      "host",         "bracketed",
                                      "constant", "function", "hostfunction", "unknown"};
  std::string out;
  for (int i = 0; i < Count; ++i) {
    const KXReference& r = Records[i];
    if (!out.empty()) out += " | ";
    out += r.Name;
    out += ' ';
    out += r.Kind < 8 ? Kinds[r.Kind] : "?";
    out += ' ';
    out += r.Type <= KX_ANY ? std::string(1, "IBCFSPZOKDLA"[r.Type]) : std::string("-");
    out += ' ' + std::to_string(r.Position);
    if (r.Flags & KX_REF_ASSIGNED) out += " :=";
  }
  return out;
}

struct TRefCase {
  const char* Formula;
  int16_t Status;
  int16_t ErrorPos;
  const char* References;
  bool Guessed = false;  // names unknown: compiling the text stops at the first (5)
};
void PrintTo(const TRefCase& c, std::ostream* os) { *os << '"' << c.Formula << '"'; }

class TextReferences : public References, public ::testing::WithParamInterface<TRefCase> {};

TEST_P(TextReferences, NamesKindsAndFailuresAsCompilingGivesThem) {
  const TRefCase& c = GetParam();
  KXReference records[16];
  int16_t count = -9, position = -9;
  const int16_t status =
      KXGETTEXTREFERENCES(Handle->Id, c.Formula, records, 16, &count, &position);
  EXPECT_EQ(status, c.Status);
  EXPECT_EQ(position, c.ErrorPos);
  EXPECT_EQ(Render(records, count), c.References);

  // Without unknown names the status is exactly what compiling the text gives.
  if (c.Guessed) return;
  int16_t compiled = -9;
  EXPECT_EQ(KXSETEXPRESSION(Handle->Id, c.Formula), c.Status);
  KXGETERRORPOS(Handle->Id, &compiled);
  EXPECT_EQ(compiled, c.ErrorPos);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TextReferences,
    ::testing::Values(
        TRefCase{"qty * 2 + HostX", Ok, -1, "QTY own F 1 | HOSTX host I 11"},
        TRefCase{"IIF(FALSE, PI, SIN(Qty) + Twice(E))", Ok, -1,
                 "IIF function A 1 | FALSE constant B 5 | PI constant F 12 | SIN function F 16 "
                 "| QTY own F 20 | TWICE hostfunction F 27 | E constant F 33"},
        // Keywords are operators, not names; the second use of a name adds nothing.
        TRefCase{"(Qty MOD 2 = 0) AND NOT (HOSTX > QTY)", Ok, -1, "QTY own F 2 | HOSTX host I 26"},
        TRefCase{"LENGTH([Host Col]) + [Unit Price] * [Missing]", Ok, -1,
                 "LENGTH function I 1 | [Host Col] bracketed S 8 | [Unit Price] bracketed I 22 | "
                 "[Missing] bracketed - 37", true},
        TRefCase{"FOO(1, Qty) + bar", Ok, -1,
                 "FOO unknown - 1 | QTY own F 8 | BAR unknown - 15", true},
        // The host's find callback answering with a type no variable may have refuses it.
        TRefCase{"HostP * 2", Ok, -1, "HOSTP unknown - 1", true},
        // An unknown name's type is not known, so no mismatch is blamed on it.
        TRefCase{"-Missing + LENGTH(Other)", Ok, -1, "MISSING unknown - 2 | LENGTH function I 12 | "
                                                    "OTHER unknown - 19", true},
        TRefCase{"   ", Ok, -1, ""}));

INSTANTIATE_TEST_SUITE_P(
    Assignments, TextReferences,
    ::testing::Values(TRefCase{"Qty := Qty + 1", Ok, -1, "QTY own F 1 :="},
                      TRefCase{"HostX := Qty", Ok, -1, "HOSTX host I 1 := | QTY own F 10"},
                      TRefCase{"[Unit Price] := 3", Ok, -1, "[Unit Price] bracketed I 1 :="},
                      TRefCase{"NewName := MAX(Qty := 2, 1)", Ok, -1,
                               "NEWNAME unknown - 1 := | MAX function F 12 | QTY own F 16 :=",
                               true}));

// Variables are looked up on their first 32 characters, so a 40-character own variable is
// not found by its full name, and two names alike in 32 characters are one name.
INSTANTIATE_TEST_SUITE_P(
    CutNames, TextReferences,
    ::testing::Values(
        TRefCase{"Abcdefghijklmnopqrstuvwxyz0123456789WXYZ + 1", Ok, -1,
                 "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 unknown - 1", true},
        TRefCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345XX + ABCDEFGHIJKLMNOPQRSTUVWXYZ012345YY", Ok,
                 -1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 unknown - 1", true},
        TRefCase{"[A bracketed name of forty characters..] * 2", Ok, -1,
                 "[A bracketed name of forty chara bracketed - 1", true}));

INSTANTIATE_TEST_SUITE_P(
    Failures, TextReferences,
    ::testing::Values(TRefCase{"Qty * (1", ParenthesisExpected, 9, ""},
                      TRefCase{"Missing * (1", ParenthesisExpected, 13, "", true},
                      TRefCase{"1 +", MissingOperand, 3, ""},
                      TRefCase{"Qty 2", MissingOperator, 5, ""},
                      TRefCase{"Qty + 'abc", StringTooLong, 11, ""},
                      TRefCase{"Qty + {2/30/2000}", InvalidDate, 17, ""},
                      TRefCase{"Qty ? 2", InvalidCharacter, 5, ""},
                      // A letter that cannot be part of a name stops compiling there.
                      TRefCase{"Qty + \xE9", UnknownIdentifier, 7, ""},
                      TRefCase{"Ptr + 1", InvalidType, 4, ""},
                      TRefCase{"", SyntaxError, 0, ""},
                      TRefCase{"5 := Qty", VariableExpected, 4, ""},
                      TRefCase{"Qty + 1 := 2", AssignmentSyntaxError, 12, ""},
                      TRefCase{"SIN(1, 2)", InvalidToken, 8, ""},
                      TRefCase{"SIN Qty", ParenthesisExpected, 8, ""},
                      TRefCase{"1 + 'a' * HostX", TypeMismatch, 16, ""},
                      // Failures of conversions while compiling, not only the parser's.
                      TRefCase{"ROUND(1.5, 22222222222222222222)", UndefinedFloat, 32, ""},
                      // A mismatch before any unknown name is not the unknown name's doing.
                      TRefCase{"MAX(1 + 'a', Missing)", TypeMismatch, 14, ""}));

TEST_F(References, WithoutAHandleOnlyTheLibrarysNamesAreKnown) {
  KXReference records[8];
  int16_t count = 0, position = 0;
  EXPECT_EQ(KXGETTEXTREFERENCES(KX_NO_HANDLE, "Qty + PI * [Unit Price]", records, 8, &count,
                                &position),
            Ok);
  EXPECT_EQ(Render(records, count),
            "QTY unknown - 1 | PI constant F 7 | [Unit Price] bracketed - 12");
  EXPECT_EQ(position, -1);
  EXPECT_EQ(KXGETTEXTREFERENCES(KX_NO_HANDLE, "PI (", records, 8, &count, &position),
            ParenthesisExpected);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(KXGETTEXTREFERENCES(12345, "PI", records, 8, &count, &position), InvalidHandle);
}

TEST_F(References, BuffersAndNullPointers) {
  KXReference records[2];
  int16_t count = 0;
  const char* formula = "Qty + HostX + PI";
  // Only MaxCount records are written; Count says how many there are.
  std::memset(records, 0x55, sizeof records);
  EXPECT_EQ(KXGETTEXTREFERENCES(Handle->Id, formula, records, 1, &count, nullptr), Ok);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(Render(records, 1), "QTY own F 1");
  EXPECT_EQ(records[1].Kind, 0x55);
  EXPECT_EQ(KXGETTEXTREFERENCES(Handle->Id, formula, nullptr, 5, &count, nullptr), Ok);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(KXGETTEXTREFERENCES(Handle->Id, formula, records, -1, nullptr, nullptr), Ok);
  EXPECT_EQ(KXGETTEXTREFERENCES(Handle->Id, nullptr, records, 2, &count, nullptr), SyntaxError);
  EXPECT_EQ(count, 0);
  // Longer than a formula may be: refused as compiling refuses it.
  const std::string huge(40000, 'A');
  int16_t position = 0;
  EXPECT_EQ(KXGETTEXTREFERENCES(KX_NO_HANDLE, huge.c_str(), records, 2, &count, &position),
            FormulaTooComplex);
  EXPECT_EQ(position, 1);
}

TEST_F(References, TheHandlesFormula) {
  KXReference records[8];
  int16_t count = -1;
  THandle fresh;
  EXPECT_EQ(KXGETREFERENCES(fresh.Id, records, 8, &count), Ok);
  EXPECT_EQ(count, 0);

  ASSERT_EQ(KXSETEXPRESSION(Handle->Id, "IIF([Host Col] = 'x', Twice(Qty), 0)"), Ok);
  EXPECT_EQ(KXGETREFERENCES(Handle->Id, records, 8, &count), Ok);
  EXPECT_EQ(Render(records, count),
            "IIF function A 1 | [Host Col] bracketed S 5 | TWICE hostfunction F 23 | QTY own F 29");

  // No formula after a failed compilation: its status, and nothing.
  ASSERT_EQ(KXSETEXPRESSION(Handle->Id, "Qty +"), MissingOperand);
  EXPECT_EQ(KXGETREFERENCES(Handle->Id, records, 8, &count), MissingOperand);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(KXGETREFERENCES(12345, records, 8, &count), InvalidHandle);
  EXPECT_EQ(KXGETREFERENCES(Handle->Id, nullptr, 0, nullptr), MissingOperand);
}

// A held formula that no longer compiles against the names as they are now: the status
// compiling it would give, and no records.
TEST(ReferencesOfAHeldFormula, FailAsCompilingItAgainWould) {
  THandle handle;
  ASSERT_EQ(KXADDVARIABLE(handle.Id, "N", KX_FLOAT), Ok);
  ASSERT_EQ(KXSETEXPRESSION(handle.Id, "1 + N * 2"), Ok);
  ASSERT_EQ(KXFREEVARIABLE(handle.Id, "N"), Ok);
  ASSERT_EQ(KXADDVARIABLE(handle.Id, "N", KX_STRING), Ok);
  KXReference records[4];
  int16_t count = -1, position = -9;
  EXPECT_EQ(KXGETREFERENCES(handle.Id, records, 4, &count), TypeMismatch);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(KXGETTEXTREFERENCES(handle.Id, "1 + N * 2", records, 4, &count, &position),
            TypeMismatch);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(KXSETEXPRESSION(handle.Id, "1 + N * 2"), TypeMismatch);
  int16_t compiled = -9;
  KXGETERRORPOS(handle.Id, &compiled);
  EXPECT_EQ(position, compiled);
}

// Asked from inside the handle's own compilation, the handle cannot resolve names.
int32_t ReenteredHandle = -1;
int16_t ReenteredStatus = 0;
int16_t FindReentering(const char*, uint8_t* VarType, int32_t*, int32_t) {
  int16_t count = 0;
  ReenteredStatus =
      KXGETTEXTREFERENCES(ReenteredHandle, "X", nullptr, 0, &count, nullptr);
  *VarType = KX_INTEGER;
  return Ok;
}

TEST(ReferencesReentry, FromTheHandlesOwnCompilationIsRefused) {
  THandle handle;
  ReenteredHandle = handle.Id;
  ASSERT_EQ(KXSETVARIABLECALLBACKS(handle.Id, &FindReentering, nullptr, nullptr, 0), Ok);
  EXPECT_EQ(KXSETEXPRESSION(handle.Id, "Y + 1"), Ok);
  EXPECT_EQ(ReenteredStatus, InvalidCallback);
}

}  // namespace

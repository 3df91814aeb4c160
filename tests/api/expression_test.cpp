// Formulas on handles through the C interface: setting, reading back, clearing, typing,
// evaluating, the typed result readers, value records and one-shot evaluation.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;

// The status the handle has recorded; reading it this way also clears the handle.
int16_t RecordedStatus(int32_t Handle) { return KXSETEXPRESSION(Handle, nullptr); }

// Every typed reader on one formula: only the one of the result's exact type answers,
// the others give 10 and leave their output alone.
struct TReaderCase {
  const char* Formula;
  uint8_t Type;
  double Number;       // Integer, Float, Date and Boolean results
  const char* String;  // String results
};
void PrintTo(const TReaderCase& c, std::ostream* os) { *os << '"' << c.Formula << '"'; }

class TypedReaders : public ::testing::TestWithParam<TReaderCase> {};
TEST_P(TypedReaders, AnswerOnlyForTheExactType) {
  const TReaderCase& c = GetParam();
  THandle h;
  ASSERT_EQ(KXSETEXPRESSION(h.Id, c.Formula), Ok);
  EXPECT_EQ(KXGETRETURNTYPE(h.Id), c.Type);

  int32_t integer = -7;
  double number = -7.0, date = -7.0;
  int16_t boolean = -7;
  char text[16] = "untouched";
  const auto expect = [&](uint8_t Type) { return Type == c.Type ? Ok : TypeMismatch; };
  EXPECT_EQ(KXGETINTEGERRESULT(h.Id, &integer), expect(KX_INTEGER));
  EXPECT_EQ(KXGETFLOATRESULT(h.Id, &number), expect(KX_FLOAT));
  EXPECT_EQ(KXGETDATERESULT(h.Id, &date), expect(KX_DATE));
  EXPECT_EQ(KXGETBOOLEANRESULT(h.Id, &boolean), expect(KX_BOOLEAN));
  EXPECT_EQ(KXGETSTRINGRESULT(h.Id, text, 15), expect(KX_STRING));

  EXPECT_EQ(integer, c.Type == KX_INTEGER ? c.Number : -7);
  EXPECT_EQ(number, c.Type == KX_FLOAT ? c.Number : -7.0);
  EXPECT_EQ(date, c.Type == KX_DATE ? c.Number : -7.0);
  EXPECT_EQ(boolean, c.Type == KX_BOOLEAN ? c.Number : -7);
  EXPECT_STREQ(text, c.Type == KX_STRING ? c.String : "untouched");
  // A mismatch is returned, not recorded.
  EXPECT_EQ(RecordedStatus(h.Id), Ok);
}
INSTANTIATE_TEST_SUITE_P(
    Results, TypedReaders,
    ::testing::Values(TReaderCase{"2+3", KX_INTEGER, 5, nullptr},
                      TReaderCase{"2*3", KX_FLOAT, 6, nullptr},  // a product is a Float
                      TReaderCase{"{12/25/95}", KX_DATE, 728652, nullptr},
                      TReaderCase{"2 < 3", KX_BOOLEAN, 1, nullptr},
                      TReaderCase{"'ab' + 'cd'", KX_STRING, 0, "abcd"}));

TEST(Expression, AFailedCompileLeavesNoFormula) {
  THandle h;
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "2*3"), Ok);
  EXPECT_EQ(KXSETEXPRESSION(h.Id, "1+"), MissingOperand);
  int16_t pos = 0;
  EXPECT_EQ(KXGETERRORPOS(h.Id, &pos), Ok);
  EXPECT_EQ(pos, 2);  // just before the end of the text
  char text[16] = "untouched";
  EXPECT_EQ(KXGETEXPRESSION(h.Id, text, 15), Ok);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(KXGETRETURNTYPE(h.Id), KX_NOVALUE);
  // Nothing to run: NoValue, successfully, and the failure's position is gone.
  TExprValue value;
  EXPECT_EQ(KXEVALUATEPRIM(h.Id, &value), Ok);
  EXPECT_EQ(value.Type, KX_NOVALUE);
  EXPECT_EQ(KXGETERRORPOS(h.Id, &pos), Ok);
  EXPECT_EQ(pos, -1);
}

TEST(Expression, NullTextClearsWithoutRecordingAndEmptyTextIsASyntaxError) {
  THandle h;
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "(1"), ParenthesisExpected);
  EXPECT_EQ(KXSETEXPRESSION(h.Id, nullptr), ParenthesisExpected);  // the failure stays recorded
  EXPECT_EQ(KXSETEXPRESSION(h.Id, ""), SyntaxError);
  int16_t pos = 0;
  KXGETERRORPOS(h.Id, &pos);
  EXPECT_EQ(pos, 0);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "7"), Ok);
  EXPECT_EQ(KXCLEAREXPRESSION(h.Id), Ok);
  EXPECT_EQ(KXGETRETURNTYPE(h.Id), KX_NOVALUE);
  EXPECT_EQ(Evaluated(h.Id), "");
}

// Read as a 16-bit length this text would be "2 ", which compiles.
TEST(Expression, ATextTooLongForPositionsIsRefusedNotCut) {
  THandle h;
  const std::string text = "2" + std::string(65536, ' ') + "+";
  EXPECT_EQ(KXSETEXPRESSION(h.Id, text.c_str()), FormulaTooComplex);
  EXPECT_EQ(KXGETRETURNTYPE(h.Id), KX_NOVALUE);
}

TEST(Expression, TextComesBackAsSetAndCutToTheBuffer) {
  THandle h;
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "1 +  2345"), Ok);
  char text[16];
  EXPECT_EQ(KXGETEXPRESSION(h.Id, text, 15), Ok);
  EXPECT_STREQ(text, "1 +  2345");
  EXPECT_EQ(KXGETEXPRESSION(h.Id, text, 3), Ok);
  EXPECT_STREQ(text, "1 +");
  EXPECT_EQ(KXGETEXPRESSION(h.Id, nullptr, 3), Ok);
  // Reparse compiles the same text again; on an empty handle it changes nothing.
  EXPECT_EQ(KXREPARSEEXPRESSION(h.Id), Ok);
  EXPECT_EQ(Evaluated(h.Id), "2346");
  THandle empty;
  ASSERT_EQ(KXSETEXPRESSION(empty.Id, "1 2"), MissingOperator);
  EXPECT_EQ(KXREPARSEEXPRESSION(empty.Id), MissingOperator);
}

TEST(Expression, EvaluateWritesTextOnlyOnSuccessAndIntoWhatTheBufferHolds) {
  THandle h;
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "10 / 0"), Ok);
  int16_t status = 0;
  EXPECT_EQ(Evaluated(h.Id, &status), "untouched");
  EXPECT_EQ(status, DivisionByZero);
  int16_t pos = 0;
  KXGETERRORPOS(h.Id, &pos);
  EXPECT_EQ(pos, -1);  // an evaluation failure has no position
  // The formula stays after a failed evaluation.
  char text[16];
  KXGETEXPRESSION(h.Id, text, 15);
  EXPECT_STREQ(text, "10 / 0");

  ASSERT_EQ(KXSETEXPRESSION(h.Id, "123456"), Ok);
  EXPECT_EQ(KXEVALUATE(h.Id, nullptr, 255), Ok);
  char small[4] = "xyz";
  EXPECT_EQ(KXEVALUATE(h.Id, small, 0), Ok);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(KXEVALUATE(h.Id, small, 3), Ok);
  EXPECT_STREQ(small, "123");
}

TEST(Expression, ValueRecordsBelongToTheHost) {
  THandle h;
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "'abc' + 'def'"), Ok);
  TExprValue source;
  ASSERT_EQ(KXEVALUATEPRIM(h.Id, &source), Ok);
  ASSERT_EQ(source.Type, KX_STRING);
  TExprValue copy = KXCOPYVALUE(&source);
  ASSERT_EQ(copy.Type, KX_STRING);
  EXPECT_NE(Read(copy.Payload.String), Read(source.Payload.String));
  KXFREEVALUE(&copy);
  EXPECT_EQ(PasText(source.Payload.String), "abcdef");
  KXFREEVALUE(&source);

  TExprValue nothing = KXCOPYVALUE(nullptr);
  EXPECT_EQ(nothing.Type, KX_NOVALUE);
  KXFREEVALUE(nullptr);
  EXPECT_EQ(KXEVALUATEPRIM(h.Id, nullptr), MissingVariable);  // a missing record, as everywhere

  // A failed evaluation still hands out a record: NoValue, nothing to free.
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "1 / 0"), Ok);
  TExprValue failed;
  EXPECT_EQ(KXEVALUATEPRIM(h.Id, &failed), DivisionByZero);
  EXPECT_EQ(failed.Type, KX_NOVALUE);
  KXFREEVALUE(&failed);
}

TEST(EvalExpression, UsesATemporaryHandleAndLeavesTheTableAsItWas) {
  const int32_t first = KXINITEXPRESSION(0);
  const int32_t second = KXINITEXPRESSION(0);
  KXFREEEXPRESSION(first);
  uint8_t type = 99;
  char text[16] = "untouched";
  EXPECT_EQ(KXEVALEXPRESSION("1+1", &type, text, 15), Ok);
  EXPECT_EQ(type, KX_INTEGER);
  EXPECT_STREQ(text, "2");
  const int32_t again = KXINITEXPRESSION(0);
  EXPECT_EQ(again, first);
  KXFREEEXPRESSION(again);
  KXFREEEXPRESSION(second);
}

class EvalExpressionCases : public ::testing::TestWithParam<TEvalCase> {};
TEST_P(EvalExpressionCases, GiveTypeAndTextOrTouchNothing) {
  const TEvalCase& c = GetParam();
  uint8_t type = 99;
  char text[32] = "untouched";
  ASSERT_EQ(KXEVALEXPRESSION(c.Formula, &type, text, 31), c.Status);
  EXPECT_EQ(type, c.Status == Ok ? c.Type : 99);
  EXPECT_STREQ(text, c.Status == Ok ? c.Text : "untouched");
}
INSTANTIATE_TEST_SUITE_P(
    Formulas, EvalExpressionCases,
    ::testing::Values(TEvalCase{"'a' + 'b'", Ok, KX_STRING, "ab"},
                      TEvalCase{"3 > 2", Ok, KX_BOOLEAN, "TRUE"},
                      TEvalCase{"7 / 2", Ok, KX_FLOAT, "3.5"},
                      TEvalCase{"   ", Ok, KX_NOVALUE, ""},  // blanks compile to nothing
                      TEvalCase{"Unknown + 1", UnknownIdentifier, 0, nullptr},
                      TEvalCase{"1 / 0", DivisionByZero, 0, nullptr},
                      TEvalCase{"", SyntaxError, 0, nullptr},
                      TEvalCase{nullptr, SyntaxError, 0, nullptr}));

TEST(EvalExpression, AcceptsNullOutputs) {
  EXPECT_EQ(KXEVALEXPRESSION("1+1", nullptr, nullptr, 10), Ok);
}

// The handle's user data reaches every function call, those inside arguments included;
// a one-shot evaluation passes 0.
void AddUserData(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t UserData) {
  Result->Type = KX_INTEGER;
  Result->Payload.Integer = Args[0].Payload.Integer + UserData;
}
TEST(Expression, FunctionsReceiveTheHandlesUserData) {
  const int16_t id = KXREGISTERFUNCTION("ADDUSERDATA", KX_INTEGER, "I", 1, AddUserData);
  ASSERT_GE(id, 9000);
  THandle h(42);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "AddUserData(AddUserData(1))"), Ok);
  EXPECT_EQ(Evaluated(h.Id), "85");
  char text[16];
  EXPECT_EQ(KXEVALEXPRESSION("AddUserData(1)", nullptr, text, 15), Ok);
  EXPECT_STREQ(text, "1");
  KXUNREGISTERFUNCTION(id);
}

// Every formula and result export on an invalid handle: 50 and no output written.
TEST(Expression, InvalidHandlesGive50Everywhere) {
  const int32_t freed = KXINITEXPRESSION(0);
  KXFREEEXPRESSION(freed);
  THandleCallOutputs out;
  const std::vector<THandleCall> calls = FormulaCalls(out);
  for (const int32_t handle : {-1, 65535, freed}) {
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](handle), InvalidHandle) << i;
  }
  EXPECT_STREQ(out.Text, "x");
}

// OnError and RaiseErrors are C++-only; a host that re-enters its own handle from a
// callback sees the refusal instead of a formula pulled from under the evaluation.
int32_t ReenteredHandle = -1;
int16_t ReentrySetStatus = 0, ReentryClearStatus = 0, ReentryEvaluateStatus = 0;
int16_t ReenteringGet(const char*, TExprValue* Value, int32_t, int32_t) {
  ReentrySetStatus = KXSETEXPRESSION(ReenteredHandle, "1");
  ReentryClearStatus = KXCLEAREXPRESSION(ReenteredHandle);
  ReentryEvaluateStatus = KXEVALUATE(ReenteredHandle, nullptr, 0);
  Value->Type = KX_INTEGER;
  Value->Payload.Integer = 20;
  return Ok;
}
int16_t FindX(const char* Name, uint8_t* VarType, int32_t* Data, int32_t) {
  if (std::strcmp(Name, "X") != 0) return UnknownIdentifier;
  *VarType = KX_INTEGER;
  *Data = 1;
  return Ok;
}
TEST(Expression, ACallbackCannotReplaceTheFormulaThatIsRunning) {
  THandle h;
  ReenteredHandle = h.Id;
  ASSERT_EQ(KXSETVARIABLECALLBACKS(h.Id, FindX, ReenteringGet, nullptr, 0), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "X + 1"), Ok);
  EXPECT_EQ(Evaluated(h.Id), "21");
  EXPECT_EQ(ReentrySetStatus, InvalidCallback);
  EXPECT_EQ(ReentryClearStatus, InvalidCallback);
  EXPECT_EQ(ReentryEvaluateStatus, InvalidCallback);
  char text[16];
  KXGETEXPRESSION(h.Id, text, 15);
  EXPECT_STREQ(text, "X + 1");
}

}  // namespace

// Host functions through the public header: registration, calls, prototypes, removal.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "api_support.h"
#include "kxeval.h"

extern "C" {
void HostSum(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t);
void HostPass(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t);
void HostEchoUser(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t);
void HostRefuse(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t);
void HostGarbage(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t);
}

namespace {

using namespace kxtest;

// A C++ host whose function throws: the library must turn it into a status.
void HostThrow(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t) {
  throw std::runtime_error("host failure");
}

// Tries to free the handle whose formula is calling it (its UserData), and reports what
// the library said.
void HostFreeCaller(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t UserData) {
  Result->Payload.Integer = KXFREEEXPRESSION(UserData);
}

// Unregisters what a test registered, whatever way it ends.
struct TRegistered {
  int16_t Id;
  TRegistered(const char* Name, uint8_t Type, const char* Signature, int16_t MinArgs,
              KXFunctionProc Proc)
      : Id(KXREGISTERFUNCTION(Name, Type, Signature, MinArgs, Proc)) {}
  ~TRegistered() {
    if (Id >= 9000) KXUNREGISTERFUNCTION(Id);
  }
};

TEST(HostFunctions, IdsCountUpAlsoPastFailures) {
  const int16_t count = KXGETFUNCTIONCOUNT();
  TRegistered first("HOSTSUM", KX_FLOAT, "ff", 2, &HostSum);
  TRegistered second("HOSTSUM2", KX_FLOAT, "ff", 1, &HostSum);
  ASSERT_GE(first.Id, 9000);  // 9000 itself when nothing was registered before in this load
  EXPECT_EQ(second.Id, first.Id + 1);
  EXPECT_EQ(KXGETFUNCTIONCOUNT(), count + 2);
  // Refusals after the name and procedure checks still use up an id.
  EXPECT_EQ(KXREGISTERFUNCTION("SIN", KX_FLOAT, "f", 1, &HostSum), DuplicateIdentifier);
  EXPECT_EQ(KXREGISTERFUNCTION("PI", KX_FLOAT, "f", 1, &HostSum), DuplicateIdentifier);
  EXPECT_EQ(KXREGISTERFUNCTION("HOSTSUM", KX_FLOAT, "f", 1, &HostSum), DuplicateIdentifier);
  EXPECT_EQ(KXREGISTERFUNCTION("TOOFEW", KX_FLOAT, "ff", 3, &HostSum), OutOfRange);
  EXPECT_EQ(KXREGISTERFUNCTION("BADLETTER", KX_FLOAT, "fx", 1, &HostSum), InvalidType);
  EXPECT_EQ(KXREGISTERFUNCTION("BADRESULT", KX_NOVALUE, "f", 1, &HostSum), InvalidType);
  // A missing name or procedure is refused before an id is taken.
  EXPECT_EQ(KXREGISTERFUNCTION(nullptr, KX_FLOAT, "f", 1, &HostSum), InvalidFunction);
  EXPECT_EQ(KXREGISTERFUNCTION("NOPROC", KX_FLOAT, "f", 1, nullptr), InvalidFunction);
  TRegistered third("HOSTSUM3", KX_FLOAT, "ff", 1, &HostSum);
  EXPECT_EQ(third.Id, first.Id + 8);
  EXPECT_EQ(KXGETFUNCTIONCOUNT(), count + 3);
}

TEST(HostFunctions, AreCalledWithArgumentsAndUserData) {
  TRegistered sum("HOSTSUM", KX_FLOAT, "ff", 1, &HostSum);
  TRegistered pass("PASS", KX_ANY, "a", 1, &HostPass);
  TRegistered echo("ECHOUSER", KX_INTEGER, nullptr, 0, &HostEchoUser);
  TRegistered refuse("REFUSE", KX_INTEGER, "i", 1, &HostRefuse);
  THandle handle(77);
  struct TCase { const char* Formula; int16_t Status; const char* Text; };
  const TCase cases[] = {
      {"HOSTSUM(1.5, 2)", Ok, "3.5"},  // the Integer argument arrives as Float
      {"hostsum(4)", Ok, "4"},
      {"HOSTSUM(1, 2, 3)", 0, ""},           // too many: a compile failure
      {"PASS('abc') + 'd'", Ok, "abcd"},
      {"PASS(2) * 3", Ok, "6"},
      {"ECHOUSER()", Ok, "77"},
      {"REFUSE(19)", OutOfRange, ""},
      {"REFUSE(4711)", 4711, ""},            // any code travels back
  };
  for (const TCase& c : cases) {
    const TOutcome r = Compute(handle.Id, c.Formula);
    if (c.Status == 0) {
      EXPECT_NE(r.Status, Ok) << c.Formula;
      continue;
    }
    EXPECT_EQ(r.Status, c.Status) << c.Formula;
    if (c.Status == Ok) {
      EXPECT_EQ(r.Text, c.Text) << c.Formula;
    }
  }
}

TEST(HostFunctions, FailuresOfTheHostNeverEscape) {
  TRegistered thrower("THROWER", KX_FLOAT, "", 0, &HostThrow);
  TRegistered garbage("GARBAGE", KX_FLOAT, "", 0, &HostGarbage);
  THandle handle;
  // An exception without a code of its own is 54, never a floating-point error (21).
  EXPECT_EQ(Compute(handle.Id, "THROWER()").Status, FormulaTooComplex);
  Compute(handle.Id, "GARBAGE()");  // whatever it reports, the library stays up
  EXPECT_EQ(Compute(handle.Id, "1+1").Text, "2");
}

TEST(HostFunctions, CannotFreeTheExpressionThatCallsThem) {
  TRegistered freeCaller("FREECALLER", KX_INTEGER, "", 0, &HostFreeCaller);
  const int32_t lowest = KXINITEXPRESSION(0);
  KXFREEEXPRESSION(lowest);
  THandle owner(lowest);  // the lowest free slot again: its UserData is its own handle
  ASSERT_EQ(owner.Id, lowest);
  EXPECT_EQ(Compute(owner.Id, "FREECALLER()").Text, "51");
  EXPECT_EQ(Compute(owner.Id, "1+1").Text, "2");  // still there
}

TEST(HostFunctions, UnregisteredByIdWhileCompiledFormulasKeepRunning) {
  TRegistered sum("HOSTSUM", KX_FLOAT, "ff", 2, &HostSum);
  TRegistered other("HOSTOTHER", KX_FLOAT, "ff", 2, &HostSum);
  THandle handle;
  ASSERT_EQ(KXSETEXPRESSION(handle.Id, "HOSTSUM(1, 2)"), Ok);
  const int16_t count = KXGETFUNCTIONCOUNT();
  EXPECT_EQ(KXUNREGISTERFUNCTION(sum.Id), Ok);
  EXPECT_EQ(KXGETFUNCTIONCOUNT(), count - 1);
  EXPECT_EQ(KXUNREGISTERFUNCTION(sum.Id), Ok);  // already gone: still 1
  double result = 0;
  EXPECT_EQ(KXGETFLOATRESULT(handle.Id, &result), Ok);
  EXPECT_EQ(result, 3.0);
  EXPECT_EQ(KXREPARSEEXPRESSION(handle.Id), UnknownIdentifier);
  EXPECT_EQ(Compute(handle.Id, "HOSTOTHER(1, 2)").Text, "3");  // nothing else went
  // Built-ins cannot be removed.
  for (int16_t id : {7000, 8999, 0, -1, -32768})
    EXPECT_EQ(KXUNREGISTERFUNCTION(id), InvalidFunction) << id;
  EXPECT_EQ(KXGETFUNCTIONCOUNT(), count - 1);
  EXPECT_EQ(Compute(handle.Id, "ABS(-2)").Text, "2");
}

TEST(HostFunctions, PrototypesInUpperCase) {
  TRegistered host("HOSTMIX", KX_STRING, "sfi", 1, &HostPass);
  struct TCase { const char* Name; int16_t Status; const char* Signature; uint8_t MinArgs; };
  const TCase cases[] = {
      {"atan2", Ok, "FF", 2}, {"ROUND", Ok, "FI", 1}, {"NOW", Ok, "", 0},
      {"hostmix", Ok, "SFI", 1}, {"SUM", Ok, "FFFFFFFFFFFFFFFF", 1},
      {"NOSUCH", InvalidFunction, "", 0}, {"PI", InvalidFunction, "", 0},
      {"AND", InvalidFunction, "", 0}, {nullptr, InvalidFunction, "", 0}};
  for (const TCase& c : cases) {
    char signature[18] = "#";
    uint8_t minArgs = 99;
    ASSERT_EQ(KXGETFUNCTIONPROTO(c.Name, 0, signature, &minArgs), c.Status)
        << (c.Name ? c.Name : "null");
    if (c.Status != Ok) continue;
    EXPECT_STREQ(signature, c.Signature) << c.Name;
    EXPECT_EQ(minArgs, c.MinArgs) << c.Name;
  }
  EXPECT_EQ(KXGETFUNCTIONPROTO("ABS", 0, nullptr, nullptr), Ok);
}

}  // namespace

namespace kxtest {
namespace {

// LIAR(n) fills its result record with another type than it was declared with: 0 an
// Integer, 1 an owned String, 2 a PChar of the host's, 3 a Float.
void Liar(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  static char text[] = "abc";
  static const unsigned char pas[] = "\x01x";
  switch (Args[0].Payload.Integer) {
    case 0: Result->Type = KX_INTEGER; Result->Payload.Integer = 5; break;
    case 1: Result->Type = KX_STRING; Result->Payload.String = KXSTRINGFROMPAS(pas); break;
    case 2: Result->Type = KX_PCHAR; Result->Flags = 0; Result->Payload.PChar = text; break;
    default: Result->Type = KX_FLOAT; Result->Payload.Float = 1.5; break;
  }
}

// A result of another type than declared fails the call with 33 and is never read as the
// declared type; an owned payload is released (the sanitizers see a leak or a bad read).
TEST(HostFunctions, AResultOfAnotherTypeThanDeclaredFails) {
  const TRegistered text("LIARS", KX_STRING, "i", 1, &Liar);
  const TRegistered date("LIARD", KX_DATE, "i", 1, &Liar);
  ASSERT_GE(text.Id, 9000);
  ASSERT_GE(date.Id, 9000);
  for (const TEvalCase& c : {TEvalCase{"UPPER(LIARS(0))", InvalidType, 0, ""},
                             TEvalCase{"UPPER(LIARS(2))", InvalidType, 0, ""},
                             TEvalCase{"LENGTH(LIARS(3))", InvalidType, 0, ""},
                             TEvalCase{"UPPER(LIARS(1))", Ok, KX_STRING, "X"},
                             TEvalCase{"DAY(LIARD(1))", InvalidType, 0, ""},
                             TEvalCase{"LIARD(3) + 1", InvalidType, 0, ""},
                             TEvalCase{"LIARD(0)", InvalidType, 0, ""}}) {
    SCOPED_TRACE(c.Formula);
    const TEvalResult r = Eval(c.Formula);
    EXPECT_EQ(r.Status, c.Status);
    if (c.Status == Ok) {
      EXPECT_EQ(r.Text, c.Text);
    }
  }
}

}  // namespace
}  // namespace kxtest

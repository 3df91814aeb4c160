// Host functions through the public header: registration, calls, prototypes, removal.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "kxeval.h"

extern "C" {
void HostSum(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t);
void HostPass(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t);
void HostEchoUser(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t);
void HostRefuse(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t);
void HostGarbage(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t);
}

namespace {

constexpr int16_t StatusOk = 1;
constexpr int16_t StatusUnknownIdentifier = 5;
constexpr int16_t StatusInvalidFunction = 13;
constexpr int16_t StatusOutOfRange = 19;
constexpr int16_t StatusDuplicateIdentifier = 30;
constexpr int16_t StatusInvalidType = 33;

// A C++ host whose function throws: the library must turn it into a status.
void HostThrow(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t) {
  throw std::runtime_error("host failure");
}

// Tries to free the handle whose formula is calling it (its UserData), and reports what
// the library said.
void HostFreeCaller(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t UserData) {
  Result->Payload.Integer = KXFREEEXPRESSION(UserData);
}

// Frees its handle, so every test leaves the table as it found it.
struct THandle {
  explicit THandle(int32_t UserData = 0) : Value(KXINITEXPRESSION(UserData)) {}
  ~THandle() { KXFREEEXPRESSION(Value); }
  int32_t Value;
};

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

struct TResult { int16_t Status; std::string Text; };

TResult Compute(int32_t Handle, const char* Formula) {
  const int16_t set = KXSETEXPRESSION(Handle, Formula);
  if (set != StatusOk) return {set, ""};
  char buffer[256] = "";
  const int16_t status = KXEVALUATE(Handle, buffer, 255);
  return {status, buffer};
}

TEST(HostFunctions, IdsCountUpAlsoPastFailures) {
  const int16_t count = KXGETFUNCTIONCOUNT();
  TRegistered first("HOSTSUM", KX_FLOAT, "ff", 2, &HostSum);
  TRegistered second("HOSTSUM2", KX_FLOAT, "ff", 1, &HostSum);
  ASSERT_GE(first.Id, 9000);  // 9000 itself when nothing was registered before in this load
  EXPECT_EQ(second.Id, first.Id + 1);
  EXPECT_EQ(KXGETFUNCTIONCOUNT(), count + 2);
  // Refusals after the name and procedure checks still use up an id.
  EXPECT_EQ(KXREGISTERFUNCTION("SIN", KX_FLOAT, "f", 1, &HostSum), StatusDuplicateIdentifier);
  EXPECT_EQ(KXREGISTERFUNCTION("PI", KX_FLOAT, "f", 1, &HostSum), StatusDuplicateIdentifier);
  EXPECT_EQ(KXREGISTERFUNCTION("HOSTSUM", KX_FLOAT, "f", 1, &HostSum), StatusDuplicateIdentifier);
  EXPECT_EQ(KXREGISTERFUNCTION("TOOFEW", KX_FLOAT, "ff", 3, &HostSum), StatusOutOfRange);
  EXPECT_EQ(KXREGISTERFUNCTION("BADLETTER", KX_FLOAT, "fx", 1, &HostSum), StatusInvalidType);
  EXPECT_EQ(KXREGISTERFUNCTION("BADRESULT", KX_NOVALUE, "f", 1, &HostSum), StatusInvalidType);
  // A missing name or procedure is refused before an id is taken.
  EXPECT_EQ(KXREGISTERFUNCTION(nullptr, KX_FLOAT, "f", 1, &HostSum), StatusInvalidFunction);
  EXPECT_EQ(KXREGISTERFUNCTION("NOPROC", KX_FLOAT, "f", 1, nullptr), StatusInvalidFunction);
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
      {"HOSTSUM(1.5, 2)", StatusOk, "3.5"},  // the Integer argument arrives as Float
      {"hostsum(4)", StatusOk, "4"},
      {"HOSTSUM(1, 2, 3)", 0, ""},           // too many: a compile failure
      {"PASS('abc') + 'd'", StatusOk, "abcd"},
      {"PASS(2) * 3", StatusOk, "6"},
      {"ECHOUSER()", StatusOk, "77"},
      {"REFUSE(19)", StatusOutOfRange, ""},
      {"REFUSE(4711)", 4711, ""},            // any code travels back
  };
  for (const TCase& c : cases) {
    const TResult r = Compute(handle.Value, c.Formula);
    if (c.Status == 0) {
      EXPECT_NE(r.Status, StatusOk) << c.Formula;
      continue;
    }
    EXPECT_EQ(r.Status, c.Status) << c.Formula;
    if (c.Status == StatusOk) {
      EXPECT_EQ(r.Text, c.Text) << c.Formula;
    }
  }
}

TEST(HostFunctions, FailuresOfTheHostNeverEscape) {
  TRegistered thrower("THROWER", KX_FLOAT, "", 0, &HostThrow);
  TRegistered garbage("GARBAGE", KX_FLOAT, "", 0, &HostGarbage);
  THandle handle;
  EXPECT_NE(Compute(handle.Value, "THROWER()").Status, StatusOk);
  Compute(handle.Value, "GARBAGE()");  // whatever it reports, the library stays up
  EXPECT_EQ(Compute(handle.Value, "1+1").Text, "2");
}

TEST(HostFunctions, CannotFreeTheExpressionThatCallsThem) {
  TRegistered freeCaller("FREECALLER", KX_INTEGER, "", 0, &HostFreeCaller);
  const int32_t lowest = KXINITEXPRESSION(0);
  KXFREEEXPRESSION(lowest);
  THandle owner(lowest);  // the lowest free slot again: its UserData is its own handle
  ASSERT_EQ(owner.Value, lowest);
  EXPECT_EQ(Compute(owner.Value, "FREECALLER()").Text, "51");
  EXPECT_EQ(Compute(owner.Value, "1+1").Text, "2");  // still there
}

TEST(HostFunctions, UnregisteredByIdWhileCompiledFormulasKeepRunning) {
  TRegistered sum("HOSTSUM", KX_FLOAT, "ff", 2, &HostSum);
  TRegistered other("HOSTOTHER", KX_FLOAT, "ff", 2, &HostSum);
  THandle handle;
  ASSERT_EQ(KXSETEXPRESSION(handle.Value, "HOSTSUM(1, 2)"), StatusOk);
  const int16_t count = KXGETFUNCTIONCOUNT();
  EXPECT_EQ(KXUNREGISTERFUNCTION(sum.Id), StatusOk);
  EXPECT_EQ(KXGETFUNCTIONCOUNT(), count - 1);
  EXPECT_EQ(KXUNREGISTERFUNCTION(sum.Id), StatusOk);  // already gone: still 1
  double result = 0;
  EXPECT_EQ(KXGETFLOATRESULT(handle.Value, &result), StatusOk);
  EXPECT_EQ(result, 3.0);
  EXPECT_EQ(KXREPARSEEXPRESSION(handle.Value), StatusUnknownIdentifier);
  EXPECT_EQ(Compute(handle.Value, "HOSTOTHER(1, 2)").Text, "3");  // nothing else went
  // Built-ins cannot be removed.
  for (int16_t id : {7000, 8999, 0, -1, -32768})
    EXPECT_EQ(KXUNREGISTERFUNCTION(id), StatusInvalidFunction) << id;
  EXPECT_EQ(KXGETFUNCTIONCOUNT(), count - 1);
  EXPECT_EQ(Compute(handle.Value, "ABS(-2)").Text, "2");
}

TEST(HostFunctions, PrototypesInUpperCase) {
  TRegistered host("HOSTMIX", KX_STRING, "sfi", 1, &HostPass);
  struct TCase { const char* Name; int16_t Status; const char* Signature; uint8_t MinArgs; };
  const TCase cases[] = {
      {"atan2", StatusOk, "FF", 2}, {"ROUND", StatusOk, "FI", 1}, {"NOW", StatusOk, "", 0},
      {"hostmix", StatusOk, "SFI", 1}, {"SUM", StatusOk, "FFFFFFFFFFFFFFFF", 1},
      {"NOSUCH", StatusInvalidFunction, "", 0}, {"PI", StatusInvalidFunction, "", 0},
      {"AND", StatusInvalidFunction, "", 0}, {nullptr, StatusInvalidFunction, "", 0}};
  for (const TCase& c : cases) {
    char signature[18] = "#";
    uint8_t minArgs = 99;
    ASSERT_EQ(KXGETFUNCTIONPROTO(c.Name, 0, signature, &minArgs), c.Status)
        << (c.Name ? c.Name : "null");
    if (c.Status != StatusOk) continue;
    EXPECT_STREQ(signature, c.Signature) << c.Name;
    EXPECT_EQ(minArgs, c.MinArgs) << c.Name;
  }
  EXPECT_EQ(KXGETFUNCTIONPROTO("ABS", 0, nullptr, nullptr), StatusOk);
}

}  // namespace

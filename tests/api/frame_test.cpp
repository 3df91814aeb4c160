// The frame through the public header: handles, error texts and error positions.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kxeval.h"

namespace {

constexpr int16_t StatusOk = 1;
constexpr int16_t StatusInvalidHandle = 50;

// Frees its handle, so every test leaves the table as it found it: empty.
class THandle {
 public:
  explicit THandle(int32_t UserData = 0) : Value(KXINITEXPRESSION(UserData)) {}
  ~THandle() { Free(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  void Free() {
    if (Value >= 0) KXFREEEXPRESSION(Value);
    Value = -1;
  }
  int32_t Value;
};

std::string ErrorString(int16_t Code, uint16_t MaxLen = 255) {
  char buffer[300];
  std::memset(buffer, '#', sizeof buffer);
  KXGETERRORSTRING(Code, buffer, MaxLen);
  return buffer;
}

TEST(Handles, LowestEmptySlotIsReused) {
  THandle a, b;
  EXPECT_EQ(a.Value, 0);
  EXPECT_EQ(b.Value, 1);
  a.Free();
  THandle c;
  EXPECT_EQ(c.Value, 0);
  int16_t pos = 0;
  EXPECT_EQ(KXGETERRORPOS(b.Value, &pos), StatusOk);  // unaffected
  THandle d;
  EXPECT_EQ(d.Value, 2);
  b.Free();
  THandle e;
  EXPECT_EQ(e.Value, 1);  // not 3
}

TEST(Handles, OnlyTheLow16BitsAreRead) {
  THandle a;
  ASSERT_EQ(a.Value, 0);
  int16_t pos = 0;
  EXPECT_EQ(KXGETERRORPOS(65536, &pos), StatusOk);       // slot 0
  EXPECT_EQ(KXGETERRORPOS(0x7FFF0000, &pos), StatusOk);  // slot 0 too
  for (int32_t handle : {-1, 65535, 1, 32767, -32768, 0x10001}) {
    pos = 7;
    EXPECT_EQ(KXGETERRORPOS(handle, &pos), StatusInvalidHandle) << handle;
    EXPECT_EQ(pos, -1) << handle;
  }
  // Freeing an empty slot succeeds; only a slot number outside the table is refused.
  for (int32_t handle : {-1, 65535, -32768, 0x7FFFFFFF})
    EXPECT_EQ(KXFREEEXPRESSION(handle), StatusInvalidHandle) << handle;
  EXPECT_EQ(KXFREEEXPRESSION(65536), StatusOk);  // frees slot 0
  a.Value = -1;
  EXPECT_EQ(KXGETERRORPOS(0, &pos), StatusInvalidHandle);
}

TEST(Handles, FreeingTwiceSucceedsAndLeavesTheHandleInvalid) {
  THandle a;
  EXPECT_EQ(KXFREEEXPRESSION(a.Value), StatusOk);
  EXPECT_EQ(KXFREEEXPRESSION(a.Value), StatusOk);
  int16_t pos = 3;
  EXPECT_EQ(KXGETERRORPOS(a.Value, &pos), StatusInvalidHandle);
  EXPECT_EQ(pos, -1);
  a.Value = -1;
}

TEST(Handles, TableStopsAt32768Slots) {
  std::vector<int32_t> handles;
  for (int32_t i = 0; i < 32768; ++i) {
    const int32_t handle = KXINITEXPRESSION(i);
    ASSERT_EQ(handle, i);
    handles.push_back(handle);
  }
  EXPECT_EQ(KXINITEXPRESSION(0), -1);
  int16_t pos = 0;
  EXPECT_EQ(KXGETERRORPOS(32767, &pos), StatusOk);
  EXPECT_EQ(KXFREEEXPRESSION(12345), StatusOk);
  EXPECT_EQ(KXINITEXPRESSION(0), 12345);  // a freed slot is still handed out
  for (int32_t handle : handles) EXPECT_EQ(KXFREEEXPRESSION(handle), StatusOk);
}

TEST(ErrorPos, IsMinusOneWithoutAFailedCompilation) {
  THandle a;
  int16_t pos = 9;
  EXPECT_EQ(KXGETERRORPOS(a.Value, &pos), StatusOk);
  EXPECT_EQ(pos, -1);
  EXPECT_EQ(KXGETERRORPOS(a.Value, nullptr), StatusOk);
  EXPECT_EQ(KXGETERRORPOS(-1, nullptr), StatusInvalidHandle);
}

TEST(ErrorPos, ReportsWhereTheLastCompilationFailed) {
  THandle a;
  int16_t pos = -1;
  ASSERT_NE(KXSETEXPRESSION(a.Value, "1 + #"), StatusOk);
  EXPECT_EQ(KXGETERRORPOS(a.Value, &pos), StatusOk);
  EXPECT_GT(pos, 0);
  ASSERT_EQ(KXSETEXPRESSION(a.Value, "1 + 2"), StatusOk);
  EXPECT_EQ(KXGETERRORPOS(a.Value, &pos), StatusOk);
  EXPECT_EQ(pos, -1);
}

// Every export that takes a handle refuses one that names no expression, and writes
// nothing through its out parameters.
TEST(Handles, InvalidHandlesGive50Everywhere) {
  THandle freed;
  const int32_t emptied = freed.Value;
  freed.Free();
  char text[8] = "#";
  TExprValue value;
  double x = 0;
  int32_t n = 0;
  int16_t b = 0;
  uint8_t type = 0;
  void* address = nullptr;
  const std::vector<std::function<int16_t(int32_t)>> calls = {
      [&](int32_t h) { return KXSETEXPRESSION(h, "1"); },
      [&](int32_t h) { return KXREPARSEEXPRESSION(h); },
      [&](int32_t h) { return KXGETEXPRESSION(h, text, 7); },
      [&](int32_t h) { return KXCLEAREXPRESSION(h); },
      [&](int32_t h) { return KXGETRETURNTYPE(h); },
      [&](int32_t h) { return KXEVALUATE(h, text, 7); },
      [&](int32_t h) { return KXEVALUATEPRIM(h, &value); },
      [&](int32_t h) { return KXGETSTRINGRESULT(h, text, 7); },
      [&](int32_t h) { return KXGETFLOATRESULT(h, &x); },
      [&](int32_t h) { return KXGETBOOLEANRESULT(h, &b); },
      [&](int32_t h) { return KXGETINTEGERRESULT(h, &n); },
      [&](int32_t h) { return KXGETDATERESULT(h, &x); },
      [&](int32_t h) { return KXADDVARIABLE(h, "V", KX_INTEGER); },
      [&](int32_t h) { return KXPARSEADDVARIABLE(h, "V", "1"); },
      [&](int32_t h) { return KXSETVARIABLEPRIM(h, "V", &value); },
      [&](int32_t h) { return KXSETVARFROMSTRING(h, "V", "1"); },
      [&](int32_t h) { return KXSETSTRINGVARIABLE(h, "V", "1"); },
      [&](int32_t h) { return KXSETINTEGERVARIABLE(h, "V", 1); },
      [&](int32_t h) { return KXSETFLOATVARIABLE(h, "V", 1); },
      [&](int32_t h) { return KXSETBOOLEANVARIABLE(h, "V", 1); },
      [&](int32_t h) { return KXSETDATEVARIABLE(h, "V", 1); },
      [&](int32_t h) { return KXGETVARIABLEPRIM(h, "V", &value); },
      [&](int32_t h) { return KXGETVARASSTRING(h, "V", text, 7); },
      [&](int32_t h) { return KXGETSTRINGVARIABLE(h, "V", text, 7); },
      [&](int32_t h) { return KXGETINTEGERVARIABLE(h, "V", &n); },
      [&](int32_t h) { return KXGETFLOATVARIABLE(h, "V", &x); },
      [&](int32_t h) { return KXGETBOOLEANVARIABLE(h, "V", &b); },
      [&](int32_t h) { return KXGETDATEVARIABLE(h, "V", &x); },
      [&](int32_t h) { return KXPEEKVARIABLE(h, 0, text, 7, &value); },
      [&](int32_t h) { return KXPEEKVARVB(h, 0, text, 7, &b, text, 7); },
      [&](int32_t h) { return KXGETVARPTR(h, "V", &type, &address); },
      [&](int32_t h) { return KXFREEVARIABLE(h, "V"); },
      [&](int32_t h) { return KXFREEVARIABLELIST(h); },
      [&](int32_t h) { return static_cast<int16_t>(-KXGETVARIABLECOUNT(h)); },  // -50
      [&](int32_t h) { return KXSETVARIABLECALLBACKS(h, nullptr, nullptr, nullptr, 0); },
  };
  for (int32_t handle : {-1, 65535, -32768, emptied, emptied + 65536}) {
    for (std::size_t i = 0; i < calls.size(); ++i)
      EXPECT_EQ(calls[i](handle), StatusInvalidHandle) << "call " << i << ", handle " << handle;
  }
  EXPECT_STREQ(text, "#");
}

struct TMessageCase { int16_t Code; uint16_t MaxLen; const char* Text; };
void PrintTo(const TMessageCase& c, std::ostream* os) { *os << c.Code << "/" << c.MaxLen; }
class ErrorStrings : public ::testing::TestWithParam<TMessageCase> {};
TEST_P(ErrorStrings, AreCutToMaxLen) {
  EXPECT_EQ(ErrorString(GetParam().Code, GetParam().MaxLen), GetParam().Text);
}
INSTANTIATE_TEST_SUITE_P(Codes, ErrorStrings, ::testing::Values(
    TMessageCase{50, 255, "InvaIid handle passed to DLL function"},
    TMessageCase{50, 5, "InvaI"}, TMessageCase{50, 0, ""},
    TMessageCase{1, 255, "The operation was successful"},
    TMessageCase{10, 255, "Type mismatch. Incompatible operand types in expression"},
    TMessageCase{27, 255, "Missing Operator"},
    TMessageCase{51, 255, "An invalid or NULL callback passed to DLL"},
    TMessageCase{54, 255, "Formula too complex"},
    TMessageCase{33, 255,
                 "Invalid type passed to function or operation between two incompatible "
                 "operands"},
    TMessageCase{0, 255, ""}, TMessageCase{34, 255, ""}, TMessageCase{49, 255, ""},
    TMessageCase{52, 255, ""}, TMessageCase{53, 255, ""}, TMessageCase{55, 255, ""},
    TMessageCase{6999, 255, ""}, TMessageCase{-32768, 255, ""},
    // Codes read as unsigned reach the function and keyword names.
    TMessageCase{7000, 255, "ABS"}, TMessageCase{7121, 255, "YEAR"},
    TMessageCase{7507, 255, "TRUE"}, TMessageCase{-1, 255, ""}));

TEST(ErrorStrings, EveryProducedCodeHasAMessage) {
  for (int16_t code = 1; code <= 33; ++code) EXPECT_FALSE(ErrorString(code).empty()) << code;
  KXGETERRORSTRING(50, nullptr, 255);  // a null buffer receives nothing
}

}  // namespace

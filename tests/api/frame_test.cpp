// The frame through the public header: handles, error texts and error positions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;

// The buffer starts full of '#' rather than zeros, so the result equals the expected text only if
// the call itself ended it with a zero. With MaxLen 0 that zero must land in the first byte. 300
// bytes hold the default 255 characters and their terminator.
std::string ErrorString(int16_t Code, uint16_t MaxLen = 255) {
  char buffer[300];
  std::memset(buffer, '#', sizeof buffer);
  KXGETERRORSTRING(Code, buffer, MaxLen);
  return buffer;
}

// The exact numbers need an empty table at the start, so a handle leaked by an earlier test in the
// same process would break them. With slots 0 and 1 taken again by c and b, d gets 2; freeing b
// then makes 1 the lowest gap for e.
TEST(Handles, LowestEmptySlotIsReused) {
  THandle a, b;
  EXPECT_EQ(a.Id, 0);
  EXPECT_EQ(b.Id, 1);
  a.Free();
  THandle c;
  EXPECT_EQ(c.Id, 0);
  int16_t pos = 0;
  EXPECT_EQ(KXGETERRORPOS(b.Id, &pos), Ok);  // unaffected
  THandle d;
  EXPECT_EQ(d.Id, 2);
  b.Free();
  THandle e;
  EXPECT_EQ(e.Id, 1);  // not 3
}

// The low half is taken as a signed number: 65535 and 0x7FFFFFFF both become -1, outside the
// table, while 0x10001 becomes 1, a valid slot number that holds nothing here.
TEST(Handles, OnlyTheLow16BitsAreRead) {
  THandle a;
  ASSERT_EQ(a.Id, 0);
  int16_t pos = 0;
  EXPECT_EQ(KXGETERRORPOS(65536, &pos), Ok);       // slot 0
  EXPECT_EQ(KXGETERRORPOS(0x7FFF0000, &pos), Ok);  // slot 0 too
  for (int32_t handle : {-1, 65535, 1, 32767, -32768, 0x10001}) {
    // Preset to a value the call never reports here, so the -1 below proves that a refused handle
    // still gets its position written.
    pos = 7;
    EXPECT_EQ(KXGETERRORPOS(handle, &pos), InvalidHandle) << handle;
    EXPECT_EQ(pos, -1) << handle;
  }
  // Freeing an empty slot succeeds; only a slot number outside the table is refused.
  for (int32_t handle : {-1, 65535, -32768, 0x7FFFFFFF})
    EXPECT_EQ(KXFREEEXPRESSION(handle), InvalidHandle) << handle;
  EXPECT_EQ(KXFREEEXPRESSION(65536), Ok);  // frees slot 0
  // Slot 0 was freed behind the object's back; -1 keeps anything done through a later from
  // reaching a slot it no longer owns.
  a.Id = -1;
  EXPECT_EQ(KXGETERRORPOS(0, &pos), InvalidHandle);
}

TEST(Handles, FreeingTwiceSucceedsAndLeavesTheHandleInvalid) {
  THandle a;
  EXPECT_EQ(KXFREEEXPRESSION(a.Id), Ok);
  EXPECT_EQ(KXFREEEXPRESSION(a.Id), Ok);
  int16_t pos = 3;
  EXPECT_EQ(KXGETERRORPOS(a.Id, &pos), InvalidHandle);
  EXPECT_EQ(pos, -1);
  a.Id = -1;
}

// Slots run from 0 to 32767, the largest number a signed 16-bit handle can carry. Each must come
// back in order, so this too needs an empty table at the start.
TEST(Handles, TableStopsAt32768Slots) {
  std::vector<int32_t> handles;
  for (int32_t i = 0; i < 32768; ++i) {
    const int32_t handle = KXINITEXPRESSION(i);
    ASSERT_EQ(handle, i);
    handles.push_back(handle);
  }
  EXPECT_EQ(KXINITEXPRESSION(0), -1);
  int16_t pos = 0;
  EXPECT_EQ(KXGETERRORPOS(32767, &pos), Ok);
  EXPECT_EQ(KXFREEEXPRESSION(12345), Ok);
  // The argument does not choose the slot: 0 is passed, and the only gap, 12345, is returned.
  EXPECT_EQ(KXINITEXPRESSION(0), 12345);  // a freed slot is still handed out
  // Slot 12345 is in use again, so this one pass empties the whole table for the tests that expect
  // to start at slot 0.
  for (int32_t handle : handles) EXPECT_EQ(KXFREEEXPRESSION(handle), Ok);
}

TEST(ErrorPos, IsMinusOneWithoutAFailedCompilation) {
  THandle a;
  int16_t pos = 9;
  EXPECT_EQ(KXGETERRORPOS(a.Id, &pos), Ok);
  EXPECT_EQ(pos, -1);
  // A null position pointer is accepted, and the status still tells a valid handle from an invalid
  // one.
  EXPECT_EQ(KXGETERRORPOS(a.Id, nullptr), Ok);
  EXPECT_EQ(KXGETERRORPOS(-1, nullptr), InvalidHandle);
}

TEST(ErrorPos, ReportsWhereTheLastCompilationFailed) {
  THandle a;
  int16_t pos = -1;
  ASSERT_NE(KXSETEXPRESSION(a.Id, "1 + #"), Ok);
  EXPECT_EQ(KXGETERRORPOS(a.Id, &pos), Ok);
  EXPECT_GT(pos, 0);
  // A successful compilation clears the position left by the failed one.
  ASSERT_EQ(KXSETEXPRESSION(a.Id, "1 + 2"), Ok);
  EXPECT_EQ(KXGETERRORPOS(a.Id, &pos), Ok);
  EXPECT_EQ(pos, -1);
}

// Every export that takes a handle refuses one that names no expression, and writes
// nothing through its out parameters.
TEST(Handles, InvalidHandlesGive50Everywhere) {
  THandle freed;
  // Kept before Free, as the number is needed afterwards. Adding 65536 in the list below gives the
  // same empty slot through the ignored upper half.
  const int32_t emptied = freed.Id;
  freed.Free();
  THandleCallOutputs out;
  std::vector<THandleCall> calls = FormulaCalls(out);
  for (THandleCall& call : VariableCalls(out)) calls.push_back(std::move(call));
  // This export returns a count, with failures as negative statuses; the sign is turned so that
  // -50 compares equal to InvalidHandle like the rest.
  calls.push_back([](int32_t h) { return static_cast<int16_t>(-KXGETVARIABLECOUNT(h)); });  // -50
  for (int32_t handle : {-1, 65535, -32768, emptied, emptied + 65536}) {
    for (std::size_t i = 0; i < calls.size(); ++i)
      EXPECT_EQ(calls[i](handle), InvalidHandle) << "call " << i << ", handle " << handle;
  }
  // Checked once after all calls and handles, since they share out and a write by any of them
  // would remain visible.
  EXPECT_STREQ(out.Text, "x");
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
  // Nothing is compared here; the test passes if the call returns.
  KXGETERRORSTRING(50, nullptr, 255);  // a null buffer receives nothing
}

}  // namespace

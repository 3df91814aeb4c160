// Library-wide constants through the public header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kxeval.h"

namespace {

constexpr int16_t StatusOk = 1;
constexpr int16_t StatusUnknownIdentifier = 5;
constexpr int16_t StatusTypeMismatch = 10;
constexpr int16_t StatusMissingVariable = 12;
constexpr int16_t StatusDuplicateIdentifier = 30;

// Packed members are read by value: the test macros would bind a misaligned reference.
template <class T>
T Read(T Member) { return Member; }

struct TResult { int16_t Status; std::string Text; };

TResult Eval(const char* Formula) {
  char buffer[256] = "";
  uint8_t type = 0;
  const int16_t status = KXEVALEXPRESSION(Formula, &type, buffer, 255);
  return {status, buffer};
}

std::string ConstantText(const char* Name, uint16_t MaxLen = 255) {
  char buffer[256] = "#";
  const int16_t status = KXGETCONSTASSTRING(Name, buffer, MaxLen);
  return status == StatusOk ? std::string(buffer) : "<" + std::to_string(status) + ">";
}

// Removes the constants a test defines, whatever way it ends.
struct TConstants {
  std::vector<const char*> Names;
  ~TConstants() {
    for (const char* name : Names) KXFREECONSTANT(name);
  }
};

TEST(Constants, DefinedFromEachKindOfValue) {
  TConstants cleanup{{"Tax", "Greeting", "Xmas", "Yes", "Twice", "Cut"}};
  EXPECT_EQ(KXADDNUMERICCONSTANT("Tax", 0.05), StatusOk);
  EXPECT_EQ(KXADDSTRINGCONSTANT("Greeting", "hi"), StatusOk);
  EXPECT_EQ(KXADDDATECONSTANT("Xmas", 728652.0), StatusOk);
  EXPECT_EQ(KXADDBOOLEANCONSTANT("Yes", -5), StatusOk);
  EXPECT_EQ(KXPARSEADDCONSTANT("Twice", "2*TAX"), StatusOk);
  EXPECT_EQ(KXADDSTRINGCONSTANT("Cut", std::string(300, 'c').c_str()), StatusOk);
  EXPECT_EQ(ConstantText("tax"), "0.05");  // names ignore case
  EXPECT_EQ(ConstantText("TAX", 2), "0.");
  EXPECT_EQ(ConstantText("Greeting"), "hi");
  EXPECT_EQ(ConstantText("Xmas"), "12/25/95");
  EXPECT_EQ(ConstantText("Yes"), "TRUE");
  EXPECT_EQ(ConstantText("Twice"), "0.1");
  EXPECT_EQ(ConstantText("Cut"), std::string(255, 'c'));
  EXPECT_EQ(KXGETCONSTASSTRING("Tax", nullptr, 255), StatusOk);
  EXPECT_EQ(Eval("TAX*100").Text, "5");
  EXPECT_EQ(Eval("Greeting + '!'").Text, "hi!");
}

TEST(Constants, NamesAreUniqueAcrossAllSymbols) {
  TConstants cleanup{{"Tax"}};
  ASSERT_EQ(KXADDNUMERICCONSTANT("Tax", 0.05), StatusOk);
  EXPECT_EQ(KXADDNUMERICCONSTANT("tax", 1), StatusDuplicateIdentifier);
  EXPECT_EQ(KXADDNUMERICCONSTANT("ABS", 1), StatusDuplicateIdentifier);  // a function
  EXPECT_EQ(KXADDNUMERICCONSTANT("RATE", 1), StatusDuplicateIdentifier);
  EXPECT_EQ(KXADDBOOLEANCONSTANT("and", 1), StatusDuplicateIdentifier);  // a keyword
  EXPECT_EQ(KXPARSEADDCONSTANT("PI", "1"), StatusDuplicateIdentifier);
  EXPECT_EQ(KXADDSTRINGCONSTANT("Tax", "x"), StatusDuplicateIdentifier);  // no leak either
  EXPECT_EQ(ConstantText("Tax"), "0.05");
}

TEST(Constants, ReadBackAsTheHostsOwnCopy) {
  TConstants cleanup{{"Greeting"}};
  ASSERT_EQ(KXADDSTRINGCONSTANT("Greeting", "hello"), StatusOk);
  TExprValue a, b;
  ASSERT_EQ(KXGETCONSTANTPRIM("Greeting", &a), StatusOk);
  ASSERT_EQ(KXGETCONSTANTPRIM("GREETING", &b), StatusOk);
  EXPECT_EQ(a.Type, KX_STRING);
  EXPECT_EQ(a.Flags & KX_OWNS_PAYLOAD, KX_OWNS_PAYLOAD);
  EXPECT_NE(Read(a.Payload.String), Read(b.Payload.String));  // separate copies
  const unsigned char* s = a.Payload.String;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s + 1), s[0]), "hello");
  KXFREEVALUE(&a);
  KXFREEVALUE(&b);

  TExprValue truth;
  ASSERT_EQ(KXGETCONSTANTPRIM("TRUE", &truth), StatusOk);
  EXPECT_EQ(truth.Type, KX_BOOLEAN);
  EXPECT_EQ(truth.Payload.Boolean, 1);
  TExprValue pi;
  ASSERT_EQ(KXGETCONSTANTPRIM("pi", &pi), StatusOk);
  EXPECT_EQ(Read(pi.Payload.Float), 3.141592653589793);
}

TEST(Constants, RecordsAreTakenOverOrCopied) {
  TConstants cleanup{{"Owned", "Borrowed"}};
  // A record owning a library string: the table takes the string over.
  TExprValue owned;
  std::memset(&owned, 0, sizeof owned);
  owned.Flags = KX_OWNS_PAYLOAD;
  owned.Type = KX_STRING;
  owned.Payload.String = KXCREATESTRING("mine");
  EXPECT_EQ(KXADDCONSTANTPRIM("Owned", &owned), StatusOk);
  // A borrowed record: the host keeps its storage, the table keeps a copy.
  unsigned char text[] = {3, 'a', 'b', 'c'};
  TExprValue borrowed;
  std::memset(&borrowed, 0, sizeof borrowed);
  borrowed.Type = KX_STRING;
  borrowed.Payload.String = text;
  EXPECT_EQ(KXADDCONSTANTPRIM("Borrowed", &borrowed), StatusOk);
  text[1] = 'x';
  EXPECT_EQ(ConstantText("Owned"), "mine");
  EXPECT_EQ(ConstantText("Borrowed"), "abc");

  TExprValue none;
  std::memset(&none, 0, sizeof none);
  none.Type = KX_NOVALUE;
  EXPECT_EQ(KXADDCONSTANTPRIM("Nothing", &none), StatusTypeMismatch);
  none.Type = 200;
  EXPECT_EQ(KXADDCONSTANTPRIM("Nothing", &none), StatusTypeMismatch);
  EXPECT_EQ(KXADDCONSTANTPRIM("Nothing", nullptr), StatusMissingVariable);
  EXPECT_EQ(ConstantText("Nothing"), "<5>");
}

TEST(Constants, MissingNamesAndFailingFormulas) {
  TExprValue v;
  EXPECT_EQ(KXGETCONSTANTPRIM("NoSuchConstant", &v), StatusUnknownIdentifier);
  EXPECT_EQ(KXGETCONSTANTPRIM("ABS", &v), StatusUnknownIdentifier);  // functions do not count
  EXPECT_EQ(KXGETCONSTANTPRIM(nullptr, &v), StatusUnknownIdentifier);
  EXPECT_EQ(KXGETCONSTANTPRIM("PI", nullptr), StatusMissingVariable);
  EXPECT_EQ(KXGETCONSTASSTRING(nullptr, nullptr, 0), StatusUnknownIdentifier);
  EXPECT_EQ(KXADDNUMERICCONSTANT(nullptr, 1), StatusUnknownIdentifier);
  EXPECT_EQ(KXADDSTRINGCONSTANT(nullptr, nullptr), StatusUnknownIdentifier);
  EXPECT_EQ(KXPARSEADDCONSTANT(nullptr, "1"), StatusUnknownIdentifier);
  EXPECT_EQ(KXFREECONSTANT(nullptr), StatusOk);
  EXPECT_EQ(KXFREECONSTANT("NoSuchConstant"), StatusOk);
  EXPECT_EQ(KXFREECONSTANT("ABS"), StatusOk);  // only constants are removed
  EXPECT_EQ(Eval("ABS(-1)").Text, "1");

  const int16_t failed = Eval("1/0").Status;
  EXPECT_EQ(KXPARSEADDCONSTANT("Broken", "1/0"), failed);
  EXPECT_EQ(KXPARSEADDCONSTANT("Broken", "1+"), Eval("1+").Status);
  EXPECT_EQ(KXPARSEADDCONSTANT("Broken", nullptr), Eval(nullptr).Status);
  EXPECT_EQ(ConstantText("Broken"), "<5>");  // no constant was made
  TConstants cleanup{{"Empty"}};
  EXPECT_EQ(KXADDSTRINGCONSTANT("Empty", nullptr), StatusOk);  // null text reads as empty
  EXPECT_EQ(ConstantText("Empty"), "");
}

TEST(Constants, CompiledFormulasKeepTheValueTheySaw) {
  TConstants cleanup{{"Tax"}};
  ASSERT_EQ(KXADDNUMERICCONSTANT("Tax", 0.05), StatusOk);
  const int32_t handle = KXINITEXPRESSION(0);
  ASSERT_EQ(KXSETEXPRESSION(handle, "TAX*100"), StatusOk);
  ASSERT_EQ(KXFREECONSTANT("Tax"), StatusOk);
  ASSERT_EQ(KXADDNUMERICCONSTANT("Tax", 1), StatusOk);
  double result = 0;
  EXPECT_EQ(KXGETFLOATRESULT(handle, &result), StatusOk);
  EXPECT_EQ(result, 5.0);
  EXPECT_EQ(KXREPARSEEXPRESSION(handle), StatusOk);  // a new compilation sees the new value
  EXPECT_EQ(KXGETFLOATRESULT(handle, &result), StatusOk);
  EXPECT_EQ(result, 100.0);
  ASSERT_EQ(KXFREECONSTANT("Tax"), StatusOk);
  EXPECT_EQ(KXREPARSEEXPRESSION(handle), StatusUnknownIdentifier);
  KXFREEEXPRESSION(handle);
}

TEST(Constants, FreeingAllRemovesTheBuiltInOnesToo) {
  ASSERT_EQ(KXADDNUMERICCONSTANT("Tax", 0.05), StatusOk);
  const int32_t handle = KXINITEXPRESSION(0);
  ASSERT_EQ(KXSETEXPRESSION(handle, "PI + TAX"), StatusOk);
  EXPECT_EQ(KXFREECONSTANTS(), StatusOk);
  TExprValue v;
  for (const char* name : {"TRUE", "FALSE", "PI", "E", "Tax"})
    EXPECT_EQ(KXGETCONSTANTPRIM(name, &v), StatusUnknownIdentifier) << name;
  EXPECT_EQ(Eval("PI").Status, StatusUnknownIdentifier);
  double result = 0;
  EXPECT_EQ(KXGETFLOATRESULT(handle, &result), StatusOk);  // compiled before: still runs
  EXPECT_DOUBLE_EQ(result, 3.141592653589793 + 0.05);
  EXPECT_GT(KXGETFUNCTIONCOUNT(), 100);  // functions stay
  KXFREEEXPRESSION(handle);
  // Put the built-in constants back for whatever runs next in this process.
  KXADDBOOLEANCONSTANT("TRUE", 1);
  KXADDBOOLEANCONSTANT("FALSE", 0);
  KXADDNUMERICCONSTANT("PI", 3.141592653589793);
  KXADDNUMERICCONSTANT("E", 2.718281828459045);
}

}  // namespace

// Library-wide constants through the public header.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;

// A failed lookup comes back as its status in angle brackets, such as "<5>", so one string
// comparison covers both the text and the failure.
std::string ConstantText(const char* Name, uint16_t MaxLen = 255) {
  // MaxLen may be at most 255, which leaves one byte for the terminator. The "#" exposes a call
  // that reports Ok without writing: the result would be "#" and not an empty string.
  char buffer[256] = "#";
  const int16_t status = KXGETCONSTASSTRING(Name, buffer, MaxLen);
  return status == Ok ? std::string(buffer) : "<" + std::to_string(status) + ">";
}

// Removes the constants a test defines, whatever way it ends.
struct TConstants {
  // Holds pointers, not copies, so the names must outlive the object; the string literals used
  // here do.
  std::vector<const char*> Names;
  ~TConstants() {
    // Freeing an unknown name gives Ok, so a test may list names that it failed to define or has
    // already freed.
    for (const char* name : Names) KXFREECONSTANT(name);
  }
};

// Reads each constant back as text and then uses two of them inside formulas. The cleanup object
// comes first, so its destructor runs however far the test gets.
TEST(Constants, DefinedFromEachKindOfValue) {
  TConstants cleanup{{"Tax", "Greeting", "Xmas", "Yes", "Twice", "Cut"}};
  EXPECT_EQ(KXADDNUMERICCONSTANT("Tax", 0.05), Ok);
  EXPECT_EQ(KXADDSTRINGCONSTANT("Greeting", "hi"), Ok);
  // Dates are day counts in which 1/1/0001 is day 1, so 728652 is 12/25/1995.
  EXPECT_EQ(KXADDDATECONSTANT("Xmas", 728652.0), Ok);
  // A nonzero number such as -5 counts as true and reads back as TRUE.
  EXPECT_EQ(KXADDBOOLEANCONSTANT("Yes", -5), Ok);
  // The formula needs Tax to be defined already: 2 * 0.05 is stored as 0.1.
  EXPECT_EQ(KXPARSEADDCONSTANT("Twice", "2*TAX"), Ok);
  EXPECT_EQ(KXADDSTRINGCONSTANT("Cut", std::string(300, 'c').c_str()), Ok);
  EXPECT_EQ(ConstantText("tax"), "0.05");  // names ignore case
  // The limit counts characters without the terminator. "0.05" cut to 2 gives "0.", and the status
  // is still Ok.
  EXPECT_EQ(ConstantText("TAX", 2), "0.");
  EXPECT_EQ(ConstantText("Greeting"), "hi");
  EXPECT_EQ(ConstantText("Xmas"), "12/25/95");
  EXPECT_EQ(ConstantText("Yes"), "TRUE");
  EXPECT_EQ(ConstantText("Twice"), "0.1");
  EXPECT_EQ(ConstantText("Cut"), std::string(255, 'c'));
  // A null buffer is accepted when the name exists, so this form can serve as a test for
  // existence.
  EXPECT_EQ(KXGETCONSTASSTRING("Tax", nullptr, 255), Ok);
  EXPECT_EQ(Eval("TAX*100").Text, "5");
  EXPECT_EQ(Eval("Greeting + '!'").Text, "hi!");
}

TEST(Constants, NamesAreUniqueAcrossAllSymbols) {
  TConstants cleanup{{"Tax"}};
  ASSERT_EQ(KXADDNUMERICCONSTANT("Tax", 0.05), Ok);
  // "tax" collides with "Tax" because names are compared without regard to case.
  EXPECT_EQ(KXADDNUMERICCONSTANT("tax", 1), DuplicateIdentifier);
  EXPECT_EQ(KXADDNUMERICCONSTANT("ABS", 1), DuplicateIdentifier);  // a function
  EXPECT_EQ(KXADDNUMERICCONSTANT("RATE", 1), DuplicateIdentifier);
  EXPECT_EQ(KXADDBOOLEANCONSTANT("and", 1), DuplicateIdentifier);  // a keyword
  EXPECT_EQ(KXPARSEADDCONSTANT("PI", "1"), DuplicateIdentifier);
  EXPECT_EQ(KXADDSTRINGCONSTANT("Tax", "x"), DuplicateIdentifier);  // no leak either
  // The refused definitions above must leave the first value in place.
  EXPECT_EQ(ConstantText("Tax"), "0.05");
}

TEST(Constants, ReadBackAsTheHostsOwnCopy) {
  TConstants cleanup{{"Greeting"}};
  ASSERT_EQ(KXADDSTRINGCONSTANT("Greeting", "hello"), Ok);
  TExprValue a, b;
  ASSERT_EQ(KXGETCONSTANTPRIM("Greeting", &a), Ok);
  ASSERT_EQ(KXGETCONSTANTPRIM("GREETING", &b), Ok);
  EXPECT_EQ(a.Type, KX_STRING);
  // The flag tells the host that it owns the string in the record and must release it with
  // KXFREEVALUE, once for each record read.
  EXPECT_EQ(a.Flags & KX_OWNS_PAYLOAD, KX_OWNS_PAYLOAD);
  EXPECT_NE(Read(a.Payload.String), Read(b.Payload.String));  // separate copies
  EXPECT_EQ(PasText(a.Payload.String), "hello");
  KXFREEVALUE(&a);
  KXFREEVALUE(&b);

  // Booleans and floats sit in the record itself, so the two records below need no KXFREEVALUE.
  TExprValue truth;
  ASSERT_EQ(KXGETCONSTANTPRIM("TRUE", &truth), Ok);
  EXPECT_EQ(truth.Type, KX_BOOLEAN);
  EXPECT_EQ(truth.Payload.Boolean, 1);
  TExprValue pi;
  ASSERT_EQ(KXGETCONSTANTPRIM("pi", &pi), Ok);
  EXPECT_EQ(Read(pi.Payload.Float), 3.141592653589793);
}

TEST(Constants, RecordsAreTakenOverOrCopied) {
  TConstants cleanup{{"Owned", "Borrowed"}};
  // A record owning a library string: the table takes the string over.
  TExprValue owned;
  // Zeroing first gives the fields that are not set below a defined value.
  std::memset(&owned, 0, sizeof owned);
  owned.Flags = KX_OWNS_PAYLOAD;
  owned.Type = KX_STRING;
  // The string must come from the library, since the table takes it over. After the Ok below, the
  // host must not free this record, or the table would be left with a released string.
  owned.Payload.String = KXCREATESTRING("mine");
  EXPECT_EQ(KXADDCONSTANTPRIM("Owned", &owned), Ok);
  // A borrowed record: the host keeps its storage, the table keeps a copy.
  unsigned char text[] = {3, 'a', 'b', 'c'};
  TExprValue borrowed;
  // Flags stays 0 here, and that is what marks the string as borrowed.
  std::memset(&borrowed, 0, sizeof borrowed);
  borrowed.Type = KX_STRING;
  // The text is a length byte of 3 followed by the characters, with no terminator.
  borrowed.Payload.String = text;
  EXPECT_EQ(KXADDCONSTANTPRIM("Borrowed", &borrowed), Ok);
  // Changing the host's bytes after the call shows that a copy was made: the constant still reads
  // "abc", not "xbc".
  text[1] = 'x';
  EXPECT_EQ(ConstantText("Owned"), "mine");
  EXPECT_EQ(ConstantText("Borrowed"), "abc");

  TExprValue none;
  std::memset(&none, 0, sizeof none);
  none.Type = KX_NOVALUE;
  EXPECT_EQ(KXADDCONSTANTPRIM("Nothing", &none), TypeMismatch);
  // A type code outside the known ones is refused with the same status as a record without a
  // value.
  none.Type = 200;
  EXPECT_EQ(KXADDCONSTANTPRIM("Nothing", &none), TypeMismatch);
  EXPECT_EQ(KXADDCONSTANTPRIM("Nothing", nullptr), MissingVariable);
  EXPECT_EQ(ConstantText("Nothing"), "<5>");
}

TEST(Constants, MissingNamesAndFailingFormulas) {
  TExprValue v;
  EXPECT_EQ(KXGETCONSTANTPRIM("NoSuchConstant", &v), UnknownIdentifier);
  EXPECT_EQ(KXGETCONSTANTPRIM("ABS", &v), UnknownIdentifier);  // functions do not count
  EXPECT_EQ(KXGETCONSTANTPRIM(nullptr, &v), UnknownIdentifier);
  EXPECT_EQ(KXGETCONSTANTPRIM("PI", nullptr), MissingVariable);
  // The name is judged before the buffer, so a null name decides the status even when the other
  // arguments are null or 0 too.
  EXPECT_EQ(KXGETCONSTASSTRING(nullptr, nullptr, 0), UnknownIdentifier);
  EXPECT_EQ(KXADDNUMERICCONSTANT(nullptr, 1), UnknownIdentifier);
  EXPECT_EQ(KXADDSTRINGCONSTANT(nullptr, nullptr), UnknownIdentifier);
  EXPECT_EQ(KXPARSEADDCONSTANT(nullptr, "1"), UnknownIdentifier);
  EXPECT_EQ(KXFREECONSTANT(nullptr), Ok);
  EXPECT_EQ(KXFREECONSTANT("NoSuchConstant"), Ok);
  EXPECT_EQ(KXFREECONSTANT("ABS"), Ok);  // only constants are removed
  EXPECT_EQ(Eval("ABS(-1)").Text, "1");

  // The expected status comes from evaluating the same formula, so the test requires both routes
  // to report a failure alike without naming the code.
  const int16_t failed = Eval("1/0").Status;
  EXPECT_EQ(KXPARSEADDCONSTANT("Broken", "1/0"), failed);
  EXPECT_EQ(KXPARSEADDCONSTANT("Broken", "1+"), Eval("1+").Status);
  EXPECT_EQ(KXPARSEADDCONSTANT("Broken", nullptr), Eval(nullptr).Status);
  EXPECT_EQ(ConstantText("Broken"), "<5>");  // no constant was made
  // Only matters if the call below defines the constant against expectation; it then keeps "Empty"
  // out of later tests.
  TConstants cleanup{{"Empty"}};
  // A null text is refused as everywhere else, not read as empty.
  EXPECT_EQ(KXADDSTRINGCONSTANT("Empty", nullptr), SyntaxError);
  EXPECT_EQ(ConstantText("Empty"), "<5>");
}

TEST(Constants, CompiledFormulasKeepTheValueTheySaw) {
  TConstants cleanup{{"Tax"}};
  ASSERT_EQ(KXADDNUMERICCONSTANT("Tax", 0.05), Ok);
  const int32_t handle = KXINITEXPRESSION(0);
  ASSERT_EQ(KXSETEXPRESSION(handle, "TAX*100"), Ok);
  // The name has to be freed before it can be given a new value, because adding it again would be
  // refused as a duplicate.
  ASSERT_EQ(KXFREECONSTANT("Tax"), Ok);
  ASSERT_EQ(KXADDNUMERICCONSTANT("Tax", 1), Ok);
  double result = 0;
  EXPECT_EQ(KXGETFLOATRESULT(handle, &result), Ok);
  // The compiled formula still holds 0.05, so 0.05 * 100 gives 5 although Tax is now 1.
  EXPECT_EQ(result, 5.0);
  EXPECT_EQ(KXREPARSEEXPRESSION(handle), Ok);  // a new compilation sees the new value
  EXPECT_EQ(KXGETFLOATRESULT(handle, &result), Ok);
  EXPECT_EQ(result, 100.0);
  ASSERT_EQ(KXFREECONSTANT("Tax"), Ok);
  // Compiling again looks the name up again, and fails once the constant is gone.
  EXPECT_EQ(KXREPARSEEXPRESSION(handle), UnknownIdentifier);
  KXFREEEXPRESSION(handle);
}

TEST(Constants, FreeingAllRemovesTheBuiltInOnesToo) {
  // No TConstants is needed here, since KXFREECONSTANTS removes Tax together with the built-in
  // constants.
  ASSERT_EQ(KXADDNUMERICCONSTANT("Tax", 0.05), Ok);
  const int32_t handle = KXINITEXPRESSION(0);
  ASSERT_EQ(KXSETEXPRESSION(handle, "PI + TAX"), Ok);
  EXPECT_EQ(KXFREECONSTANTS(), Ok);
  TExprValue v;
  for (const char* name : {"TRUE", "FALSE", "PI", "E", "Tax"})
    EXPECT_EQ(KXGETCONSTANTPRIM(name, &v), UnknownIdentifier) << name;
  EXPECT_EQ(Eval("PI").Status, UnknownIdentifier);
  double result = 0;
  EXPECT_EQ(KXGETFLOATRESULT(handle, &result), Ok);  // compiled before: still runs
  // Compares with a tolerance of a few units in the last place, as the sum of two rounded numbers
  // need not match to the last bit.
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

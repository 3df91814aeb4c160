// The exception kinds and the table that turns every failure into a status code.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "api/boundary.h"
#include "resources/string_table.h"
#include "value/status.h"

namespace kx {
namespace {

// Checks failure reporting in both directions: an exception built from a status code carries that
// code and its text, and an exception in flight is turned back into a code. The first test only
// constructs exceptions and reads them. The parameterised one runs once per table row, calls the
// row's Raise, catches whatever comes out and compares the mapped code with the row's Status.
TEST(Exceptions, CarryTheirCodeAndMessage) {
  const EKXException longest(StatusInvalidType);
  EXPECT_EQ(longest.Code, StatusInvalidType);
  // The fixed length shows that the text is held whole; comparing with ErrorMessage alone would
  // miss a cut made in both places.
  EXPECT_EQ(std::strlen(longest.what()), 78u);
  EXPECT_EQ(std::string_view(longest.what()), ErrorMessage(StatusInvalidType));
  // Code 52 has no message, so what() is an empty string, not null, and the code survives.
  const EKXException unnamed(52);
  EXPECT_EQ(unnamed.Code, 52);
  EXPECT_STREQ(unnamed.what(), "");
  const EKXParserError parser(StatusInvalidCharacter, 7);
  EXPECT_EQ(parser.Code, StatusInvalidCharacter);
  EXPECT_EQ(parser.Position, 7);
  // Function names live beyond the messages; a code there carries the name, cut to 90.
  EXPECT_STREQ(EKXException(7000).what(), "ABS");
}

struct TKindCase { const char* Kind; std::function<void()> Raise; int16_t Status; };
// googletest finds this by argument lookup and prints the row's Kind in a failure; otherwise it
// would dump the struct's bytes.
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.Kind; }
class FailureKinds : public ::testing::TestWithParam<TKindCase> {};
TEST_P(FailureKinds, MapToTheirCode) {
  // Stays 0 if Raise returns without throwing.
  int16_t status = 0;
  try {
    GetParam().Raise();
  } catch (...) {
    // Must run inside the handler, where the exception is still current; catch (...) gives it no
    // object to pass.
    status = StatusOfCurrentException();
  }
  EXPECT_EQ(status, GetParam().Status);
}
INSTANTIATE_TEST_SUITE_P(Table, FailureKinds, ::testing::Values(
    TKindCase{"EKXException", [] { throw EKXException(StatusTypeMismatch); }, StatusTypeMismatch},
    TKindCase{"EExpressionError", [] { throw EExpressionError(StatusMissingVariable); },
              StatusMissingVariable},
    TKindCase{"EKXParserError", [] { throw EKXParserError(StatusSyntaxError, 3); },
              StatusSyntaxError},
    TKindCase{"EKXFunctionError", [] { throw EKXFunctionError(4711); }, 4711},
    TKindCase{"conversion", [] { throw EConvertError(); }, StatusConversionError},
    TKindCase{"invalid operation", [] { throw EInvalidOp(); }, StatusUndefinedFloat},
    TKindCase{"overflow", [] { throw EOverflow(); }, StatusFloatOverflow},
    TKindCase{"underflow", [] { throw EUnderflow(); }, StatusFloatUnderflow},
    TKindCase{"float division", [] { throw EZeroDivide(); }, StatusDivisionByZero},
    TKindCase{"domain", [] { throw EDomainError(); }, StatusDomainError},
    TKindCase{"other float", [] { throw EMathError(); }, StatusFloatError},
    TKindCase{"integer division", [] { throw EDivByZero(); }, StatusDivisionByZero},
    TKindCase{"range", [] { throw ERangeError(); }, StatusOutOfRange},
    TKindCase{"integer overflow", [] { throw EIntOverflow(); }, StatusIntegerOverflow},
    TKindCase{"memory", [] { throw std::bad_alloc(); }, StatusFormulaTooComplex},
    // A failure without a kind of its own is no floating-point error: it reads as the
    // operation given up, like exhausted memory.
    TKindCase{"foreign", [] { throw std::runtime_error("host"); }, StatusFormulaTooComplex},
    TKindCase{"length", [] { throw std::length_error("string"); }, StatusFormulaTooComplex},
    TKindCase{"not an exception", [] { throw 42; }, StatusFormulaTooComplex}));

}  // namespace
}  // namespace kx

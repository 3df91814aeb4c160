// The fixed-point text of STR with decimals.
#include "functions/fixed_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace kx {
namespace {

struct TFixedCase { double X; int32_t Decimals; const char* Text; };
void PrintTo(const TFixedCase& c, std::ostream* os) { *os << c.X << ", " << c.Decimals; }

class FixedTextCases : public ::testing::TestWithParam<TFixedCase> {};
TEST_P(FixedTextCases, GivesText) {
  EXPECT_EQ(FixedText(GetParam().X, GetParam().Decimals), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Fixed, FixedTextCases, ::testing::Values(
    TFixedCase{1234.5678, 2, "1234.57"},
    TFixedCase{2.5, 0, "3"},              // the 18-digit text rounds halves up
    TFixedCase{0.125, 2, "0.13"},
    TFixedCase{-0.001, 2, "-0.00"},       // the sign stays on a zero text
    TFixedCase{42, 3, "42.000"},
    TFixedCase{9.995, 2, "9.99"},         // 9.99499999999999922 in binary
    TFixedCase{9.999, 2, "10.00"},        // the carry adds a digit
    TFixedCase{0.0005, 3, "0.001"},       // the first dropped digit is the leading one
    TFixedCase{0.0004, 3, "0.000"},
    TFixedCase{0.00005, 3, "0.000"},      // all digits below the first dropped place
    TFixedCase{0, 2, "0.00"},
    TFixedCase{5, 20, "5.000000000000000000"},   // at most 18 decimals
    TFixedCase{5, 256, "5"},              // only the low byte counts
    TFixedCase{123456789012345678901.0, 1, "123456789012345684000.0"},  // 18 digits, then 0
    TFixedCase{9.9e35, 0, "990000000000000046000000000000000000"}));  // still positional

INSTANTIATE_TEST_SUITE_P(Shortest, FixedTextCases, ::testing::Values(
    TFixedCase{2.5, -1, "2.5"},
    TFixedCase{100, -1, "100"},           // integer zeros stay
    TFixedCase{0.1, -1, "0.100000000000000006"},
    TFixedCase{0, -1, "0"},
    TFixedCase{-1e-30, -1, "-0"},
    TFixedCase{1e40, -1, "1.00000000000000003E+0040"},
    TFixedCase{1e300, -1, "1.00000000000000005E+0300"},
    TFixedCase{9e43, -1, "9E+0043"},      // the exponent keeps its digits
    TFixedCase{5.9e37, -1, "5.9E+0037"},
    TFixedCase{0.0005, -1, "0.0005"}));

INSTANTIATE_TEST_SUITE_P(Scientific, FixedTextCases, ::testing::Values(
    TFixedCase{1e40, 2, "1.00000000000000003E+0040"},
    TFixedCase{-1e40, 2, "-1.00000000000000003E+0040"},
    TFixedCase{1e36, 0, "1.00000000000000004E+0036"},
    TFixedCase{1.7976931348623157e308, 5, "1.79769313486231571E+0308"},
    TFixedCase{INFINITY, 2, "INF"},
    TFixedCase{-INFINITY, 2, "-INF"},
    TFixedCase{NAN, 2, "NAN"}));

}  // namespace
}  // namespace kx

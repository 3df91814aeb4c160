// Power and its reduced-precision format.
#include "value/power.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/unit_support.h"
#include "value/status.h"

namespace kx {
namespace {

TEST(Power, Values) {
  struct TCase { double Base, Exponent, Result; };
  for (const TCase& c : {
           TCase{2, 10, 1024}, TCase{2, 40, 1099511627776.0}, TCase{2, -1, 0.5},
           TCase{4, -0.5, 0.5}, TCase{7, 2, 49}, TCase{1, 1e30, 1},
           TCase{0, 0, 1},      // not 0: 0 ^ 0 is the empty product
           TCase{0, 2, 0}, TCase{5, 0, 1}, TCase{-3, 0, 1},
           TCase{-2, 2, 4}, TCase{-2, 3, -8}, TCase{-2, -2, 0.25}, TCase{-2, -3, -0.125},
           TCase{-1, 1e15, 1}, TCase{-1, 1e15 + 1, -1},  // the parity of the exponent as written
       }) {
    SCOPED_TRACE(std::to_string(c.Base) + " ^ " + std::to_string(c.Exponent));
    EXPECT_EQ(Power(c.Base, c.Exponent), c.Result);
  }
  // Other exponents keep the base's sign, and results carry about 12 digits.
  EXPECT_NEAR(Power(-8, 1.0 / 3.0), -2.0, 1e-11);
  EXPECT_NEAR(Power(2, 0.5), std::sqrt(2.0), 1e-11);
  EXPECT_NE(Power(2, 0.5), std::sqrt(2.0));
  EXPECT_NEAR(Power(10, 38), 1e38, 1e27);  // still within the range
  EXPECT_EQ(12 / Power(10, -2), 1199.999999999386);  // 0.01 as the format holds it
}

TEST(Power, Faults) {
  struct TCase { double Base, Exponent; int16_t Status; };
  for (const TCase& c : {
           TCase{0, -1, StatusDivisionByZero},  // 1 / 0, not a silent 0
           TCase{0, -0.5, StatusDivisionByZero},
           TCase{10, 39, StatusFloatOverflow},  // beyond about 1.7e38
           TCase{10, -39, StatusFloatOverflow},  // 10 ^ 39 is formed before its reciprocal
           TCase{10, -38, StatusOk},
           TCase{0.5, -1000, StatusDivisionByZero},  // 0.5 ^ 1000 became 0
           TCase{1e-40, -1, StatusDivisionByZero},
           TCase{2, 1e39, StatusFloatOverflow},  // the exponent itself is out of range
           TCase{1e39, 0.5, StatusFloatOverflow},
           TCase{NAN, 2, StatusUndefinedFloat}, TCase{2, NAN, StatusUndefinedFloat},
           TCase{INFINITY, 1, StatusFloatOverflow},
       }) {
    SCOPED_TRACE(std::to_string(c.Base) + " ^ " + std::to_string(c.Exponent));
    EXPECT_EQ(StatusOf([&] { Power(c.Base, c.Exponent); }), c.Status);
  }
  EXPECT_NEAR(Power(10, -38), 1e-38, 1e-49);
  EXPECT_EQ(Power(1e-20, 2), 0.0);  // underflow is silent
}

TEST(RoundReduced, FortyBitsTiesAwayFromZeroAndRange) {
  const long double one = 1;
  struct TCase { long double In, Out; };
  for (const TCase& c : {
           TCase{one + std::ldexp(one, -40), one + std::ldexp(one, -39)},   // tie: up
           TCase{-(one + std::ldexp(one, -40)), -(one + std::ldexp(one, -39))},
           TCase{one + std::ldexp(one, -41), one},
           TCase{one + 3 * std::ldexp(one, -40), one + 2 * std::ldexp(one, -39)},
           TCase{std::ldexp(one, -128), std::ldexp(one, -128)},  // smallest magnitude
           TCase{std::ldexp(one, -129), 0},
           TCase{std::ldexp(2 - std::ldexp(one, -39), 126), std::ldexp(2 - std::ldexp(one, -39), 126)},
           TCase{0, 0},
       }) {
    EXPECT_EQ(RoundReduced(c.In), c.Out) << static_cast<double>(c.In);
  }
  // Rounding up past the largest magnitude overflows.
  EXPECT_THROW(RoundReduced(std::ldexp(2 - std::ldexp(one, -41), 126)), EOverflow);
  EXPECT_THROW(RoundReduced(std::ldexp(one, 127)), EOverflow);
  EXPECT_THROW(RoundReduced(NAN), EInvalidOp);
}

}  // namespace
}  // namespace kx

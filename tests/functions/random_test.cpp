// The shared generator: its published check, seed clamping and the scaled draws.
#include "functions/random.h"

#include <gtest/gtest.h>

#include "functions/group_rows.h"

#include <cmath>
#include <cstdint>

namespace kx {
namespace {

constexpr long double Scale24 = 16777216.0L;  // every value is a multiple of 2^-24

TEST(Random, PassesThePublishedCheck) {
  TRandom generator(1802, 9373);
  for (int i = 0; i < 20000; ++i) generator.Next();
  const long double expected[] = {6533892, 14220222, 7275067, 6172232, 8354498, 10633180};
  for (long double value : expected) EXPECT_EQ(generator.Next() * Scale24, value);
}

TEST(Random, ClampsSeedsAboveTheLimits) {
  TRandom clamped(40000, 40000), limits(31328, 30081), below(31327, 30081);
  bool differsFromBelow = false;
  for (int i = 0; i < 200; ++i) {
    const long double u = clamped.Next();
    EXPECT_EQ(u, limits.Next());
    differsFromBelow |= u != below.Next();
  }
  EXPECT_TRUE(differsFromBelow);  // the comparison above is not vacuous
}

TEST(Random, DrawsMultiplesOfTwoToTheMinus24InTheUnitInterval) {
  TRandom generator(0, 0);
  for (int i = 0; i < 5000; ++i) {
    const long double u = generator.Next();
    ASSERT_GE(u, 0);
    ASSERT_LT(u, 1);
    ASSERT_EQ(u * Scale24, std::floor(u * Scale24));
  }
}

// Scaled draws consume one step each and scale that step's value; the span wraps in 32 bits.
TEST(Random, ScalesOneDrawPerCall) {
  struct TCase { int32_t Lo, Hi; long double Span; };
  const TCase cases[] = {
      {5, 7, 2},
      {7, 5, -2},
      {INT32_MIN, INT32_MAX, -1},        // the difference wraps to -1
      {-2000000000, 2000000000, -294967296},
  };
  for (const TCase& c : cases) {
    TRandom reference(1802, 9373), scaled(1802, 9373);
    const long double u = reference.Next();
    EXPECT_EQ(scaled.NextBetween(c.Lo, c.Hi), u * c.Span + c.Lo) << c.Lo << ".." << c.Hi;
    EXPECT_EQ(scaled.NextScaled(c.Hi), reference.Next() * c.Hi);
  }
}

// Draws come from the generator SharedRandom points at, and nothing is drawn without one.
TEST(Random, SharedDrawsFollowTheSharedGenerator) {
  EXPECT_EQ(DrawShared(0, 0, 0), 0);
  TRandom shared = SeededRandom();
  SharedRandom = &shared;
  TRandom expected = shared;
  const long double u = DrawShared(0, 0, 0);
  EXPECT_EQ(u, expected.Next());
  EXPECT_GE(u, 0);
  EXPECT_LT(u, 1);
  EXPECT_EQ(DrawShared(2, 10, 20), expected.NextBetween(10, 20));
  SharedRandom = nullptr;
}

// A host cannot see the shared sequence, so this one goes through the procedure itself.
TEST(Random, RandWithThreeArgumentsDrawsNothing) {
  TRandom shared = SeededRandom();
  SharedRandom = &shared;
  const TRandom before = shared;
  TExprValue args[3], result;
  for (TExprValue& arg : args) MakeInteger(arg, 1);
  InitValue(result, TValueType::Float);
  int16_t status = 1;
  const TRowSpan rand = RandTableRows();
  ASSERT_EQ(rand.Count, 1u);
  rand.Rows[0].Proc(3, args, &result, &status, 0);
  EXPECT_EQ(status, 1);
  const double value = result.Payload.Float;  // the record is packed: copy before comparing
  EXPECT_EQ(value, 0.0);
  TRandom expected = before;
  EXPECT_EQ(SharedRandom->Next(), expected.Next());
  SharedRandom = nullptr;
}

}  // namespace
}  // namespace kx

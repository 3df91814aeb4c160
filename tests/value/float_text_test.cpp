// The text of a double beside the straightforward conversion it replaced, the reference.
// Millions of doubles of every magnitude, and the cases where a shortcut could go wrong:
// ties, carries into a new digit, the decades' edges, subnormals, both separators.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/regional.h"
#include "support/float_text_reference.h"
#include "value/conversions.h"

namespace kx {
namespace {

double Read(const std::string& Text) { return std::strtod(Text.c_str(), nullptr); }

// The doubles next to X on both sides, and X.
void AddWithNeighbours(std::vector<double>& Xs, double X) {
  Xs.push_back(X);
  Xs.push_back(std::nextafter(X, 0.0));
  Xs.push_back(std::nextafter(X, DBL_MAX));
}

std::vector<double> HardCases() {
  std::vector<double> xs;
  for (int e = -325; e <= 308; ++e) {
    AddWithNeighbours(xs, Read("1e" + std::to_string(e)));
    for (const char* mantissa : {"0.1", "0.3", "9.99999999999999", "9.999999999999995",
                                 "9.9999999999999949", "9.9999999999999951", "1.00000000000005",
                                 "1.000000000000005", "1.23456789012345", "1.234567890123455",
                                 "1.2345678901234567", "4.94065645841247"})
      AddWithNeighbours(xs, Read(std::string(mantissa) + "e" + std::to_string(e)));
  }
  // The positional form's ends, and values rounding across them.
  for (double x : {999999999999999.0, 999999999999999.4, 999999999999999.5, 999999999999999.6,
                   0.0001, 0.00009999999999999995, 0.000099999999999999951, 0.001, 0.01})
    AddWithNeighbours(xs, x);
  // Exact ties at the 16th digit: integers ending in 5, and quarters.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t n = 1000000000000000 + random() % 8000000000000000;
    xs.push_back(static_cast<double>(n - n % 10 + 5));
    xs.push_back(static_cast<double>(n / 10 * 10 + 5) / 10);
    xs.push_back(static_cast<double>(n / 8) / 4 + 0.25);
    xs.push_back(static_cast<double>(n / 80) / 4 + 0.75);
    xs.push_back(static_cast<double>(n / 16) / 8 + 0.125);
  }
  for (double x : {DBL_MAX, DBL_MIN, DBL_TRUE_MIN, DBL_MIN - DBL_TRUE_MIN, DBL_EPSILON, 0.5,
                   1.0 / 3, 2.0 / 3, 0.1 + 0.2, 123456789012345.0, 1234567890123456.0,
                   12345678901234567.0, 9007199254740993.0, 4503599627370496.5})
    AddWithNeighbours(xs, x);
  return xs;
}

std::vector<double> RandomCases() {
  std::vector<double> xs;
  std::mt19937_64 random(19);
  // Every bit pattern is as likely: every magnitude, subnormals and all.
  for (int i = 0; i < 1500000; ++i) {
    const uint64_t bits = random();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (std::isfinite(x)) xs.push_back(x);
  }
  // Magnitudes data has, as products and quotients of decimals: mostly 16 or 17 digits.
  std::uniform_int_distribution<int> cents(1, 10000000);
  std::uniform_int_distribution<int> scale(-12, 20);
  for (int i = 0; i < 1500000; ++i) {
    const double a = cents(random) / 100.0, b = cents(random) / 1000.0;
    const double x = (i % 3 == 0 ? a * b : i % 3 == 1 ? a / b : a - b) *
                     std::pow(10.0, scale(random));
    xs.push_back(x);
  }
  // Uniform in [0, 1) and in a decade: the positional form's digits.
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 500000; ++i) xs.push_back(unit(random) * std::pow(10.0, i % 40 - 20));
  return xs;
}

// The mismatches among Xs and their negations, the first ones written out.
int Mismatches(const std::vector<double>& Xs) {
  int mismatches = 0;
  for (double x : Xs) {
    for (double signed_x : {x, -x}) {
      const std::string text = FloatToText(signed_x), reference = ReferenceFloatText(signed_x);
      if (text == reference) continue;
      if (++mismatches <= 10)
        ADD_FAILURE() << "value " << std::hexfloat << signed_x << ": \"" << text
                      << "\", expected \"" << reference << "\"";
    }
  }
  return mismatches;
}

class FloatTextReference : public ::testing::TestWithParam<char> {
 protected:
  void SetUp() override {
    TRegionalSettings settings;
    settings.DecimalSeparator = GetParam();
    SetRegionalSettings(settings);
  }
  void TearDown() override { SetRegionalSettings(TRegionalSettings()); }
};

TEST_P(FloatTextReference, HardCasesAgree) { EXPECT_EQ(Mismatches(HardCases()), 0); }
TEST_P(FloatTextReference, RandomDoublesAgree) { EXPECT_EQ(Mismatches(RandomCases()), 0); }
INSTANTIATE_TEST_SUITE_P(Separators, FloatTextReference, ::testing::Values('.', ','));

TEST(FloatText, WriteFloatTextFitsItsRoom) {
  for (double x : {-DBL_TRUE_MIN, -DBL_MAX, -0.000123456789012345, -1.23456789012345e-100}) {
    char text[FloatTextRoom + 1];
    std::memset(text, '#', sizeof text);
    const std::size_t length = WriteFloatText(x, text);
    EXPECT_LE(length, FloatTextRoom);
    EXPECT_EQ(std::string(text, length), ReferenceFloatText(x));
    EXPECT_EQ(text[FloatTextRoom], '#');
  }
}

}  // namespace
}  // namespace kx

// The text of a double (the column text call and kexla --csv write every float result
// through it) beside the straightforward conversion it replaced, in one run: ns per value.
//
//   float_text_bench                          both, over every kind of value
//   float_text_bench --benchmark_filter=Data  products and quotients of decimals only
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/float_text_reference.h"
#include "value/conversions.h"

namespace {

constexpr int ValueCount = 4096;

// Products and quotients of prices and quantities: 16 or 17 significant digits mostly.
const std::vector<double>& DataValues() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(1);
    std::uniform_int_distribution<int> cents(1, 1000000);
    std::vector<double> xs;
    for (int i = 0; i < ValueCount; ++i)
      xs.push_back(i % 2 == 0 ? cents(random) / 100.0 * (cents(random) % 100) * 0.85
                              : cents(random) / 100.0 / 3.0);
    return xs;
  }();
  return values;
}

// Short decimals: prices as typed, few digits.
const std::vector<double>& ShortValues() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(2);
    std::uniform_int_distribution<int> cents(1, 1000000);
    std::vector<double> xs;
    for (int i = 0; i < ValueCount; ++i) xs.push_back(cents(random) / 100.0);
    return xs;
  }();
  return values;
}

// Every magnitude from 1e-300 to 1e300.
const std::vector<double>& WideValues() {
  static const std::vector<double> values = [] {
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> exponent(-300, 300);
    std::vector<double> xs;
    for (int i = 0; i < ValueCount; ++i) xs.push_back(std::pow(10.0, exponent(random)));
    return xs;
  }();
  return values;
}

template <const std::vector<double>& (*Values)(), std::string (*Convert)(double)>
void BM_Text(benchmark::State& State) {
  const std::vector<double>& xs = Values();
  std::size_t i = 0, length = 0;
  for (auto _ : State) {
    length += Convert(xs[i]).size();
    i = (i + 1) % xs.size();
  }
  benchmark::DoNotOptimize(length);
}

template <const std::vector<double>& (*Values)()>
void BM_Buffer(benchmark::State& State) {
  const std::vector<double>& xs = Values();
  char text[kx::FloatTextRoom];
  std::size_t i = 0, length = 0;
  for (auto _ : State) {
    length += kx::WriteFloatText(xs[i], text);
    benchmark::DoNotOptimize(text);
    i = (i + 1) % xs.size();
  }
  benchmark::DoNotOptimize(length);
}

BENCHMARK(BM_Text<DataValues, kx::ReferenceFloatText>)->Name("Data/before");
BENCHMARK(BM_Text<DataValues, kx::FloatToText>)->Name("Data/FloatToText");
BENCHMARK(BM_Buffer<DataValues>)->Name("Data/WriteFloatText");
BENCHMARK(BM_Text<ShortValues, kx::ReferenceFloatText>)->Name("Short/before");
BENCHMARK(BM_Text<ShortValues, kx::FloatToText>)->Name("Short/FloatToText");
BENCHMARK(BM_Buffer<ShortValues>)->Name("Short/WriteFloatText");
BENCHMARK(BM_Text<WideValues, kx::ReferenceFloatText>)->Name("Wide/before");
BENCHMARK(BM_Text<WideValues, kx::FloatToText>)->Name("Wide/FloatToText");
BENCHMARK(BM_Buffer<WideValues>)->Name("Wide/WriteFloatText");

}  // namespace

BENCHMARK_MAIN();

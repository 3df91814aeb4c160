// The formulas every benchmark program measures, each with its native C++ form.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

namespace {

// Pairs each formula's text with a lambda that computes the same expression, so that engines and
// native C++ can run on identical inputs.
struct TFormula {
  const char* Name;
  const char* Text;
  // Selects the Boolean reader and result type; Native still returns a double, 1.0 for true and
  // 0.0 for false.
  bool IsBoolean;
  std::function<double(double, double, double)> Native;
};

const std::vector<TFormula>& Formulas() {
  // Built on the first call and kept until exit, so registered benchmarks can hold pointers to the
  // elements.
  static const std::vector<TFormula> list = {
      {"linear", "a*b+c", false, [](double a, double b, double c) { return a * b + c; }},
      {"quotient", "(a+b)*(a-b)/(c+1)", false,
       [](double a, double b, double c) { return (a + b) * (a - b) / (c + 1); }},
      {"trig", "sin(a)*cos(b)+sqrt(c)", false,
       [](double a, double b, double c) { return std::sin(a) * std::cos(b) + std::sqrt(c); }},
      {"horner", "1+a*(2+a*(3+a*(4+a*5)))", false,
       [](double a, double, double) { return 1 + a * (2 + a * (3 + a * (4 + a * 5))); }},
      {"ratios", "a/b + b/c + c/a + a*b*c", false,
       [](double a, double b, double c) { return a / b + b / c + c / a + a * b * c; }},
      {"minmax", "max(a,b)+min(b,c)", false,
       [](double a, double b, double c) { return std::fmax(a, b) + std::fmin(b, c); }},
      {"compare", "a < b", true, [](double a, double b, double) { return a < b ? 1.0 : 0.0; }},
  };
  return list;
}

}  // namespace

// tinyexpr, from the sources the build was pointed to. It has no comparison operators;
// max and min are given to it as functions, as its users do.
#include <cmath>

#include "peers.h"

extern "C" {
#include <tinyexpr.h>
}

namespace kxbench {

namespace {

double Max(double X, double Y) { return std::fmax(X, Y); }
double Min(double X, double Y) { return std::fmin(X, Y); }

struct TTinyexprFormula : TPeerFormula {
  te_expr* Expression = nullptr;
  ~TTinyexprFormula() override { te_free(Expression); }
  double Eval() override { return te_eval(Expression); }
};

}  // namespace

TPeerFormula* NewTinyexprFormula(const char* Text, double* A, double* B, double* C) {
  const te_variable variables[] = {
      {"a", A, TE_VARIABLE, nullptr},
      {"b", B, TE_VARIABLE, nullptr},
      {"c", C, TE_VARIABLE, nullptr},
      {"max", reinterpret_cast<const void*>(&Max), TE_FUNCTION2 | TE_FLAG_PURE, nullptr},
      {"min", reinterpret_cast<const void*>(&Min), TE_FUNCTION2 | TE_FLAG_PURE, nullptr}};
  int error = 0;
  te_expr* expression = te_compile(Text, variables, 5, &error);
  if (expression == nullptr) return nullptr;
  auto* f = new TTinyexprFormula;
  f->Expression = expression;
  return f;
}

}  // namespace kxbench

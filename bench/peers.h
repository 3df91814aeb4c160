// The peers a benchmark build can compare with beyond muparser: each is compiled only
// when its sources were given to the build (see bench/CMakeLists.txt).
#pragma once

namespace kxbench {

// A compiled formula of a peer over the variables a, b, c; null when it cannot run the
// formula. Eval reads the variables from where Bind pointed them.
struct TPeerFormula {
  virtual ~TPeerFormula() = default;
  virtual double Eval() = 0;
};

#if defined(KX_WITH_EXPRTK)
TPeerFormula* NewExprtkFormula(const char* Text, double* A, double* B, double* C);
#endif
#if defined(KX_WITH_TINYEXPR)
TPeerFormula* NewTinyexprFormula(const char* Text, double* A, double* B, double* C);
#endif

}  // namespace kxbench

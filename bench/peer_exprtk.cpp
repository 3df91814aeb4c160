// ExprTk, from the header the build was pointed to.
#include <exprtk.hpp>

#include "peers.h"

namespace kxbench {

namespace {

// Compiles a formula with ExprTk and evaluates it through TPeerFormula; the caller owns the
// result, and null means it did not compile.
struct TExprtkFormula : TPeerFormula {
  exprtk::symbol_table<double> Symbols;
  exprtk::expression<double> Expression;
  double Eval() override { return Expression.value(); }
};

}  // namespace

TPeerFormula* NewExprtkFormula(const char* Text, double* A, double* B, double* C) {
  auto* f = new TExprtkFormula;
  // ExprTk binds these by reference, so the three doubles must outlive the formula.
  f->Symbols.add_variable("a", *A);
  f->Symbols.add_variable("b", *B);
  f->Symbols.add_variable("c", *C);
  f->Expression.register_symbol_table(f->Symbols);
  exprtk::parser<double> parser;
  if (!parser.compile(Text, f->Expression)) {
    delete f;
    return nullptr;
  }
  return f;
}

}  // namespace kxbench

// Compiling and running a formula in one call, with a few variables of its own: for tests
// of the compiler, the evaluator and the built-ins below the handle layer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "value/status.h"
#include "value/value.h"

namespace kx {

class TCustomEvaluator;

// Variables a formula may name, by upper-case name ("X", or "[Unit Price]" with its
// brackets for a bracketed one). Their types are fixed by the value first stored;
// assignments store back into them.
class TScratchVariables {
 public:
  void Set(const std::string& Name, const TExprValue& Value);  // a copy is kept
  const TExprValue* Find(const std::string& Name) const;
  TExprValue* Find(const std::string& Name);

 private:
  std::map<std::string, TOwnedValue> Values;
};

struct TRunResult {
  int16_t Status = StatusOk;
  int16_t ErrorPos = -1;  // of a failed compilation, as a handle would record it
  std::string Code;       // the compiled list as DumpInstructions gives it
  TOwnedValue Value;      // NoValue when compiling or running failed
};

// Compiles Text with the library's symbol table and Variables (may be null); throws what
// compiling throws. The list reads and assigns Variables, which must outlive it.
std::unique_ptr<TCustomEvaluator> CompileFormula(std::string_view Text,
                                                 TScratchVariables* Variables = nullptr);

// Compiles and, on success, runs Text once; every failure becomes Status.
TRunResult CompileAndRun(std::string_view Text, TScratchVariables* Variables = nullptr);

}  // namespace kx

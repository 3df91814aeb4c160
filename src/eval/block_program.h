// A numeric formula run over a block of rows at once: each instruction over every row of
// the block before the next, on plain doubles. Only formulas whose every step gives
// exactly what the stack machine gives are lowered; a row whose outcome the general rules
// must decide (a fault, a division by zero, NaN in a comparison) is marked for them, so a
// caller that runs marked rows one at a time gets exactly the row-by-row results.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "eval/evaluator.h"

namespace kx {

constexpr int BlockRows = 256;

// Where a variable's values come from in a block run.
struct TBlockSource {
  enum TKind : uint8_t {
    None,           // the variable cannot be read here: the formula is not lowered
    IntegerColumn,  // int32_t per row
    FloatColumn,    // double per row
    Record          // one record, the same for every row, read when a block starts
  };
  TKind Kind = None;
  const unsigned char* Data = nullptr;  // row 0 of a column
  intptr_t Stride = 0;                  // bytes from one row to the next
  const TExprValue* Value = nullptr;    // Record
};

using TBlockResolver = std::function<TBlockSource(const TVariableRef&)>;

class TBlockProgram {
 public:
  // The program of List, or null when List holds anything a block run could not do
  // exactly: assignments, host variables, calls other than of the pure numeric built-ins,
  // types other than Integer and Float, or operators other than + - * /, the comparisons
  // (last only) and the prefix signs.
  static std::unique_ptr<TBlockProgram> Lower(const TCustomEvaluator& List,
                                              const TBlockResolver& Resolve);

  ~TBlockProgram();

  // Integer, Float or Boolean.
  TValueType ResultType() const { return Result; }

  // Rows [First, First + Count), Count at most BlockRows. Values[i] is row First + i's
  // result as a double (an Integer's exact value, a Boolean's 0 or 1). Returns true when
  // some row must be evaluated by the general rules instead: then Redo[i] is non-zero for
  // each such row (and Values[i] means nothing there); when it returns false, Redo is
  // not written. Leaves no floating-point fault flag raised.
  bool Run(int64_t First, int Count, double* Values, double* Redo);

  struct TOp;  // one lowered instruction

 private:
  TBlockProgram() = default;
  // One pass over the block: with Marking, every row that needs the general rules is
  // marked in Redo; without, the pass gives up (false) at the first such row. True when
  // every row is done.
  template <bool Marking>
  bool Pass(int64_t First, int Count, double* Values, double* Redo);
  std::vector<TOp> Ops;
  std::unique_ptr<double[]> Scratch;  // one block of rows per stack entry the run needs
  TValueType Result = TValueType::NoValue;
};

}  // namespace kx

// A formula's lowered program (program.h) run over a block of rows at once: each
// operation over every row of the block before the next, on plain doubles, with the
// operator rules of operator_rules.h. Only programs whose every operation has a block form
// are taken; a row whose outcome the general rules must decide (a fault, a division by
// zero, NaN in a comparison, a built-in that declines) is marked for them, so a caller
// that runs marked rows one at a time gets exactly the row-by-row results.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "eval/evaluator.h"

namespace kx {

constexpr int BlockRows = 512;

// Where a variable's values come from in a block run.
struct TBlockSource {
  enum TKind : uint8_t {
    None,           // the variable cannot be read here: the formula is not taken
    IntegerColumn,  // int32_t per row
    FloatColumn,    // double per row
    Record          // its bound record, the same for every row, read when a block starts
  };
  TKind Kind = None;
  const unsigned char* Data = nullptr;  // row 0 of a column
  intptr_t Stride = 0;                  // bytes from one row to the next
};

using TBlockResolver = std::function<TBlockSource(const TVariableRef&)>;

class TBlockProgram {
 public:
  // The block form of List's program, or null when the program holds an operation
  // without one: assignments, host variables, operations by the general rules (but a
  // conversion to Float), calls other than of the pure numeric built-ins, types other
  // than Integer and Float (Boolean only as the result).
  static std::unique_ptr<TBlockProgram> Lower(TCustomEvaluator& List,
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

  struct TOp;  // one block operation

 private:
  TBlockProgram() = default;
  // One pass over the block: with Marking, every row that needs the general rules is
  // marked in Redo; without, the pass gives up (false) at the first operation that meets
  // such a row. True when every row is done.
  template <bool Marking>
  bool Pass(int64_t First, int Count, double* Values, double* Redo);
  std::vector<TOp> Ops;
  std::unique_ptr<double[]> Scratch;  // two blocks of rows per stack entry the run needs
  double* Blocks = nullptr;           // the first of them
  TValueType Result = TValueType::NoValue;
};

// Writes one result of Type as a run gives it (Integer, Float or Boolean) as an element of
// that type at Out.
inline void StoreBlockResult(TValueType Type, double Value, unsigned char* Out) {
  if (Type == TValueType::Float) {
    std::memcpy(Out, &Value, sizeof(double));
  } else if (Type == TValueType::Integer) {
    const int32_t n = static_cast<int32_t>(Value);
    std::memcpy(Out, &n, sizeof n);
  } else {
    *Out = Value != 0 ? 1 : 0;
  }
}

// Writes Count results of Type as a run gives them (Integer, Float or Boolean) as elements
// of that type, Stride bytes apart from Out on.
void StoreBlockResults(TValueType Type, const double* Values, unsigned char* Out,
                       intptr_t Stride, int Count);

}  // namespace kx

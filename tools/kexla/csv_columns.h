// A formula of --csv evaluated over blocks of rows at once: the columns it reads become
// variables of its handle, bound to arrays of the block's cells, and one call evaluates
// the block (numeric formulas without a call per row).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "calculator.h"
#include "csv_table.h"
#include "options.h"

namespace kexla {

// A column a formula reads: the name it reads it by (as the library hands names over)
// and the column's index.
using TColumnUse = std::pair<std::string, int>;

class TCsvColumnFormula {
 public:
  // Compiles Formula with a variable for each column it reads (Uses); false when it has
  // to run row by row instead (a column of a type without an array form, an assignment).
  bool Prepare(const TOptions& Options, const std::string& Formula,
               const std::vector<TColumnUse>& Uses, const TCsvTable& Table);

  // Evaluates rows [First, First + Count) of Table: Texts[i] and Statuses[i] for row
  // First + i, as Run would give them. A row whose record is not of the header's shape or
  // whose cells the formula reads do not read goes to RowByRow instead, in its turn.
  void Evaluate(const TCsvTable& Table, size_t First, size_t Count, char DecimalSeparator,
                TProbe& Probe, const std::function<void(size_t Row)>& RowByRow,
                std::vector<std::string>& Texts, std::vector<int16_t>& Statuses);

 private:
  void EvaluateRun(size_t From, size_t To, std::vector<std::string>& Texts,
                   std::vector<int16_t>& Statuses);
  TCalculator Calculator;
  std::vector<TColumnUse> Columns;
  std::vector<uint8_t> Types;
};

}  // namespace kexla

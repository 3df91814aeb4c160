// A formula of --csv evaluated over blocks of rows at once: the columns it reads become
// variables of its handle, bound to arrays of the block's cells, and one call evaluates
// the block (numeric formulas without a call per row).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calculator.h"
#include "csv_table.h"
#include "options.h"

namespace kexla {

// The results of a block's rows, in row order: each row's text and status.
class TBlockResults {
 public:
  void Clear() {
    Texts.clear();
    Ends.clear();
    Statuses.clear();
  }
  void Add(std::string_view Text, int16_t Status) {
    Texts.append(Text);
    Ends.push_back(Texts.size());
    Statuses.push_back(Status);
  }
  std::string_view Text(size_t Row) const {
    const size_t begin = Row == 0 ? 0 : Ends[Row - 1];
    return std::string_view(Texts).substr(begin, Ends[Row] - begin);
  }
  int16_t Status(size_t Row) const { return Statuses[Row]; }

 private:
  std::string Texts;
  std::vector<size_t> Ends;
  std::vector<int16_t> Statuses;
};

// A column a formula reads: the name it reads it by (as the library hands names over)
// and the column's index.
using TColumnUse = std::pair<std::string, int>;

class TCsvColumnFormula {
 public:
  // Compiles Formula with a variable for each column it reads (Uses); false when it has
  // to run row by row instead (a column of a type without an array form, an assignment).
  bool Prepare(const TOptions& Options, const std::string& Formula,
               const std::vector<TColumnUse>& Uses, const TCsvTable& Table);

  // Evaluates rows [First, First + Count) of Table onto Results, as Run would give them.
  // A row whose record is not of the header's shape or whose cells the formula reads do
  // not read goes to RowByRow instead, in its turn, which adds its result itself.
  void Evaluate(const TCsvTable& Table, size_t First, size_t Count,
                const std::function<void(size_t Row)>& RowByRow, TBlockResults& Results);

 private:
  void EvaluateRun(size_t From, size_t To, TBlockResults& Results);
  void FailAllWhenNotRun(int32_t Failed);
  TCalculator Calculator;
  std::vector<TColumnUse> Columns;
  std::vector<uint8_t> Types;
  // Scratch of a block, kept from one to the next.
  std::vector<uint8_t> Usable;
  std::vector<std::vector<const char*>> Pointers;  // a String column's cells
  std::vector<char> Texts;
  std::vector<int16_t> Statuses;
  std::vector<TExprValue> Records;
};

}  // namespace kexla

// --csv through the column calls: the table's arrays of values, a block of rows at a time,
// bound to the formula's variables and evaluated in one call per run of rows that read.
#include "csv_columns.h"

#include <algorithm>
#include <cstring>

#include "modes.h"

namespace kexla {

namespace {

bool HasArrayForm(uint8_t Type) {
  return Type == KX_INTEGER || Type == KX_FLOAT || Type == KX_DATE || Type == KX_BOOLEAN ||
         Type == KX_STRING;
}

}  // namespace

bool TCsvColumnFormula::Prepare(const TOptions& Options, const std::string& Formula,
                                const std::vector<TColumnUse>& Uses, const TCsvTable& Table) {
  // An assignment stores into a variable of its own handle, which the row-by-row handle
  // would not see: such formulas stay there.
  if (Formula.find(":=") != std::string::npos || !Calculator.Valid()) return false;
  Calculator.SetShortest(Options.Shortest);
  if (!ApplyDefines(Options, Calculator)) return false;
  for (const TColumnUse& use : Uses) {
    const TCsvColumn& column = Table.Columns[static_cast<size_t>(use.second)];
    if (!HasArrayForm(column.Type) || !column.Used) return false;
    if (KXADDVARIABLE(Calculator.Expression(), use.first.c_str(), column.Type) != 1)
      return false;
    Columns.push_back(use);
    Types.push_back(column.Type);
  }
  Pointers.resize(Columns.size());
  TFailure failure;
  return Calculator.Compile(Formula, failure);
}

void TCsvColumnFormula::FailAllWhenNotRun(int32_t Failed) {
  // A call that could not run at all gives its status (negated) and no rows.
  if (Failed < 0) std::fill(Statuses.begin(), Statuses.end(), static_cast<int16_t>(-Failed));
}

void TCsvColumnFormula::EvaluateRun(size_t From, size_t To, TBlockResults& Results) {
  const int32_t count = static_cast<int32_t>(To - From);
  const int32_t handle = Calculator.Expression();
  Statuses.resize(static_cast<size_t>(count));
  if (!Calculator.ShortestFloats()) {
    constexpr int32_t Stride = 256;
    Texts.resize(static_cast<size_t>(count) * Stride);
    const int32_t failed = KXEVALUATETEXTS(handle, static_cast<int32_t>(From), count,
                                           Texts.data(), Stride - 1, Stride, Statuses.data());
    FailAllWhenNotRun(failed);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
      const char* text = Texts.data() + i * Stride;
      Results.Add(Statuses[i] == 1 ? std::string_view(text) : std::string_view(), Statuses[i]);
    }
    return;
  }
  Records.resize(static_cast<size_t>(count));
  const int32_t failed = KXEVALUATERECORDS(handle, static_cast<int32_t>(From), count,
                                           Records.data(), Statuses.data());
  if (failed < 0) {
    FailAllWhenNotRun(failed);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) Results.Add({}, Statuses[i]);
    return;
  }
  std::string text;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    int16_t status = Statuses[i];
    text.clear();
    if (status == 1) status = Calculator.ShortestTextOf(Records[i], text);
    Results.Add(status == 1 ? std::string_view(text) : std::string_view(), status);
    KXFREEVALUE(&Records[i]);
  }
}

void TCsvColumnFormula::Evaluate(const TCsvTable& Table, size_t First, size_t Count,
                                 const std::function<void(size_t Row)>& RowByRow,
                                 TBlockResults& Results) {
  Usable.resize(Count);
  for (size_t r = 0; r < Count; ++r) Usable[r] = Table.Whole(First + r) ? 1 : 0;
  const int32_t handle = Calculator.Expression();
  for (size_t c = 0; c < Columns.size(); ++c) {
    const TCsvColumn& column = Table.Columns[static_cast<size_t>(Columns[c].second)];
    for (size_t r = 0; r < Count; ++r) Usable[r] &= column.Readable[First + r];
    const void* data = nullptr;
    switch (Types[c]) {
      case KX_INTEGER: data = column.Integers.data() + First; break;
      case KX_BOOLEAN: data = column.Truths.data() + First; break;
      case KX_FLOAT: case KX_DATE: data = column.Numbers.data() + First; break;
      default: {
        std::vector<const char*>& texts = Pointers[c];
        texts.resize(Count);
        for (size_t r = 0; r < Count; ++r) {
          const std::string_view cell = column.Texts[First + r];
          texts[r] = cell.data();
          // A text with a NUL in it reads only up to it through a pointer: row by row.
          if (Table.TextHasNul && std::strlen(cell.data()) != cell.size()) Usable[r] = 0;
        }
        data = texts.data();
      }
    }
    KXBINDCOLUMN(handle, Columns[c].first.c_str(), Types[c], data, 0);
  }
  // Runs of rows that read, one call each, with the others in their turn between them.
  size_t from = 0;
  for (size_t r = 0; r <= Count; ++r) {
    if (r < Count && Usable[r]) continue;
    if (r > from) EvaluateRun(from, r, Results);
    if (r < Count) RowByRow(r);
    from = r + 1;
  }
  KXCLEARCOLUMNS(handle);
}

}  // namespace kexla

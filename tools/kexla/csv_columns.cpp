// --csv through the column calls: a block of rows at a time into arrays, bound to the
// formula's variables, evaluated in one call per run of rows that read.
#include "csv_columns.h"

#include <cstring>

#include "modes.h"

namespace kexla {

namespace {

bool HasArrayForm(uint8_t Type) {
  return Type == KX_INTEGER || Type == KX_FLOAT || Type == KX_DATE || Type == KX_BOOLEAN ||
         Type == KX_STRING;
}

// One column of a block as the column calls read it.
struct TBlockColumn {
  std::vector<int32_t> Integers;
  std::vector<double> Numbers;
  std::vector<uint8_t> Truths;
  std::vector<const char*> Texts;
  const void* Data = nullptr;
};

}  // namespace

bool TCsvColumnFormula::Prepare(const TOptions& Options, const std::string& Formula,
                                const std::vector<TColumnUse>& Uses, const TCsvTable& Table) {
  // An assignment stores into a variable of its own handle, which the row-by-row handle
  // would not see: such formulas stay there.
  if (Formula.find(":=") != std::string::npos || !Calculator.Valid()) return false;
  Calculator.SetShortest(Options.Shortest);
  if (!ApplyDefines(Options, Calculator)) return false;
  for (const TColumnUse& use : Uses) {
    const uint8_t type = Table.Columns[static_cast<size_t>(use.second)].Type;
    if (!HasArrayForm(type)) return false;
    if (KXADDVARIABLE(Calculator.Expression(), use.first.c_str(), type) != 1) return false;
    Columns.push_back(use);
    Types.push_back(type);
  }
  TFailure failure;
  return Calculator.Compile(Formula, failure);
}

void TCsvColumnFormula::EvaluateRun(size_t From, size_t To, std::vector<std::string>& Texts,
                                    std::vector<int16_t>& Statuses) {
  const int32_t count = static_cast<int32_t>(To - From);
  const int32_t handle = Calculator.Expression();
  if (!Calculator.ShortestFloats()) {
    std::vector<char> buffer(static_cast<size_t>(count) * 256);
    KXEVALUATETEXTS(handle, static_cast<int32_t>(From), count, buffer.data(), 255, 256,
                    Statuses.data() + From);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i)
      Texts[From + i] = Statuses[From + i] == 1 ? buffer.data() + i * 256 : "";
    return;
  }
  std::vector<TExprValue> records(static_cast<size_t>(count));
  KXEVALUATERECORDS(handle, static_cast<int32_t>(From), count, records.data(),
                    Statuses.data() + From);
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    int16_t& status = Statuses[From + i];
    if (status == 1) status = Calculator.ShortestTextOf(records[i], Texts[From + i]);
    if (status != 1) Texts[From + i].clear();
    KXFREEVALUE(&records[i]);
  }
}

void TCsvColumnFormula::Evaluate(const TCsvTable& Table, size_t First, size_t Count,
                                 char DecimalSeparator, TProbe& Probe,
                                 const std::function<void(size_t Row)>& RowByRow,
                                 std::vector<std::string>& Texts,
                                 std::vector<int16_t>& Statuses) {
  std::vector<TBlockColumn> block(Columns.size());
  std::vector<bool> usable(Count, true);
  for (size_t r = 0; r < Count; ++r)
    usable[r] = Table.Rows[First + r].size() == Table.Columns.size();
  for (size_t c = 0; c < Columns.size(); ++c) {
    TBlockColumn& column = block[c];
    const uint8_t type = Types[c];
    const size_t index = static_cast<size_t>(Columns[c].second);
    column.Integers.assign(type == KX_INTEGER ? Count : 0, 0);
    column.Numbers.assign(type == KX_FLOAT || type == KX_DATE ? Count : 0, 0.0);
    column.Truths.assign(type == KX_BOOLEAN ? Count : 0, 0);
    column.Texts.assign(type == KX_STRING ? Count : 0, "");
    for (size_t r = 0; r < Count; ++r) {
      if (!usable[r]) continue;
      const std::string& cell = Table.Rows[First + r][index];
      if (type == KX_STRING) {
        // A text with a NUL in it reads only up to it through a pointer: row by row.
        usable[r] = cell.find('\0') == std::string::npos;
        column.Texts[r] = cell.c_str();
        continue;
      }
      TExprValue value;
      usable[r] = CsvCellValue(cell, type, DecimalSeparator, Probe, value);
      if (!usable[r]) continue;
      if (type == KX_INTEGER) column.Integers[r] = value.Payload.Integer;
      if (type == KX_FLOAT || type == KX_DATE) column.Numbers[r] = value.Payload.Float;
      if (type == KX_BOOLEAN) column.Truths[r] = value.Payload.Boolean;
    }
    column.Data = type == KX_INTEGER   ? static_cast<const void*>(column.Integers.data())
                  : type == KX_BOOLEAN ? static_cast<const void*>(column.Truths.data())
                  : type == KX_STRING  ? static_cast<const void*>(column.Texts.data())
                                       : static_cast<const void*>(column.Numbers.data());
    KXBINDCOLUMN(Calculator.Expression(), Columns[c].first.c_str(), type, column.Data, 0);
  }
  Texts.assign(Count, "");
  Statuses.assign(Count, 1);
  // Runs of rows that read, one call each, with the others in their turn between them.
  size_t from = 0;
  for (size_t r = 0; r <= Count; ++r) {
    if (r < Count && usable[r]) continue;
    if (r > from) EvaluateRun(from, r, Texts, Statuses);
    if (r < Count) RowByRow(r);
    from = r + 1;
  }
  KXCLEARCOLUMNS(Calculator.Expression());
}

}  // namespace kexla

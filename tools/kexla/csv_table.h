// A CSV file as a table of typed columns: the header's names, each column's type by the
// reader's own rule (or as the user forced it), and the cells of the columns read as
// arrays of values. It knows nothing of formulas, so any evaluator can read rows from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "csv.h"
#include "kxeval.h"
#include "probe.h"

namespace kexla {

struct TCsvOptions {
  char Delimiter = 0;            // 0: detected from the header line
  char DecimalSeparator = '.';   // of numbers in the file, whatever the locale
  // Types the user gives columns, by header name (letter case aside), instead of the
  // inferred ones.
  std::vector<std::pair<std::string, uint8_t>> ColumnTypes;
  // The names the formulas read: only those columns are typed and converted. Null reads
  // every column.
  const std::vector<std::string>* Wanted = nullptr;
};

struct TCsvColumn {
  std::string Name;   // the header as written
  uint8_t Type = KX_STRING;
  bool Used = true;   // false: no formula reads it, so its cells are never converted
  // A used column's cells, one per row after the header (empty beyond a short record).
  // A String column keeps them as text: views of the table's text, each a C string as
  // well. The other types keep each cell's value in the array of the type (Numbers for
  // Float and Date), and whether it read as one.
  std::vector<std::string_view> Texts;
  std::vector<int32_t> Integers;
  std::vector<double> Numbers;
  std::vector<uint8_t> Truths;
  std::vector<uint8_t> Readable;
};

struct TCsvTable {
  TCsvTable() = default;
  TCsvTable(const TCsvTable&) = delete;  // the cells are views of Text
  TCsvTable& operator=(const TCsvTable&) = delete;

  char Delimiter = ',';
  std::vector<char> Text;      // the file, split into fields where it lies
  bool TextHasNul = false;     // some cell may then hold a NUL
  std::vector<TCsvColumn> Columns;
  std::vector<size_t> Widths;  // the number of fields of each record after the header

  size_t Rows() const { return Widths.size(); }
  // Whether the row's record has the header's shape (the others are reported, not run).
  bool Whole(size_t Row) const { return Widths[Row] == Columns.size(); }
};

// Reads File's text (taken over, the last byte of it a spare one past the end) into
// Table: splits the records, checks the header (no empty or repeated name; names compare
// on their first 32 characters, letter case aside, as formulas read them), gives each
// column its type and converts the used columns' cells. False with the reason in Error.
bool ReadCsvTable(std::vector<char>&& File, const TCsvOptions& Options, TCsvTable& Table,
                  std::string& Error);

// The column that a formula's name reads, or -1: Name as a formula hands it over, a
// bracketed name with its brackets; letter case aside, on the first 32 characters.
int FindCsvColumn(const TCsvTable& Table, const std::string& Name);

// The type named by Text ("integer", "Float", "date", …), or KX_NOVALUE for none.
uint8_t CsvTypeOf(const std::string& Text);

// One row's cells as values, owned here for as long as the row is loaded.
class TCsvRow {
 public:
  TCsvRow() = default;
  ~TCsvRow() { Release(); }
  TCsvRow(const TCsvRow&) = delete;
  TCsvRow& operator=(const TCsvRow&) = delete;

  // The used cells of Row as values; a cell that did not read as its column's type is
  // not Valid.
  void Load(const TCsvTable& Table, size_t Row);
  void Release();
  size_t Size() const { return Cells.size(); }
  bool Valid(size_t Column) const { return Readable[Column]; }
  const TExprValue& Cell(size_t Column) const { return Cells[Column]; }

 private:
  std::vector<TExprValue> Cells;
  std::vector<bool> Readable;
};

}  // namespace kexla

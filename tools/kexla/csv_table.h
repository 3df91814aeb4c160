// A CSV file as a table of typed columns: the header's names, each column's type by the
// reader's own rule (or as the user forced it), and every cell as a value record. It
// knows nothing of formulas, so any evaluator can read rows from it.
#pragma once

#include <cstdint>
#include <string>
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
};

struct TCsvTable {
  char Delimiter = ',';
  std::vector<TCsvColumn> Columns;
  std::vector<TRecord> Rows;  // the records after the header, as read
};

// Reads Text into Table: splits the records, checks the header (no empty or repeated
// name; names compare on their first 32 characters, letter case aside, as formulas
// read them) and gives each column its type. False with the reason in Error.
bool ReadCsvTable(const std::string& Text, const TCsvOptions& Options, TCsvTable& Table,
                  std::string& Error);

// The column that a formula's name reads, or -1: Name as a formula hands it over, a
// bracketed name with its brackets; letter case aside, on the first 32 characters.
int FindCsvColumn(const TCsvTable& Table, const std::string& Name);

// The type named by Text ("integer", "Float", "date", …), or KX_NOVALUE for none.
uint8_t CsvTypeOf(const std::string& Text);

// One cell as a value of Type; false when it does not read as one (an empty cell reads
// only as a String). A String value owns its text: release it with KXFREEVALUE.
bool CsvCellValue(const std::string& Cell, uint8_t Type, char DecimalSeparator,
                  TProbe& Probe, TExprValue& Value);

// One row's cells as values, owned here for as long as the row is loaded.
class TCsvRow {
 public:
  TCsvRow() = default;
  ~TCsvRow() { Release(); }
  TCsvRow(const TCsvRow&) = delete;
  TCsvRow& operator=(const TCsvRow&) = delete;

  // Converts Record's cells by the columns' types; false when some cell does not read
  // (that cell is then not Valid).
  bool Load(const TCsvTable& Table, const TRecord& Record, TProbe& Probe, char Separator);
  void Release();
  size_t Size() const { return Cells.size(); }
  bool Valid(size_t Column) const { return Readable[Column]; }
  const TExprValue& Cell(size_t Column) const { return Cells[Column]; }

 private:
  std::vector<TExprValue> Cells;
  std::vector<bool> Readable;
};

}  // namespace kexla

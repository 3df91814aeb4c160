// --csv: the formulas compiled once, then run for every row of a CSV file.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "csv_columns.h"
#include "csv_table.h"
#include "modes.h"

namespace kexla {

namespace {

// The formulas read the cells through the host variable callbacks, borrowing the row's
// storage. The callbacks' cookie is 32 bits, so the table and the row are reached
// through here, for as long as a TCallbackTables lives.
const TCsvTable* Table = nullptr;
const TCsvRow* CurrentRow = nullptr;

struct TCallbackTables {
  TCallbackTables(const TCsvTable& TableRead, const TCsvRow& Row) {
    Table = &TableRead;
    CurrentRow = &Row;
  }
  ~TCallbackTables() {
    Table = nullptr;
    CurrentRow = nullptr;
  }
};

constexpr int16_t StatusUnknownIdentifier = 5;
constexpr int16_t StatusConversionError = 32;

// While a formula compiles, the columns it reads, for its column form.
std::vector<TColumnUse>* ColumnsRead = nullptr;

int16_t FindColumn(const char* Name, uint8_t* VarType, int32_t* Data, int32_t) {
  if (Name == nullptr || Table == nullptr) return StatusUnknownIdentifier;
  const int column = FindCsvColumn(*Table, Name);
  if (column < 0) return StatusUnknownIdentifier;
  if (ColumnsRead != nullptr) ColumnsRead->emplace_back(Name, column);
  *VarType = Table->Columns[static_cast<size_t>(column)].Type;
  *Data = column;
  return 1;
}

int16_t GetColumn(const char*, TExprValue* Value, int32_t Data, int32_t) {
  if (CurrentRow == nullptr || Data < 0 || static_cast<size_t>(Data) >= CurrentRow->Size())
    return StatusUnknownIdentifier;
  const size_t column = static_cast<size_t>(Data);
  if (!CurrentRow->Valid(column)) return StatusConversionError;  // empty or not of the type
  *Value = CurrentRow->Cell(column);
  Value->Flags &= static_cast<uint8_t>(~KX_OWNS_PAYLOAD);  // borrowed: the row keeps it
  return 1;
}

bool ReadAll(const std::string& File, std::string& Text) {
  if (File == "-") {
    Text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(File, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  Text = buffer.str();
  return !in.bad();
}

// A -D variable named like a column would hide it (own variables are found first).
bool DefinesHideNoColumn(const TOptions& Options, const TCsvTable& TableRead) {
  for (const TDefine& define : Options.Defines) {
    if (FindCsvColumn(TableRead, define.Name) < 0) continue;
    std::fprintf(stderr,
                 "kexla: -D %s: %s is a column of %s; a variable of that name would hide "
                 "it on every row\nTry 'kexla --help'.\n",
                 define.Name.c_str(), define.Name.c_str(), Options.CsvFile.c_str());
    return false;
  }
  return true;
}

bool MentionsDraws(const std::string& Text) {
  std::string upper(Text);
  for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  for (const char* word : {"RAND", "NOW", "TODAY", "TIMENOW"})
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

// Column forms evaluate one formula over a block before the next, and each evaluates
// the -D formulas once more: where that could change what is drawn from the random
// generator or the clock (or in which order), every formula runs row by row.
bool BlocksKeepDraws(const TOptions& Options) {
  for (const TDefine& define : Options.Defines)
    if (MentionsDraws(define.Formula)) return false;
  if (Options.Positionals.size() < 2) return true;
  for (const std::string& formula : Options.Positionals)
    if (MentionsDraws(formula)) return false;
  return true;
}

constexpr size_t BlockRows = 4096;

void PrintRecord(const std::vector<std::string>& Fields, char Delimiter) {
  for (size_t f = 0; f < Fields.size(); ++f) {
    if (f > 0) std::putchar(Delimiter);
    std::fputs(CsvField(Fields[f], Delimiter).c_str(), stdout);
  }
  std::putchar('\n');
}

}  // namespace

int RunCsv(const TOptions& Options) {
  std::string text, error;
  if (!ReadAll(Options.CsvFile, text)) {
    std::fprintf(stderr, "kexla: cannot read '%s'\n", Options.CsvFile.c_str());
    return ExitUsage;
  }
  TCsvTable table;
  // Only the columns the formulas name are typed and converted.
  const std::vector<std::string> wanted = HostNamesUsed(Options.Positionals);
  TCsvOptions reading = Options.Csv;
  reading.Wanted = &wanted;
  if (!ReadCsvTable(text, reading, table, error)) {
    std::fprintf(stderr, "kexla: %s: %s\n", Options.CsvFile.c_str(), error.c_str());
    return ExitUsage;
  }
  if (!DefinesHideNoColumn(Options, table)) return ExitUsage;
  TProbe probe;
  TCsvRow row;
  const TCallbackTables tables(table, row);

  int exitStatus = ExitOk;
  std::vector<std::unique_ptr<TCalculator>> formulas;
  std::vector<std::unique_ptr<TCsvColumnFormula>> columnForms;
  std::vector<bool> compiled;
  const bool blocks = BlocksKeepDraws(Options);
  for (const std::string& formula : Options.Positionals) {
    formulas.push_back(std::make_unique<TCalculator>());
    TCalculator& calculator = *formulas.back();
    calculator.SetShortest(Options.Shortest);
    // Own variables first: while the find callback is installed no new one can be made.
    bool ok = calculator.Valid() && ApplyDefines(Options, calculator);
    if (!ok) return ExitFailed;
    KXSETVARIABLECALLBACKS(calculator.Expression(), &FindColumn, &GetColumn, nullptr, 0);
    TFailure failure;
    std::vector<TColumnUse> read;
    ColumnsRead = &read;
    ok = calculator.Compile(formula, failure);
    ColumnsRead = nullptr;
    if (!ok) {
      failure.Context = "formula " + std::to_string(compiled.size() + 1);
      ReportFailure(failure);
      exitStatus = ExitFailed;
    }
    compiled.push_back(ok);
    auto form = std::make_unique<TCsvColumnFormula>();
    if (!(ok && blocks && form->Prepare(Options, formula, read, table))) form.reset();
    columnForms.push_back(std::move(form));
  }

  PrintRecord(Options.Positionals, table.Delimiter);
  // A block of rows at a time: each formula over the block (through its column form when
  // it has one), then the block's lines in order.
  std::vector<std::vector<std::string>> texts(formulas.size());
  std::vector<std::vector<int16_t>> statuses(formulas.size());
  for (size_t first = 0; first < table.Rows.size(); first += BlockRows) {
    const size_t count = std::min(BlockRows, table.Rows.size() - first);
    for (size_t f = 0; f < formulas.size(); ++f) {
      texts[f].assign(count, "");
      statuses[f].assign(count, 1);
      auto rowByRow = [&](size_t r) {
        const TRecord& record = table.Rows[first + r];
        if (!compiled[f] || record.size() != table.Columns.size()) return;
        row.Load(table, record, probe, Options.Csv.DecimalSeparator);
        TResult result;
        TFailure failure;
        if (!formulas[f]->Run(false, result, failure)) statuses[f][r] = failure.Status;
        texts[f][r] = result.Text;
        row.Release();
      };
      if (columnForms[f] != nullptr) {
        columnForms[f]->Evaluate(table, first, count, Options.Csv.DecimalSeparator, probe,
                                 rowByRow, texts[f], statuses[f]);
      } else {
        for (size_t r = 0; r < count; ++r) rowByRow(r);
      }
    }
    for (size_t r = 0; r < count; ++r) {
      const TRecord& record = table.Rows[first + r];
      const std::string where = "row " + std::to_string(first + r + 2);  // header: row 1
      if (record.size() != table.Columns.size()) {
        std::fprintf(stderr, "kexla: %s: %zu fields where the header has %zu\n", where.c_str(),
                     record.size(), table.Columns.size());
        exitStatus = ExitFailed;
      }
      std::vector<std::string> results;
      for (size_t f = 0; f < formulas.size(); ++f) {
        if (statuses[f][r] != 1) {
          TFailure failure;
          failure.Status = statuses[f][r];
          failure.Formula = Options.Positionals[f];
          failure.Context = where;
          ReportFailure(failure);
          exitStatus = ExitFailed;
        }
        results.push_back(texts[f][r]);
      }
      PrintRecord(results, table.Delimiter);
    }
  }
  return exitStatus;
}

}  // namespace kexla

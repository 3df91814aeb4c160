// --csv: the formulas compiled once, then run for every row of a CSV file.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "csv.h"
#include "modes.h"

namespace kexla {

namespace {

struct TColumn {
  std::string Name;
  uint8_t Type = KX_STRING;
};

// The row being evaluated. Each cell holds its value as a record owned here; the formulas
// read the cells through the host variable callbacks, borrowing the storage.
struct TRow {
  std::vector<TExprValue> Cells;
  std::vector<bool> Valid;
};

// The callbacks' cookie is 32 bits, so the table they read is reached through here.
const std::vector<TColumn>* Columns = nullptr;
const TRow* CurrentRow = nullptr;

// Points the callbacks at the columns and the row for as long as it lives.
struct TCallbackTables {
  TCallbackTables(const std::vector<TColumn>& ColumnList, const TRow& Row) {
    Columns = &ColumnList;
    CurrentRow = &Row;
  }
  ~TCallbackTables() {
    Columns = nullptr;
    CurrentRow = nullptr;
  }
};

char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

bool SameText(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Upper(A[i]) != Upper(B[i])) return false;
  return true;
}

// A formula's name against a header, letter case aside. The library hands over the first
// 32 characters of the name, brackets included for a bracketed one ([Unit Price]).
bool NameMatches(const char* Wanted, const std::string& Header) {
  const std::string name(Wanted);
  const std::string candidate = name.compare(0, 1, "[") == 0 ? "[" + Header + "]" : Header;
  return SameText(name.substr(0, 32), candidate.substr(0, 32));
}

constexpr int16_t StatusUnknownIdentifier = 5;
constexpr int16_t StatusConversionError = 32;

int16_t FindColumn(const char* Name, uint8_t* VarType, int32_t* Data, int32_t) {
  if (Name == nullptr || Columns == nullptr) return StatusUnknownIdentifier;
  for (size_t i = 0; i < Columns->size(); ++i) {
    if (!NameMatches(Name, (*Columns)[i].Name)) continue;
    *VarType = (*Columns)[i].Type;
    *Data = static_cast<int32_t>(i);
    return 1;
  }
  return StatusUnknownIdentifier;
}

int16_t GetColumn(const char*, TExprValue* Value, int32_t Data, int32_t) {
  if (CurrentRow == nullptr || Data < 0 || static_cast<size_t>(Data) >= CurrentRow->Cells.size())
    return StatusUnknownIdentifier;
  if (!CurrentRow->Valid[Data]) return StatusConversionError;  // an empty number or date
  *Value = CurrentRow->Cells[Data];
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

// A column is Integer, Float or Date when every non-empty cell reads as one (in that
// order of preference), else String. Empty cells say nothing about the type.
uint8_t InferType(const std::vector<TRecord>& Records, size_t Column, TProbe& Probe) {
  for (uint8_t type : {uint8_t{KX_INTEGER}, uint8_t{KX_FLOAT}, uint8_t{KX_DATE}}) {
    bool all = true, any = false;
    for (size_t r = 1; r < Records.size() && all; ++r) {
      if (Records[r].size() != Records[0].size() || Records[r][Column].empty()) continue;
      any = true;
      all = Probe.Parse(Records[r][Column], type, nullptr);
    }
    if (all && any) return type;
  }
  return KX_STRING;
}

bool ReadHeader(const TRecord& Header, std::vector<TColumn>& Out, std::string& Error) {
  for (const std::string& name : Header) {
    if (name.empty()) {
      Error = "the header row has an empty column name";
      return false;
    }
    for (const TColumn& column : Out) {
      if (SameText(name, column.Name)) {
        Error = "the header row names '" + name + "' twice";
        return false;
      }
    }
    Out.push_back({name, KX_STRING});
  }
  return true;
}

void ReleaseRow(TRow& Row) {
  for (size_t i = 0; i < Row.Cells.size(); ++i)
    if (Row.Valid[i]) KXFREEVALUE(&Row.Cells[i]);
  Row.Cells.clear();
  Row.Valid.clear();
}

// Converts a record's cells by their columns' types; false for a cell that does not read.
bool LoadRow(const TRecord& Record, const std::vector<TColumn>& ColumnList, TProbe& Probe,
             TRow& Row) {
  Row.Cells.assign(ColumnList.size(), TExprValue{});
  Row.Valid.assign(ColumnList.size(), false);
  bool all = true;
  for (size_t c = 0; c < ColumnList.size(); ++c) {
    const bool empty = Record[c].empty();
    if (empty && ColumnList[c].Type != KX_STRING) continue;  // read as an error, if read
    Row.Valid[c] = Probe.Parse(Record[c], ColumnList[c].Type, &Row.Cells[c]);
    all = all && Row.Valid[c];
  }
  return all;
}

}  // namespace

int RunCsv(const TOptions& Options) {
  std::string text, error;
  std::vector<TRecord> records;
  if (!ReadAll(Options.CsvFile, text)) {
    std::fprintf(stderr, "kexla: cannot read '%s'\n", Options.CsvFile.c_str());
    return ExitUsage;
  }
  std::vector<TColumn> columns;
  if (!ParseCsv(text, records, error) || records.empty() ||
      !ReadHeader(records[0], columns, error)) {
    if (error.empty()) error = "no header row";
    std::fprintf(stderr, "kexla: %s: %s\n", Options.CsvFile.c_str(), error.c_str());
    return ExitUsage;
  }
  TProbe probe;
  for (size_t c = 0; c < columns.size(); ++c) columns[c].Type = InferType(records, c, probe);
  TRow row;
  const TCallbackTables tables(columns, row);

  int exitStatus = ExitOk;
  std::vector<std::unique_ptr<TCalculator>> formulas;
  std::vector<bool> compiled;
  for (const std::string& formula : Options.Positionals) {
    formulas.push_back(std::make_unique<TCalculator>());
    TCalculator& calculator = *formulas.back();
    // Own variables first: while the find callback is installed no new one can be made.
    bool ok = calculator.Valid() && ApplyDefines(Options, calculator);
    if (!ok) return ExitFailed;
    KXSETVARIABLECALLBACKS(calculator.Expression(), &FindColumn, &GetColumn, nullptr, 0);
    TFailure failure;
    ok = calculator.Compile(formula, failure);
    if (!ok) {
      failure.Context = "formula " + std::to_string(compiled.size() + 1);
      ReportFailure(failure);
      exitStatus = ExitFailed;
    }
    compiled.push_back(ok);
  }

  for (size_t f = 0; f < Options.Positionals.size(); ++f)
    std::printf("%s%s", f > 0 ? "," : "", CsvField(Options.Positionals[f]).c_str());
  std::printf("\n");
  for (size_t r = 1; r < records.size(); ++r) {
    const std::string where = "row " + std::to_string(r + 1);
    const bool shaped = records[r].size() == columns.size();
    if (!shaped) {
      std::fprintf(stderr, "kexla: %s: %zu fields where the header has %zu\n", where.c_str(),
                   records[r].size(), columns.size());
      exitStatus = ExitFailed;
    } else {
      LoadRow(records[r], columns, probe, row);
    }
    for (size_t f = 0; f < formulas.size(); ++f) {
      TResult result;
      TFailure failure;
      if (shaped && compiled[f] && !formulas[f]->Run(false, result, failure)) {
        failure.Formula = Options.Positionals[f];
        failure.Context = where;
        ReportFailure(failure);
        exitStatus = ExitFailed;
      }
      std::printf("%s%s", f > 0 ? "," : "", CsvField(result.Text).c_str());
    }
    std::printf("\n");
    ReleaseRow(row);
  }
  return exitStatus;
}

}  // namespace kexla

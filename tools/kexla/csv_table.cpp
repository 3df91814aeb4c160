// Reading a CSV file's columns: the type rule of the reader and the cells as values.
//
// The rule is the reader's own, not the formula language's: a cell is a number only when
// it is a plain decimal number in the file's convention, so a price "$10" is not read as
// hexadecimal, a zip code "02134" keeps its leading zero as text, and "1.5" means the
// same under every locale.
#include "csv_table.h"

#include <charconv>
#include <cmath>

namespace kexla {

namespace {

// What a cell could be; a column takes the type that all its non-empty cells allow.
enum class TCellKind { Empty, Integer, Float, Boolean, Date, Text };

char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

bool SameText(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Upper(A[i]) != Upper(B[i])) return false;
  return true;
}

// Formulas read a name's first 32 characters.
constexpr size_t SignificantLength = 32;

bool SameName(const std::string& A, const std::string& B) {
  return SameText(A.substr(0, SignificantLength), B.substr(0, SignificantLength));
}

std::string Trimmed(const std::string& Cell) {
  const size_t first = Cell.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return Cell.substr(first, Cell.find_last_not_of(" \t") - first + 1);
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

size_t Digits(const std::string& Text, size_t From) {
  size_t end = From;
  while (end < Text.size() && IsDigit(Text[end])) ++end;
  return end - From;
}

// A number in the file's convention. Strict is the inference rule: no sign but a leading
// '-', no leading zero but before the separator, a digit before the separator. A type the
// user forces reads any sign and leading zeros. Gives the text in C form ('.'), whether
// it had a separator or an exponent, and whether it parsed at all.
struct TNumberText {
  bool Valid = false;
  bool Whole = false;  // neither separator nor exponent
  std::string CForm;
};

TNumberText ScanNumber(const std::string& Text, char Separator, bool Strict) {
  TNumberText out;
  size_t i = 0;
  if (i < Text.size() && (Text[i] == '-' || (!Strict && Text[i] == '+'))) {
    if (Text[i] == '-') out.CForm += '-';
    ++i;
  }
  const size_t integerDigits = Digits(Text, i);
  if (Strict && (integerDigits == 0 || (integerDigits > 1 && Text[i] == '0'))) return out;
  out.CForm += Text.substr(i, integerDigits);
  i += integerDigits;
  out.Whole = true;
  if (i < Text.size() && Text[i] == Separator) {
    const size_t fraction = Digits(Text, i + 1);
    if (fraction == 0 && (Strict || integerDigits == 0)) return out;
    out.CForm += (integerDigits == 0 ? "0." : ".") + Text.substr(i + 1, fraction);
    i += 1 + fraction;
    out.Whole = false;
  } else if (integerDigits == 0) {
    return out;
  }
  if (i < Text.size() && (Text[i] == 'e' || Text[i] == 'E')) {
    size_t j = i + 1;
    if (j < Text.size() && (Text[j] == '+' || Text[j] == '-')) ++j;
    const size_t exponent = Digits(Text, j);
    if (exponent == 0) return out;
    out.CForm += 'e' + Text.substr(i + 1, j - i - 1 + exponent);
    i = j + exponent;
    out.Whole = false;
  }
  out.Valid = i == Text.size();
  return out;
}

bool ParseInteger(const std::string& CForm, int32_t& Value) {
  const char* end = CForm.data() + CForm.size();
  const auto [ptr, ec] = std::from_chars(CForm.data(), end, Value);
  return ec == std::errc() && ptr == end;
}

bool ParseFloat(const std::string& CForm, double& Value) {
  const char* end = CForm.data() + CForm.size();
  const auto [ptr, ec] = std::from_chars(CForm.data(), end, Value);
  return ec == std::errc() && ptr == end && std::isfinite(Value);
}

bool ParseBoolean(const std::string& Text, bool& Value) {
  if (SameText(Text, "TRUE")) Value = true;
  else if (SameText(Text, "FALSE")) Value = false;
  else return false;
  return true;
}

// Day number of a proleptic Gregorian date, 1 January 0001 being day 1.
double DayNumber(int Year, int Month, int Day) {
  const int y = Year - (Month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (Month + (Month > 2 ? -3 : 9)) + 2) / 5 + Day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097.0 + dayOfEra - 305;  // day 0 of the era count is 1 March of year 0
}

int DaysInMonth(int Year, int Month) {
  static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Month == 2 && leap ? 29 : Days[Month - 1];
}

int Field(const std::string& Text, size_t At, size_t Width) {
  if (At + Width > Text.size() || Digits(Text, At) < Width) return -1;
  return std::stoi(Text.substr(At, Width));
}

// The one date form the reader infers, as it reads the same everywhere: ISO 8601
// YYYY-MM-DD, optionally with a time hh:mm or hh:mm:ss (seconds may have a fraction)
// after a 'T' or a blank.
bool ParseIsoDate(const std::string& Text, double& Value) {
  if (Text.size() < 10 || Text[4] != '-' || Text[7] != '-') return false;
  const int year = Field(Text, 0, 4), month = Field(Text, 5, 2), day = Field(Text, 8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  double time = 0;
  if (Text.size() > 10) {
    if ((Text[10] != 'T' && Text[10] != ' ') || Text.size() < 16 || Text[13] != ':')
      return false;
    const int hour = Field(Text, 11, 2), minute = Field(Text, 14, 2);
    double second = 0;
    size_t end = 16;
    if (Text.size() > 16) {
      if (Text[16] != ':' || Field(Text, 17, 2) < 0) return false;
      end = 19 + (Text.size() > 19 && Text[19] == '.' ? 1 + Digits(Text, 20) : 0);
      if (!ParseFloat(Text.substr(17, end - 17), second)) return false;
    }
    if (end != Text.size() || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second >= 60)
      return false;
    time = (hour * 3600 + minute * 60 + second) / 86400;
  }
  Value = DayNumber(year, month, day) + time;
  return true;
}

TCellKind KindOf(const std::string& Cell, char Separator) {
  const std::string text = Trimmed(Cell);
  if (text.empty()) return TCellKind::Empty;
  const TNumberText number = ScanNumber(text, Separator, true);
  if (number.Valid) {
    int32_t integer;
    double real;
    if (number.Whole && ParseInteger(number.CForm, integer)) return TCellKind::Integer;
    if (ParseFloat(number.CForm, real)) return TCellKind::Float;
    return TCellKind::Text;
  }
  bool truth;
  double day;
  if (ParseBoolean(text, truth)) return TCellKind::Boolean;
  if (ParseIsoDate(text, day)) return TCellKind::Date;
  return TCellKind::Text;
}

uint8_t InferType(const std::vector<TRecord>& Rows, size_t Column, size_t Width,
                  char Separator) {
  bool any = false, integers = true, numbers = true, booleans = true, dates = true;
  for (const TRecord& row : Rows) {
    if (row.size() != Width) continue;  // reported when the row is reached
    const TCellKind kind = KindOf(row[Column], Separator);
    if (kind == TCellKind::Empty) continue;  // says nothing about the type
    any = true;
    integers = integers && kind == TCellKind::Integer;
    numbers = numbers && (kind == TCellKind::Integer || kind == TCellKind::Float);
    booleans = booleans && kind == TCellKind::Boolean;
    dates = dates && kind == TCellKind::Date;
  }
  if (!any) return KX_STRING;
  if (integers) return KX_INTEGER;
  if (numbers) return KX_FLOAT;
  if (booleans) return KX_BOOLEAN;
  if (dates) return KX_DATE;
  return KX_STRING;
}

}  // namespace

uint8_t CsvTypeOf(const std::string& Text) {
  static const std::pair<const char*, uint8_t> Names[] = {
      {"INTEGER", KX_INTEGER}, {"FLOAT", KX_FLOAT}, {"BOOLEAN", KX_BOOLEAN},
      {"STRING", KX_STRING},   {"DATE", KX_DATE}};
  for (const auto& [name, type] : Names)
    if (SameText(Text, name)) return type;
  return KX_NOVALUE;
}

bool ReadCsvTable(const std::string& Text, const TCsvOptions& Options, TCsvTable& Table,
                  std::string& Error) {
  Table.Delimiter = Options.Delimiter != 0 ? Options.Delimiter : DetectDelimiter(Text);
  std::vector<TRecord> records;
  if (!ParseCsv(Text, Table.Delimiter, records, Error)) return false;
  if (records.empty()) {
    Error = "no header row";
    return false;
  }
  for (const std::string& name : records[0]) {
    if (name.empty()) {
      Error = "the header row has an empty column name";
      return false;
    }
    for (const TCsvColumn& column : Table.Columns) {
      if (SameName(name, column.Name)) {
        Error = SameText(name, column.Name)
                    ? "the header row names '" + name + "' twice"
                    : "the header names '" + column.Name + "' and '" + name +
                          "' share their first 32 characters, which is all a formula reads";
        return false;
      }
    }
    Table.Columns.push_back({name, KX_STRING});
  }
  Table.Rows.assign(records.begin() + 1, records.end());
  const size_t width = Table.Columns.size();
  if (Options.Wanted != nullptr) {
    for (TCsvColumn& column : Table.Columns) column.Used = false;
    for (const std::string& name : *Options.Wanted) {
      const int column = FindCsvColumn(Table, name);
      if (column >= 0) Table.Columns[static_cast<size_t>(column)].Used = true;
    }
  }
  for (size_t c = 0; c < width; ++c)
    if (Table.Columns[c].Used)
      Table.Columns[c].Type = InferType(Table.Rows, c, width, Options.DecimalSeparator);
  for (const auto& [name, type] : Options.ColumnTypes) {
    bool found = false;
    for (TCsvColumn& column : Table.Columns) {
      if (!SameText(name, column.Name)) continue;
      column.Type = type;
      found = true;
    }
    if (!found) {
      Error = "--column-type names '" + name + "', which is no column of the header";
      return false;
    }
  }
  return true;
}

int FindCsvColumn(const TCsvTable& Table, const std::string& Name) {
  const bool bracketed = !Name.empty() && Name[0] == '[';
  for (size_t i = 0; i < Table.Columns.size(); ++i) {
    const std::string& header = Table.Columns[i].Name;
    if (SameName(Name, bracketed ? "[" + header + "]" : header)) return static_cast<int>(i);
  }
  return -1;
}

bool CsvCellValue(const std::string& Cell, uint8_t Type, char DecimalSeparator,
                  TProbe& Probe, TExprValue& Value) {
  Value = TExprValue{};
  Value.Type = Type;
  if (Type == KX_STRING) {
    Value.Flags = KX_OWNS_PAYLOAD;
    Value.Payload.String = KXCREATESTRING(Cell.c_str());
    return true;
  }
  const std::string text = Trimmed(Cell);
  if (text.empty()) return false;
  if (Type == KX_INTEGER || Type == KX_FLOAT) {
    const TNumberText number = ScanNumber(text, DecimalSeparator, false);
    if (!number.Valid) return false;
    // The record is packed: its payload is read and written by value, never by reference.
    int32_t integer = 0;
    double real = 0;
    if (Type == KX_INTEGER) {
      if (!number.Whole || !ParseInteger(number.CForm, integer)) return false;
      Value.Payload.Integer = integer;
      return true;
    }
    if (!ParseFloat(number.CForm, real)) return false;
    Value.Payload.Float = real;
    return true;
  }
  if (Type == KX_BOOLEAN) {
    bool truth = false;
    if (!ParseBoolean(text, truth)) return false;
    Value.Payload.Boolean = truth ? 1 : 0;
    return true;
  }
  if (Type == KX_DATE) {
    // A date column the user asked for may be in the regional short date format too.
    double day = 0;
    if (!ParseIsoDate(text, day)) return Probe.Parse(text, KX_DATE, &Value);
    Value.Payload.Float = day;
    return true;
  }
  return false;
}

bool TCsvRow::Load(const TCsvTable& Table, const TRecord& Record, TProbe& Probe,
                   char Separator) {
  Release();
  const size_t width = Table.Columns.size();
  Cells.assign(width, TExprValue{});
  Readable.assign(width, false);
  bool all = true;
  for (size_t c = 0; c < width && c < Record.size(); ++c) {
    if (!Table.Columns[c].Used) continue;  // not Readable, and never read
    Readable[c] = CsvCellValue(Record[c], Table.Columns[c].Type, Separator, Probe, Cells[c]);
    all = all && Readable[c];
  }
  return all;
}

void TCsvRow::Release() {
  for (size_t i = 0; i < Cells.size(); ++i)
    if (Readable[i]) KXFREEVALUE(&Cells[i]);
  Cells.clear();
  Readable.clear();
}

}  // namespace kexla

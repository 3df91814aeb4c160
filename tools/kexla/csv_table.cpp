// Reading a CSV file's columns: the type rule of the reader and the cells as values.
//
// The rule is the reader's own, not the formula language's: a cell is a number only when
// it is a plain decimal number in the file's convention, so a price "$10" is not read as
// hexadecimal, a zip code "02134" keeps its leading zero as text, and "1.5" means the
// same under every locale.
#include "csv_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <thread>

namespace kexla {

namespace {

// What a cell could be; a column takes the type that all its non-empty cells allow.
enum class TCellKind { Empty, Integer, Float, Boolean, Date, Text };

char Upper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

bool SameText(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Upper(A[i]) != Upper(B[i])) return false;
  return true;
}

// Formulas read a name's first 32 characters.
constexpr size_t SignificantLength = 32;

bool SameName(std::string_view A, std::string_view B) {
  return SameText(A.substr(0, SignificantLength), B.substr(0, SignificantLength));
}

bool IsBlank(char C) { return C == ' ' || C == '\t'; }

std::string_view Trimmed(std::string_view Cell) {
  if (Cell.empty() || (!IsBlank(Cell.front()) && !IsBlank(Cell.back()))) return Cell;
  size_t first = 0, end = Cell.size();
  while (first < end && IsBlank(Cell[first])) ++first;
  while (end > first && IsBlank(Cell[end - 1])) --end;
  return Cell.substr(first, end - first);
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

size_t Digits(std::string_view Text, size_t From) {
  size_t end = From;
  while (end < Text.size() && IsDigit(Text[end])) ++end;
  return end - From;
}

// A number's text in C form ('.' for the separator): the cell itself where it already is
// one, else built on the stack for the lengths cells have, on the heap beyond.
class TNumberText {
 public:
  TNumberText() = default;
  TNumberText(const TNumberText&) = delete;
  TNumberText& operator=(const TNumberText&) = delete;

  bool Valid = false;
  bool Whole = false;  // neither separator nor exponent
  std::string_view CForm;

  // Text with a sign dropped, "0" before a separator without digits before it and '.'
  // for the separator.
  void Build(std::string_view Text, char Separator) {
    char* out = Small;
    if (Text.size() + 1 > sizeof Small) {
      Large.resize(Text.size() + 1);
      out = Large.data();
    }
    size_t length = 0, i = 0;
    if (Text[0] == '-' || Text[0] == '+') {
      if (Text[0] == '-') out[length++] = '-';
      ++i;
    }
    if (Text[i] == Separator) out[length++] = '0';
    for (; i < Text.size(); ++i) out[length++] = Text[i] == Separator ? '.' : Text[i];
    CForm = std::string_view(out, length);
  }

 private:
  char Small[64];
  std::string Large;
};

// A number in the file's convention. Strict is the inference rule: no sign but a leading
// '-', no leading zero but before the separator, a digit before the separator. A type the
// user forces reads any sign and leading zeros. Gives the text in C form, whether it had
// a separator or an exponent, and whether it parsed at all.
void ScanNumber(std::string_view Text, char Separator, bool Strict, TNumberText& Out) {
  size_t i = 0;
  bool plus = false;
  if (i < Text.size() && (Text[i] == '-' || (!Strict && Text[i] == '+'))) {
    plus = Text[i] == '+';
    ++i;
  }
  const size_t integerDigits = Digits(Text, i);
  if (Strict && (integerDigits == 0 || (integerDigits > 1 && Text[i] == '0'))) return;
  i += integerDigits;
  Out.Whole = true;
  bool separator = false;
  if (i < Text.size() && Text[i] == Separator) {
    const size_t fraction = Digits(Text, i + 1);
    if (fraction == 0 && (Strict || integerDigits == 0)) return;
    i += 1 + fraction;
    Out.Whole = false;
    separator = true;
  } else if (integerDigits == 0) {
    return;
  }
  if (i < Text.size() && (Text[i] == 'e' || Text[i] == 'E')) {
    size_t j = i + 1;
    if (j < Text.size() && (Text[j] == '+' || Text[j] == '-')) ++j;
    const size_t exponent = Digits(Text, j);
    if (exponent == 0) return;
    i = j + exponent;
    Out.Whole = false;
  }
  Out.Valid = i == Text.size();
  if (!Out.Valid) return;
  if (plus || (separator && (Separator != '.' || integerDigits == 0)))
    Out.Build(Text, Separator);
  else
    Out.CForm = Text;
}

bool ParseInteger(std::string_view CForm, int32_t& Value) {
  const char* end = CForm.data() + CForm.size();
  const auto [ptr, ec] = std::from_chars(CForm.data(), end, Value);
  return ec == std::errc() && ptr == end;
}

constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A decimal of at most 15 digits without an exponent, the way most cells are: its digits
// and the power of ten are both exact doubles, so one division rounds it correctly, as
// from_chars would.
bool ParseShortDecimal(std::string_view CForm, double& Value) {
  const bool negative = !CForm.empty() && CForm[0] == '-';
  uint64_t digits = 0;
  int count = 0, fraction = -1;
  for (size_t i = negative ? 1 : 0; i < CForm.size(); ++i) {
    const char c = CForm[i];
    if (c == '.' && fraction < 0) {
      fraction = 0;
      continue;
    }
    if (!IsDigit(c) || ++count > 15) return false;
    digits = digits * 10 + static_cast<uint64_t>(c - '0');
    if (fraction >= 0) ++fraction;
  }
  if (count == 0) return false;
  const double x = static_cast<double>(digits) / PowersOfTen[fraction > 0 ? fraction : 0];
  Value = negative ? -x : x;
  return true;
}

bool ParseFloat(std::string_view CForm, double& Value) {
  if (ParseShortDecimal(CForm, Value)) return true;
  const char* end = CForm.data() + CForm.size();
  const auto [ptr, ec] = std::from_chars(CForm.data(), end, Value);
  return ec == std::errc() && ptr == end && std::isfinite(Value);
}

bool ParseBoolean(std::string_view Text, bool& Value) {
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

// The number of Width digits at At, or -1.
int Field(std::string_view Text, size_t At, size_t Width) {
  if (At + Width > Text.size() || Digits(Text, At) < Width) return -1;
  int value = 0;
  for (size_t i = At; i < At + Width; ++i) value = value * 10 + (Text[i] - '0');
  return value;
}

// The one date form the reader infers, as it reads the same everywhere: ISO 8601
// YYYY-MM-DD, optionally with a time hh:mm or hh:mm:ss (seconds may have a fraction)
// after a 'T' or a blank.
bool ParseIsoDate(std::string_view Text, double& Value) {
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

// The usual number cell in one pass, as the inference rule reads it: an optional '-',
// digits without a leading zero, an optional fraction, 15 digits at most (so the value is
// one exact division, as from_chars would round it). False leaves the cell to the rule.
bool QuickNumber(std::string_view Text, char Separator, TCellKind& Kind, double& Value) {
  const bool negative = Text[0] == '-';
  size_t i = negative ? 1 : 0;
  const size_t begin = i;
  uint64_t digits = 0;
  int count = 0;
  for (; i < Text.size() && IsDigit(Text[i]); ++i) {
    if (++count > 15) return false;
    digits = digits * 10 + static_cast<uint64_t>(Text[i] - '0');
  }
  if (i == begin || (i - begin > 1 && Text[begin] == '0')) return false;
  int fraction = 0;
  if (i < Text.size() && Text[i] == Separator) {
    for (++i; i < Text.size() && IsDigit(Text[i]); ++i, ++fraction) {
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<uint64_t>(Text[i] - '0');
    }
    if (fraction == 0) return false;
  }
  if (i != Text.size()) return false;
  const double x = static_cast<double>(digits) / PowersOfTen[fraction];
  Value = negative ? -x : x;
  const bool fits = digits <= (negative ? 2147483648u : 2147483647u);
  Kind = fraction == 0 && fits ? TCellKind::Integer : TCellKind::Float;
  return true;
}

// What Cell could be by the inference rule, and its value as that (truth values as 1
// and 0) in Value.
TCellKind KindOf(std::string_view Cell, char Separator, double& Value) {
  const std::string_view text = Trimmed(Cell);
  if (text.empty()) return TCellKind::Empty;
  TCellKind kind;
  if (QuickNumber(text, Separator, kind, Value)) return kind;
  TNumberText number;
  ScanNumber(text, Separator, true, number);
  if (number.Valid) {
    int32_t integer;
    if (number.Whole && ParseInteger(number.CForm, integer)) {
      // As a Float, -0 keeps its sign.
      Value = integer;
      if (integer == 0) ParseFloat(number.CForm, Value);
      return TCellKind::Integer;
    }
    if (ParseFloat(number.CForm, Value)) return TCellKind::Float;
    return TCellKind::Text;
  }
  bool truth;
  if (ParseBoolean(text, truth)) {
    Value = truth ? 1 : 0;
    return TCellKind::Boolean;
  }
  if (ParseIsoDate(text, Value)) return TCellKind::Date;
  return TCellKind::Text;
}

// Cell as a value of Type (not String), truth values as 1 and 0; false when it does not
// read as one (an empty cell reads as none).
bool CellValue(std::string_view Cell, uint8_t Type, char DecimalSeparator, TProbe& Probe,
               double& Value) {
  const std::string_view text = Trimmed(Cell);
  if (text.empty()) return false;
  if (Type == KX_INTEGER || Type == KX_FLOAT) {
    TNumberText number;
    ScanNumber(text, DecimalSeparator, false, number);
    if (!number.Valid) return false;
    if (Type == KX_FLOAT) return ParseFloat(number.CForm, Value);
    int32_t integer = 0;
    if (!number.Whole || !ParseInteger(number.CForm, integer)) return false;
    Value = integer;
    return true;
  }
  if (Type == KX_BOOLEAN) {
    bool truth = false;
    if (!ParseBoolean(text, truth)) return false;
    Value = truth ? 1 : 0;
    return true;
  }
  if (Type == KX_DATE) {
    if (ParseIsoDate(text, Value)) return true;
    // A date column the user asked for may be in the regional short date format too.
    TExprValue value{};
    if (!Probe.Parse(std::string(text), KX_DATE, &value)) return false;
    Value = value.Payload.Float;
    KXFREEVALUE(&value);
    return true;
  }
  return false;
}

// The kinds of cell a used column holds in some rows, by the inference rule.
struct TKinds {
  bool Any = false, Integers = true, Numbers = true, Booleans = true, Dates = true;

  bool OnlyText() const { return !Integers && !Numbers && !Booleans && !Dates; }
  void Add(TCellKind Kind) {
    Any = true;
    Integers = Integers && Kind == TCellKind::Integer;
    Numbers = Numbers && (Kind == TCellKind::Integer || Kind == TCellKind::Float);
    Booleans = Booleans && Kind == TCellKind::Boolean;
    Dates = Dates && Kind == TCellKind::Date;
  }
  void Add(const TKinds& Other) {
    Any = Any || Other.Any;
    Integers = Integers && Other.Integers;
    Numbers = Numbers && Other.Numbers;
    Booleans = Booleans && Other.Booleans;
    Dates = Dates && Other.Dates;
  }
  // The type all the non-empty cells allow.
  uint8_t Type() const {
    if (!Any) return KX_STRING;
    if (Integers) return KX_INTEGER;
    if (Numbers) return KX_FLOAT;
    if (Booleans) return KX_BOOLEAN;
    if (Dates) return KX_DATE;
    return KX_STRING;
  }
};

// A used column's cells while it is converted: each one's value and whether it read.
struct TConversion {
  TCsvColumn* Column = nullptr;
  bool Forced = false;
  std::vector<double> Values;
  std::vector<uint8_t> Readable;
};

// Rows [From, To) of the used columns: an inferred column's cells by the inference rule
// (their kinds into Kinds, one per column), a forced one's as its type.
void ReadCells(const TCsvTable& Table, std::vector<TConversion>& Columns, size_t From,
               size_t To, char Separator, std::vector<TKinds>& Kinds) {
  TProbe probe;  // a handle of this thread's own, for dates in the regional form
  for (size_t c = 0; c < Columns.size(); ++c) {
    TConversion& conversion = Columns[c];
    const TCsvColumn& column = *conversion.Column;
    if (conversion.Forced && column.Type == KX_STRING) continue;
    for (size_t r = From; r < To; ++r) {
      if (!Table.Whole(r)) continue;  // reported when the row is reached
      if (conversion.Forced) {
        conversion.Readable[r] =
            CellValue(column.Texts[r], column.Type, Separator, probe, conversion.Values[r]);
        continue;
      }
      if (Kinds[c].OnlyText()) break;  // a String column whatever follows
      const TCellKind kind = KindOf(column.Texts[r], Separator, conversion.Values[r]);
      if (kind == TCellKind::Empty) continue;  // says nothing about the type
      conversion.Readable[r] = 1;
      Kinds[c].Add(kind);
    }
  }
}

// A used column's values by its type once all its cells are read; a String column keeps
// its texts, the others give theirs up.
void FinishColumn(const TCsvTable& Table, TConversion& Conversion, const TKinds& Kinds) {
  TCsvColumn& column = *Conversion.Column;
  const size_t rows = Table.Rows();
  if (!Conversion.Forced) column.Type = Kinds.Type();
  column.Readable = std::move(Conversion.Readable);
  if (column.Type == KX_STRING) {
    for (size_t r = 0; r < rows; ++r) column.Readable[r] = Table.Whole(r) ? 1 : 0;
    return;  // an empty cell reads as an empty text
  }
  const std::vector<double>& values = Conversion.Values;
  if (column.Type == KX_INTEGER) {
    column.Integers.resize(rows);
    for (size_t r = 0; r < rows; ++r) column.Integers[r] = static_cast<int32_t>(values[r]);
  } else if (column.Type == KX_BOOLEAN) {
    column.Truths.resize(rows);
    for (size_t r = 0; r < rows; ++r) column.Truths[r] = values[r] != 0 ? 1 : 0;
  } else {
    column.Numbers = std::move(Conversion.Values);
  }
  std::vector<std::string_view>().swap(column.Texts);
}

// Tables of this many rows and more read their cells on several threads, each a share of
// the rows.
constexpr size_t ThreadedRows = 1 << 15;

// The used columns' cells as values of their types, inferred unless Forced.
void ConvertColumns(TCsvTable& Table, const std::vector<size_t>& Used,
                    const std::vector<bool>& Forced, char Separator) {
  const size_t rows = Table.Rows();
  std::vector<TConversion> columns(Used.size());
  for (size_t c = 0; c < Used.size(); ++c) {
    columns[c].Column = &Table.Columns[Used[c]];
    columns[c].Forced = Forced[Used[c]];
    columns[c].Readable.resize(rows);
    if (!(columns[c].Forced && columns[c].Column->Type == KX_STRING))
      columns[c].Values.resize(rows);  // a text column forced so has no values
  }
  const size_t cores = std::thread::hardware_concurrency();
  const size_t threads = rows < ThreadedRows ? 1 : std::min<size_t>(std::max<size_t>(cores, 1), 4);
  std::vector<std::vector<TKinds>> kinds(threads, std::vector<TKinds>(Used.size()));
  std::vector<std::thread> readers;
  for (size_t t = 1; t < threads; ++t)
    readers.emplace_back([&, t] {
      ReadCells(Table, columns, rows * t / threads, rows * (t + 1) / threads, Separator,
                kinds[t]);
    });
  ReadCells(Table, columns, 0, rows / threads, Separator, kinds[0]);
  for (std::thread& reader : readers) reader.join();
  for (size_t c = 0; c < Used.size(); ++c) {
    for (size_t t = 1; t < threads; ++t) kinds[0][c].Add(kinds[t][c]);
    FinishColumn(Table, columns[c], kinds[0][c]);
  }
}

// The header's names: none empty, none twice, no two alike on what formulas read.
bool CheckHeader(const TCsvTable& Table, std::string& Error) {
  for (size_t i = 0; i < Table.Columns.size(); ++i) {
    const std::string& name = Table.Columns[i].Name;
    if (name.empty()) {
      Error = "the header row has an empty column name";
      return false;
    }
    for (size_t j = 0; j < i; ++j) {
      const std::string& earlier = Table.Columns[j].Name;
      if (!SameName(name, earlier)) continue;
      Error = SameText(name, earlier)
                  ? "the header row names '" + name + "' twice"
                  : "the header names '" + earlier + "' and '" + name +
                        "' share their first 32 characters, which is all a formula reads";
      return false;
    }
  }
  return true;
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

bool ReadCsvTable(std::vector<char>&& File, const TCsvOptions& Options, TCsvTable& Table,
                  std::string& Error) {
  Table.Text = std::move(File);
  if (Table.Text.empty()) Table.Text.push_back('\0');
  char* const text = Table.Text.data();
  const size_t size = Table.Text.size() - 1;
  Table.TextHasNul = std::memchr(text, '\0', size) != nullptr;
  Table.Delimiter = Options.Delimiter != 0 ? Options.Delimiter
                                           : DetectDelimiter(std::string_view(text, size));
  TCsvReader reader(text, size, Table.Delimiter);
  std::vector<std::string_view> fields;
  TCsvReader::TStep step = reader.Next(fields, Error);
  if (step == TCsvReader::TStep::Failed) return false;
  if (step == TCsvReader::TStep::End) {
    Error = "no header row";
    return false;
  }
  for (std::string_view name : fields) {
    Table.Columns.emplace_back();
    Table.Columns.back().Name = name;
  }
  if (Options.Wanted != nullptr) {
    for (TCsvColumn& column : Table.Columns) column.Used = false;
    for (const std::string& name : *Options.Wanted) {
      const int column = FindCsvColumn(Table, name);
      if (column >= 0) Table.Columns[static_cast<size_t>(column)].Used = true;
    }
  }
  std::vector<size_t> used;
  for (size_t c = 0; c < Table.Columns.size(); ++c)
    if (Table.Columns[c].Used) used.push_back(c);
  // Only the cells of the columns read are kept; the rest of a record is its width.
  // Records mostly end in line feeds: as many rows as those make room enough.
  size_t lines = 0;
  for (size_t i = 0; i < size; ++i) lines += text[i] == '\n' ? 1 : 0;
  Table.Widths.reserve(lines);
  for (size_t c : used) Table.Columns[c].Texts.reserve(lines);
  while ((step = reader.Next(fields, Error)) == TCsvReader::TStep::Record) {
    Table.Widths.push_back(fields.size());
    for (size_t c : used)
      Table.Columns[c].Texts.push_back(c < fields.size() ? fields[c] : std::string_view(""));
  }
  if (step == TCsvReader::TStep::Failed || !CheckHeader(Table, Error)) return false;
  std::vector<bool> forced(Table.Columns.size(), false);
  for (const auto& [name, type] : Options.ColumnTypes) {
    bool found = false;
    for (size_t c = 0; c < Table.Columns.size(); ++c) {
      if (!SameText(name, Table.Columns[c].Name)) continue;
      Table.Columns[c].Type = type;
      forced[c] = true;
      found = true;
    }
    if (!found) {
      Error = "--column-type names '" + name + "', which is no column of the header";
      return false;
    }
  }
  ConvertColumns(Table, used, forced, Options.DecimalSeparator);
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

void TCsvRow::Load(const TCsvTable& Table, size_t Row) {
  Release();
  const size_t width = Table.Columns.size();
  Cells.assign(width, TExprValue{});
  Readable.assign(width, false);
  for (size_t c = 0; c < width; ++c) {
    const TCsvColumn& column = Table.Columns[c];
    if (!column.Used || !column.Readable[Row]) continue;  // not Readable, and never read
    TExprValue& cell = Cells[c];
    cell.Type = column.Type;
    // The record is packed: its payload is written by value, never by reference.
    if (column.Type == KX_INTEGER) cell.Payload.Integer = column.Integers[Row];
    if (column.Type == KX_FLOAT || column.Type == KX_DATE) cell.Payload.Float = column.Numbers[Row];
    if (column.Type == KX_BOOLEAN) cell.Payload.Boolean = column.Truths[Row];
    if (column.Type == KX_STRING) {
      cell.Flags = KX_OWNS_PAYLOAD;
      cell.Payload.String = KXCREATESTRING(column.Texts[Row].data());
    }
    Readable[c] = true;
  }
}

void TCsvRow::Release() {
  for (size_t i = 0; i < Cells.size(); ++i)
    if (Readable[i]) KXFREEVALUE(&Cells[i]);
  Cells.clear();
  Readable.clear();
}

}  // namespace kexla

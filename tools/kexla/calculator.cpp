// Formulas and first-use declarations on one handle.
#include "calculator.h"

#include <cctype>
#include <charconv>

namespace kexla {

namespace {

bool IsBlank(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

// The characters the tokenizer keeps inside an identifier after its first letter.
bool IsIdentifierChar(char C) {
  const unsigned char c = static_cast<unsigned char>(C);
  return std::isalnum(c) || C == '_' || C == '.' || C == '#';
}

// Length of the name at Text[Start]: an identifier or [bracketed text]; 0 for none.
size_t NameLength(const std::string& Text, size_t Start) {
  if (Start >= Text.size()) return 0;
  if (Text[Start] == '[') {
    const size_t close = Text.find(']', Start + 1);
    return close == std::string::npos || close == Start + 1 ? 0 : close - Start + 1;
  }
  if (!std::isalpha(static_cast<unsigned char>(Text[Start]))) return 0;
  size_t end = Start + 1;
  while (end < Text.size() && IsIdentifierChar(Text[end])) ++end;
  return end - Start;
}

// Keywords, functions and constants are found before variables, so a variable of such a
// name could never be read; the library refuses such names for constants with the same
// status.
bool IsLibrarySymbol(const std::string& Name) {
  if (Name.empty() || Name[0] == '[') return false;
  std::string upper = Name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');  // ASCII, as names fold
  for (const char* keyword : {"AND", "OR", "XOR", "NOT", "DIV", "MOD", "LIKE"})
    if (upper == keyword) return true;
  char signature[1024] = "";
  uint8_t minArgs = 0;
  if (KXGETFUNCTIONPROTO(Name.c_str(), 0, signature, &minArgs) == 1) return true;
  TExprValue value;
  if (KXGETCONSTANTPRIM(Name.c_str(), &value) != 1) return false;
  KXFREEVALUE(&value);
  return true;
}

constexpr int16_t StatusDuplicateIdentifier = 30;
constexpr int16_t StatusTypeMismatch = 10;
constexpr int16_t StatusUnknownName = 5;  // what a formula would give for the long name

// The regional decimal separator, as the library prints 0.5.
std::string DecimalSeparator() {
  uint8_t type = KX_NOVALUE;
  char buffer[32] = "";
  if (KXEVALEXPRESSION("0.5", &type, buffer, sizeof buffer - 1) != 1) return ".";
  const std::string text = buffer;
  return text.size() > 2 ? text.substr(1, text.size() - 2) : ".";
}

// The shortest text that reads back as X, written as the library writes numbers:
// 1E-7 and 1.5E20 rather than 1e-07 and 1.5e+20, the regional decimal separator.
std::string ShortestText(double X) {
  char buffer[64];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, X);
  if (ec != std::errc()) return {};
  const std::string digits(buffer, end);
  static const std::string separator = DecimalSeparator();
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c == '.') {
      out += separator;
    } else if (c == 'e') {
      out += 'E';
      size_t j = i + 1;
      if (digits[j] == '-') out += digits[j];
      if (digits[j] == '-' || digits[j] == '+') ++j;
      while (j + 1 < digits.size() && digits[j] == '0') ++j;
      out += digits.substr(j);
      break;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

const char* const LongNameReason =
    "is longer than 32 characters: formulas read only the first 32 characters of a name";

bool IsBlankFormula(const std::string& Formula) {
  return Formula.find_first_not_of(" \t\r\n") == std::string::npos;
}

TAssignment SplitAssignment(const std::string& Line) {
  TAssignment out;
  size_t i = 0;
  while (i < Line.size() && IsBlank(Line[i])) ++i;
  const size_t length = NameLength(Line, i);
  if (length == 0) return out;
  size_t j = i + length;
  while (j < Line.size() && IsBlank(Line[j])) ++j;
  if (Line.compare(j, 2, ":=") != 0) return out;
  out.Name = Line.substr(i, length);
  out.NameOffset = static_cast<int>(i);
  out.FormulaOffset = static_cast<int>(j + 2);
  out.Formula = Line.substr(j + 2);
  return out;
}

bool IsVariableName(const std::string& Name) {
  return !Name.empty() && NameLength(Name, 0) == Name.size();
}

TCalculator::TCalculator() : Handle(KXINITEXPRESSION(0)) {}

TCalculator::~TCalculator() {
  if (Handle >= 0) KXFREEEXPRESSION(Handle);
}

bool TCalculator::CompileShown(const std::string& Formula, const std::string& Shown, int Offset,
                               TFailure& Failure) {
  if (IsBlankFormula(Formula)) {
    KXCLEAREXPRESSION(Handle);
    Failure.Status = StatusSyntaxError;
    Failure.Formula = Shown;
    Failure.Position = Offset + static_cast<int>(Formula.size()) + 1;  // where one was expected
    return false;
  }
  const int16_t status = KXSETEXPRESSION(Handle, Formula.c_str());
  if (status == 1) return true;
  int16_t position = -1;
  KXGETERRORPOS(Handle, &position);
  Failure.Status = status;
  Failure.Formula = Shown;
  Failure.Position = position >= 0 ? position + Offset : -1;
  return false;
}

bool TCalculator::Compile(const std::string& Formula, TFailure& Failure) {
  return CompileShown(Formula, Formula, 0, Failure);
}

int16_t TCalculator::ShortestTextOf(TExprValue& Value, std::string& Text) {
  if (Shortest && Value.Type == KX_FLOAT) {
    Text = ShortestText(Value.Payload.Float);
    return 1;
  }
  TExprValue copy = KXCOPYVALUE(&Value);  // TextOf takes over the value it is given
  return Probe.TextOf(copy, Text);
}

bool TCalculator::Run(bool WantType, TResult& Result, TFailure& Failure) {
  int16_t status;
  if (WantType || Shortest) {
    // The static type of IIF or CHOOSE is ANY; the value knows its real type.
    TExprValue value;
    status = KXEVALUATEPRIM(Handle, &value);
    if (status == 1) {
      Result.Type = value.Type;
      if (Shortest && value.Type == KX_FLOAT) {
        Result.Text = ShortestText(value.Payload.Float);
        KXFREEVALUE(&value);
      } else {
        status = Probe.TextOf(value, Result.Text);
      }
    } else {
      KXFREEVALUE(&value);
    }
  } else {
    char buffer[256] = "";
    status = KXEVALUATE(Handle, buffer, sizeof buffer - 1);
    if (status == 1) Result.Text = buffer;
  }
  if (status == 1) return true;
  Failure.Status = status;
  Failure.Position = -1;  // evaluation errors have no position
  return false;
}

bool TCalculator::Declare(const TAssignment& Assignment, const std::string& Line,
                          TFailure& Failure) {
  if (!NameFitsFormulas(Assignment.Name)) {
    Failure.Status = StatusUnknownName;
    Failure.Message = "'" + Assignment.Name + "' " + LongNameReason;
    Failure.Formula = Line;
    Failure.Position = Assignment.NameOffset + 1;
    return false;
  }
  if (IsLibrarySymbol(Assignment.Name)) {
    Failure.Status = StatusDuplicateIdentifier;
    Failure.Formula = Line;
    Failure.Position = Assignment.NameOffset + 1;
    return false;
  }
  if (!CompileShown(Assignment.Formula, Line, Assignment.FormulaOffset, Failure)) return false;
  int type = KXGETRETURNTYPE(Handle);
  if (type == KX_ANY) {
    TExprValue value;
    const int16_t status = KXEVALUATEPRIM(Handle, &value);
    type = value.Type;
    KXFREEVALUE(&value);
    if (status != 1) {
      Failure.Status = status;
      Failure.Formula = Line;
      Failure.Position = -1;
      return false;
    }
  }
  if (type == KX_NOVALUE) {  // nothing after := gives no value to take a type from
    Failure.Status = StatusTypeMismatch;
    Failure.Formula = Line;
    Failure.Position = -1;
    return false;
  }
  const int16_t status = KXADDVARIABLE(Handle, Assignment.Name.c_str(), static_cast<uint8_t>(type));
  if (status == 1) return true;
  Failure.Status = status;
  Failure.Formula = Line;
  Failure.Position = -1;
  return false;
}

bool TCalculator::EvaluateLine(const std::string& Line, bool WantType, TResult& Result,
                               TFailure& Failure) {
  Failure.Formula = Line;
  const TAssignment assignment = SplitAssignment(Line);
  uint8_t ownType = KX_NOVALUE;
  void* address = nullptr;
  const bool declareFirst =
      !assignment.Name.empty() &&
      KXGETVARPTR(Handle, assignment.Name.c_str(), &ownType, &address) != 1;
  if (declareFirst && !Declare(assignment, Line, Failure)) return false;
  if (CompileShown(Line, Line, 0, Failure) && Run(WantType, Result, Failure)) return true;
  if (declareFirst) {
    // A first assignment that fails leaves no variable behind; the handle must not keep a
    // formula that refers to it.
    KXCLEAREXPRESSION(Handle);
    KXFREEVARIABLE(Handle, assignment.Name.c_str());
  }
  return false;
}

bool TCalculator::Define(const std::string& Name, const std::string& Formula,
                         const std::string& Shown, int FormulaOffset, TFailure& Failure) {
  TAssignment assignment{Name, Formula, 0, FormulaOffset};
  if (!Declare(assignment, Shown, Failure)) return false;
  TResult ignored;
  const std::string line = Name + " := " + Formula;
  if (CompileShown(line, line, 0, Failure) && Run(false, ignored, Failure)) return true;
  KXCLEAREXPRESSION(Handle);
  KXFREEVARIABLE(Handle, Name.c_str());
  return false;
}

}  // namespace kexla

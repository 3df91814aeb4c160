// One handle with the user's variables: evaluates formulas and NAME := formula lines.
#pragma once

#include <cstdint>
#include <string>

#include "probe.h"
#include "report.h"

namespace kexla {

struct TResult {
  std::string Text;        // the library's text form of the value
  int Type = KX_NOVALUE;   // its type code
};

// A line of the form NAME := formula, split up; Name is empty for any other line.
struct TAssignment {
  std::string Name;        // an identifier, or a bracketed name with its brackets
  std::string Formula;     // the text after :=
  int NameOffset = 0;      // where Name starts in the line (0-based)
  int FormulaOffset = 0;   // where Formula starts in the line (0-based)
};
TAssignment SplitAssignment(const std::string& Line);

// True when Name is a plain identifier or a bracketed name, as formulas write them.
bool IsVariableName(const std::string& Name);

// Formulas read the first 32 characters of a name (a bracketed one with its brackets), so
// a longer variable could be declared but never used: kexla refuses to declare one.
constexpr size_t MaxNameLength = 32;
inline bool NameFitsFormulas(const std::string& Name) { return Name.size() <= MaxNameLength; }
extern const char* const LongNameReason;

// A blank formula is a syntax error, as an empty one is (the library would give no value).
bool IsBlankFormula(const std::string& Formula);
constexpr int16_t StatusSyntaxError = 3;

class TCalculator {
 public:
  TCalculator();
  ~TCalculator();
  TCalculator(const TCalculator&) = delete;
  TCalculator& operator=(const TCalculator&) = delete;

  bool Valid() const { return Handle >= 0; }
  int32_t Expression() const { return Handle; }

  // Evaluates one line. NAME := formula declares NAME first when it is no variable yet,
  // with the type of the formula's value, so the library's assignment then stores it.
  // WantType asks for the value's type as well as its text.
  bool EvaluateLine(const std::string& Line, bool WantType, TResult& Result, TFailure& Failure);

  // Declares Name from Formula's value (the -D option). Shown is the text an error
  // report shows, FormulaOffset where Formula starts in it.
  bool Define(const std::string& Name, const std::string& Formula, const std::string& Shown,
              int FormulaOffset, TFailure& Failure);

  // Compiles Formula on the handle, to be run many times with Run.
  bool Compile(const std::string& Formula, TFailure& Failure);
  bool Run(bool WantType, TResult& Result, TFailure& Failure);

  // Floats as the shortest text that reads back as the same double, from now on.
  void SetShortest(bool On) { Shortest = On; }
  bool ShortestFloats() const { return Shortest; }
  // A value's text as Run gives it with the shortest floats on, and the status of making
  // it (the value stays the caller's).
  int16_t ShortestTextOf(TExprValue& Value, std::string& Text);

 private:
  bool Declare(const TAssignment& Assignment, const std::string& Line, TFailure& Failure);
  bool CompileShown(const std::string& Formula, const std::string& Shown, int Offset,
                    TFailure& Failure);
  int32_t Handle;
  TProbe Probe;
  bool Shortest = false;
};

}  // namespace kexla

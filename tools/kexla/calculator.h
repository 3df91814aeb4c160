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

 private:
  bool Declare(const TAssignment& Assignment, const std::string& Line, TFailure& Failure);
  bool CompileShown(const std::string& Formula, const std::string& Shown, int Offset,
                    TFailure& Failure);
  int32_t Handle;
  TProbe Probe;
};

}  // namespace kexla

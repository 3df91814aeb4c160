// Formulas from the command line or from a pipe.
#include <cstdio>
#include <iostream>
#include <string>

#include "modes.h"

namespace kexla {

// Evaluates formulas against one TCalculator and turns each outcome into output. RunFormulas and
// RunLines hand over one formula at a time to EvaluateAndPrint, which prints through PrintResult
// or passes the failure to ReportFailure. A failed formula does not stop the loop; it only changes
// the exit status to ExitFailed. ApplyDefines, in contrast, stops at the first definition that
// fails.
void PrintResult(const TResult& Result, bool ShowType) {
  if (ShowType) {
    std::printf("%s (%s)\n", Result.Text.c_str(), TypeName(Result.Type).c_str());
  } else {
    std::printf("%s\n", Result.Text.c_str());
  }
  std::fflush(stdout);
}

bool EvaluateAndPrint(const std::string& Line, bool ShowType, TCalculator& Calculator,
                      bool KeepLinesInStep, const std::string& Context) {
  TResult result;
  TFailure failure;
  if (Calculator.EvaluateLine(Line, ShowType, result, failure)) {
    PrintResult(result, ShowType);
    return true;
  }
  failure.Context = Context;
  // The empty line is flushed before the report, so the two appear in that order on a shared
  // terminal.
  if (KeepLinesInStep) {
    std::printf("\n");
    std::fflush(stdout);
  }
  ReportFailure(failure);
  return false;
}

bool IsCommentLine(const std::string& Line) {
  const size_t first = Line.find_first_not_of(" \t");
  return first != std::string::npos && Line[first] == '#';
}

bool ApplyDefines(const TOptions& Options, TCalculator& Calculator) {
  for (const TDefine& define : Options.Defines) {
    TFailure failure;
    // Where the formula starts inside NAME=FORMULA: for TAXRATE=0.05 that is 7 + 1 = 8.
    const int offset = static_cast<int>(define.Name.size() + 1);
    if (!Calculator.Define(define.Name, define.Formula, define.Argument, offset, failure)) {
      failure.Context = "-D " + define.Name;
      ReportFailure(failure);
      return false;
    }
  }
  return true;
}

int RunFormulas(const TOptions& Options, TCalculator& Calculator) {
  int exitStatus = ExitOk;
  for (const std::string& formula : Options.Positionals)
    if (!EvaluateAndPrint(formula, Options.ShowType, Calculator, true, "")) exitStatus = ExitFailed;
  return exitStatus;
}

int RunLines(std::istream& Input, const TOptions& Options, TCalculator& Calculator) {
  int exitStatus = ExitOk;
  std::string line;
  for (int number = 1; std::getline(Input, line); ++number) {
    // getline removes only '\n', so a line from a CRLF file still ends in '\r'.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsBlankFormula(line) || IsCommentLine(line)) {  // still one output line per line
      std::printf("\n");
      continue;
    }
    const std::string where = "line " + std::to_string(number);
    if (!EvaluateAndPrint(line, Options.ShowType, Calculator, true, where)) exitStatus = ExitFailed;
  }
  // The empty lines for blanks and comments are not flushed in the loop.
  std::fflush(stdout);
  return exitStatus;
}

}  // namespace kexla

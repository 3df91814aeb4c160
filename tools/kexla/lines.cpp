// Formulas from the command line, from a pipe, or typed at the prompt.
#include <cstdio>
#include <iostream>
#include <string>

#include "modes.h"

namespace kexla {

namespace {

void PrintResult(const TResult& Result, bool ShowType) {
  if (ShowType) {
    std::printf("%s (%s)\n", Result.Text.c_str(), TypeName(Result.Type).c_str());
  } else {
    std::printf("%s\n", Result.Text.c_str());
  }
  std::fflush(stdout);
}

// Prints the result or reports the failure. Failures also print an empty line unless at
// the prompt, so that output lines stay in step with the formulas.
bool EvaluateAndPrint(const std::string& Line, const TOptions& Options, TCalculator& Calculator,
                      bool KeepLinesInStep) {
  TResult result;
  TFailure failure;
  if (Calculator.EvaluateLine(Line, Options.ShowType, result, failure)) {
    PrintResult(result, Options.ShowType);
    return true;
  }
  if (KeepLinesInStep) {
    std::printf("\n");
    std::fflush(stdout);
  }
  ReportFailure(failure);
  return false;
}

bool IsBlankLine(const std::string& Line) {
  return Line.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

bool ApplyDefines(const TOptions& Options, TCalculator& Calculator) {
  for (const TDefine& define : Options.Defines) {
    TFailure failure;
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
    if (!EvaluateAndPrint(formula, Options, Calculator, true)) exitStatus = ExitFailed;
  return exitStatus;
}

int RunLines(std::istream& Input, const TOptions& Options, TCalculator& Calculator) {
  int exitStatus = ExitOk;
  std::string line;
  while (std::getline(Input, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsBlankLine(line)) {
      std::printf("\n");
      continue;
    }
    if (!EvaluateAndPrint(line, Options, Calculator, true)) exitStatus = ExitFailed;
  }
  std::fflush(stdout);
  return exitStatus;
}

int RunPrompt(const TOptions& Options, TCalculator& Calculator) {
  // The prompt goes to standard error, so that standard output holds only results.
  std::fprintf(stderr,
               "kexla " KEXLA_VERSION ": type a formula, NAME := formula to set a variable, "
               "Ctrl-D to quit.\n");
  int exitStatus = ExitOk;
  std::string line;
  for (;;) {
    std::fputs("kexla> ", stderr);
    std::fflush(stderr);
    if (!std::getline(std::cin, line)) break;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (IsBlankLine(line)) continue;
    if (!EvaluateAndPrint(line, Options, Calculator, false)) exitStatus = ExitFailed;
  }
  std::fputs("\n", stderr);
  return exitStatus;
}

}  // namespace kexla

// kexla: a command-line calculator on the library's exported interface.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "modes.h"

// Parses the command line, then picks the mode to run and returns its exit status. Help, version,
// locale, functions and CSV finish before a calculator exists here; evaluation and references
// share the one created after the switch. The shortest setting and the -D variables are applied
// first, so that the formulas find them in place. Formulas on the command line win over standard
// input, which gets a prompt when it is a terminal.
int main(int argc, char** argv) {
  using namespace kexla;
  TOptions options;
  std::string error;
  if (!ParseArguments(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
    std::fprintf(stderr, "kexla: %s\nTry 'kexla --help'.\n", error.c_str());
    return ExitUsage;
  }
  switch (options.Mode) {
    case TMode::Help:
      std::fputs(UsageText, stdout);
      return ExitOk;
    case TMode::Version:
      std::puts("kexla " KXEVAL_VERSION_STRING);
      return ExitOk;
    case TMode::Locale:
      return RunLocale();
    case TMode::Functions:
      return RunFunctions(options);
    case TMode::Csv:
      return RunCsv(options);
    case TMode::Evaluate:
    case TMode::References:
      break;
  }
  TCalculator calculator;
  if (!calculator.Valid()) {
    std::fputs("kexla: the library could not create an expression\n", stderr);
    return ExitFailed;
  }
  calculator.SetShortest(options.Shortest);
  if (!ApplyDefines(options, calculator)) return ExitFailed;
  if (options.Mode == TMode::References) return RunReferences(options, calculator);
  if (!options.Positionals.empty()) return RunFormulas(options, calculator);
  if (isatty(STDIN_FILENO)) return RunPrompt(options, calculator);
  return RunLines(std::cin, options, calculator);
}

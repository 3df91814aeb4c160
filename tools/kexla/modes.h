// What kexla does, one function per mode; each returns the exit status.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "calculator.h"
#include "options.h"

namespace kexla {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Applies the -D options to Calculator; false (after reporting) when one fails.
bool ApplyDefines(const TOptions& Options, TCalculator& Calculator);

// Evaluates one line and prints its result, or reports the failure with Context (which
// may be empty). KeepLinesInStep prints an empty line for a failure, so that output lines
// stay in step with the input.
bool EvaluateAndPrint(const std::string& Line, bool ShowType, TCalculator& Calculator,
                      bool KeepLinesInStep, const std::string& Context);
void PrintResult(const TResult& Result, bool ShowType);
// A line whose first non-blank character is '#': a comment, in batch mode and at the
// prompt (kexla's rule; formulas have no comments).
bool IsCommentLine(const std::string& Line);

int RunFormulas(const TOptions& Options, TCalculator& Calculator);
int RunLines(std::istream& Input, const TOptions& Options, TCalculator& Calculator);
int RunPrompt(const TOptions& Options, TCalculator& Calculator);
int RunCsv(const TOptions& Options);
int RunLocale();
int RunFunctions(const TOptions& Options);
int RunReferences(const TOptions& Options, TCalculator& Calculator);
// The names Formula uses, resolved on Handle (KX_NO_HANDLE: the library's names only).
bool ListReferences(int32_t Handle, const std::string& Formula, std::vector<KXReference>& Out,
                    TFailure& Failure);
// The names the formulas use that the library does not know, or bracketed ones: those a
// host may supply. Formulas that do not parse contribute nothing.
std::vector<std::string> HostNamesUsed(const std::vector<std::string>& Formulas);

}  // namespace kexla

// What kexla does, one function per mode; each returns the exit status.
#pragma once

#include <istream>

#include "calculator.h"
#include "options.h"

namespace kexla {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// Applies the -D options to Calculator; false (after reporting) when one fails.
bool ApplyDefines(const TOptions& Options, TCalculator& Calculator);

int RunFormulas(const TOptions& Options, TCalculator& Calculator);
int RunLines(std::istream& Input, const TOptions& Options, TCalculator& Calculator);
int RunPrompt(const TOptions& Options, TCalculator& Calculator);
int RunCsv(const TOptions& Options);
int RunLocale();
int RunFunctions(const TOptions& Options);

}  // namespace kexla

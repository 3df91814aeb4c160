// The command line of kexla.
#pragma once

#include <string>
#include <vector>

#include "csv_table.h"

namespace kexla {

enum class TMode { Evaluate, Csv, Locale, Functions, Help, Version, References };

struct TDefine {
  std::string Name;
  std::string Formula;
  std::string Argument;  // NAME=FORMULA as given, for error reports
};

struct TOptions {
  TMode Mode = TMode::Evaluate;
  bool ShowType = false;
  bool Shortest = false;  // Floats as the shortest text that reads back as the same double
  std::vector<TDefine> Defines;
  std::string CsvFile;
  TCsvOptions Csv;
  bool CsvOptionGiven = false;  // one of the options that apply only to --csv
  std::vector<std::string> Positionals;  // formulas, or function names after --functions
};

// Parses Arguments (without the program name). On a usage error returns false with the
// reason in Error.
bool ParseArguments(const std::vector<std::string>& Arguments, TOptions& Options,
                    std::string& Error);

extern const char* const UsageText;

}  // namespace kexla

// Command-line parsing: options first or mixed with formulas, "--" ends the options.
#include "options.h"

#include <cctype>
#include <cstring>

#include "calculator.h"

namespace kexla {

// Turns the argument list into a TOptions, or into one error message. ParseArguments walks the
// list once and sends each argument to the positionals, a flag or a helper; helpers for options
// with a value may move the shared index past it. SetMode refuses a second, different mode during
// the walk, while CheckCombination judges the rest at the end, because options may come in any
// order. Each helper returns false with the reason in Error, and parsing stops there.
const char* const UsageText =
    "Usage: kexla [OPTIONS] [FORMULA...]\n"
    "Evaluates formulas with the Kexla formula engine.\n"
    "\n"
    "  kexla 'FORMULA' ...     print the result of each formula, one per line\n"
    "  kexla                   read formulas from standard input, one per line; on a\n"
    "                          terminal, an interactive prompt\n"
    "  NAME := FORMULA         (as a formula) declares NAME with the type of the value\n"
    "                          on first use, and assigns it afterwards\n"
    "\n"
    "Options:\n"
    "  -t, --type              print each result's type after its text\n"
    "  --shortest              print each Float as the shortest text that reads back as\n"
    "                          the same double (0.1+0.2 gives 0.30000000000000004)\n"
    "  -D NAME=FORMULA         declare the variable NAME with the value of FORMULA\n"
    "                          (-D TAXRATE=0.05, -D WHO=\"'Ann'\", -D DUE={12/25/95})\n"
    "  --csv FILE              evaluate the formulas once per row of the CSV file FILE\n"
    "                          (\"-\" for standard input), whose header row names the\n"
    "                          variables; write the results as CSV, a column per formula\n"
    "  --delimiter C           the CSV file's field delimiter (default: ';' or a tab when\n"
    "                          the header line has that and no comma, else ',')\n"
    "  --decimal-separator C   the CSV file's decimal separator (default '.', whatever\n"
    "                          the locale)\n"
    "  --column-type NAME=TYPE read the CSV column NAME as integer, float, boolean, date\n"
    "                          or string instead of the inferred type\n"
    "  --refs FORMULA...       list the names each formula uses, one line a name: the\n"
    "                          name, its kind, its type and whether it is assigned\n"
    "  --locale                print the regional settings in effect\n"
    "  --functions [NAME...]   list the functions with their prototypes and results\n"
    "  -h, --help              print this help\n"
    "  --version               print the version\n"
    "  --                      end of options (for a formula that starts with '-')\n"
    "\n"
    "At the prompt, :help lists the commands (:shortest on, :type on, :quit, ...).\n"
    "Exit status: 0 when every formula succeeded (at the prompt: when it ended normally),\n"
    "1 when one failed, 2 for a usage error.\n";

namespace {

// "-2+3" and "-(1)" are formulas, not options: only a letter or a second dash after the
// first one makes an option.
bool LooksLikeOption(const std::string& Argument) {
  // A lone "-" is too short to be an option and stays a positional. The cast is needed because
  // isalpha is undefined for negative char values.
  if (Argument.size() < 2 || Argument[0] != '-') return false;
  return Argument[1] == '-' || std::isalpha(static_cast<unsigned char>(Argument[1]));
}

bool ParseDefine(const std::string& Argument, TOptions& Options, std::string& Error) {
  // The first '=' splits the argument, so the formula may hold more of them: A=B=C gives the name
  // A and the formula B=C.
  const size_t equals = Argument.find('=');
  if (equals == std::string::npos) {
    Error = "-D needs NAME=FORMULA, not '" + Argument + "'";
    return false;
  }
  // The whole argument is kept beside its two parts, so that a later failure can be shown in the
  // text the user typed.
  TDefine define{Argument.substr(0, equals), Argument.substr(equals + 1), Argument};
  if (!IsVariableName(define.Name)) {
    Error = "-D: '" + define.Name + "' is not a variable name";
    return false;
  }
  if (!NameFitsFormulas(define.Name)) {
    Error = "-D: '" + define.Name + "' " + LongNameReason;
    return false;
  }
  Options.Defines.push_back(define);
  return true;
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; false when there is
// none. Advances I past a separate value.
bool OptionValue(const std::vector<std::string>& Arguments, size_t& I, const std::string& Name,
                 std::string& Value) {
  const std::string& arg = Arguments[I];
  // Callers have already matched the option, so anything longer than Name has '=' right after it.
  // The +1 skips that sign; "--delimiter=" therefore yields true with an empty value, which is
  // left to the caller to reject.
  if (arg.size() > Name.size()) {
    Value = arg.substr(Name.size() + 1);
    return true;
  }
  if (I + 1 >= Arguments.size()) return false;
  Value = Arguments[++I];
  return true;
}

bool IsOption(const std::string& Argument, const std::string& Name) {
  // Comparing one character beyond the name, the '=', keeps longer words out: "--delimiters"
  // matches neither form of "--delimiter".
  return Argument == Name || Argument.compare(0, Name.size() + 1, Name + "=") == 0;
}

// One character: itself, or "tab" / "\t" for a tab.
bool CharacterOption(const std::string& Value, char& Out) {
  // "\\t" is the two characters backslash and t, as a shell passes them on from quotes.
  if (Value == "tab" || Value == "\\t") Out = '\t';
  else if (Value.size() == 1) Out = Value[0];
  else return false;
  // A quote encloses CSV fields and line breaks end records, so none of these can serve as a
  // separator.
  return Out != '"' && Out != '\n' && Out != '\r';
}

bool ParseCsvOption(const std::vector<std::string>& Arguments, size_t& I, TOptions& Options,
                    std::string& Error) {
  const std::string arg = Arguments[I];
  // Without '=', find gives npos and substr returns the whole argument, so both spellings end up
  // with the same name.
  const std::string name = arg.substr(0, arg.find('='));
  std::string value;
  if (!OptionValue(Arguments, I, name, value)) {
    Error = name + " needs a value";
    return false;
  }
  Options.CsvOptionGiven = true;
  if (name == "--column-type") {
    // For PRICE=float, equals is 5: the name is PRICE and the type word is "float". A missing '='
    // is mapped to KX_NOVALUE, so that it shares the error below with an unknown type; equals == 0
    // catches an empty column name.
    const size_t equals = value.find('=');
    const uint8_t type = equals == std::string::npos ? uint8_t{KX_NOVALUE}
                                                     : CsvTypeOf(value.substr(equals + 1));
    if (type == KX_NOVALUE || equals == 0) {
      Error = "--column-type needs NAME=TYPE with TYPE one of integer, float, boolean, "
              "date, string; not '" + value + "'";
      return false;
    }
    Options.Csv.ColumnTypes.emplace_back(value.substr(0, equals), type);
    return true;
  }
  char c = 0;
  if (!CharacterOption(value, c)) {
    Error = name + " needs one character (or 'tab'), not '" + value + "'";
    return false;
  }
  // --column-type has returned above, so what is not --delimiter here is --decimal-separator.
  if (name == "--delimiter") {
    Options.Csv.Delimiter = c;
    return true;
  }
  // A separator that could be part of a number would make numbers ambiguous.
  if (std::isdigit(static_cast<unsigned char>(c)) || std::strchr("+-eE \t", c) != nullptr) {
    Error = "--decimal-separator cannot be '" + value + "'";
    return false;
  }
  Options.Csv.DecimalSeparator = c;
  return true;
}

bool SetMode(TOptions& Options, TMode Mode, const std::string& Option, std::string& Error) {
  // Evaluate doubles as "no mode chosen yet". Repeating the same mode option passes, but --refs
  // after --csv is refused.
  if (Options.Mode != TMode::Evaluate && Options.Mode != Mode) {
    Error = Option + " cannot be combined with another mode option";
    return false;
  }
  Options.Mode = Mode;
  return true;
}

// Expects Error to be empty on entry, since the result is simply whether it still is. The checks
// in a case form an else-if chain, so the first problem found is the one reported.
bool CheckCombination(const TOptions& Options, std::string& Error) {
  switch (Options.Mode) {
    case TMode::Csv:
      if (Options.Positionals.empty()) Error = "--csv needs at least one formula";
      else if (Options.ShowType) Error = "--type does not apply to --csv";
      else if (Options.Csv.Delimiter == Options.Csv.DecimalSeparator)
        Error = "the delimiter and the decimal separator must differ";
      break;
    case TMode::Locale:
      if (!Options.Positionals.empty() || !Options.Defines.empty() || Options.ShowType)
        Error = "--locale takes no formulas or other options";
      break;
    case TMode::References:
      if (Options.Positionals.empty()) Error = "--refs needs at least one formula";
      else if (Options.ShowType) Error = "--type does not apply to --refs";
      break;
    case TMode::Functions:
      if (!Options.Defines.empty() || Options.ShowType)
        Error = "--functions takes function names only";
      break;
    default:
      break;
  }
  // Skipped when a mode check has already failed, which keeps the more specific message.
  if (Error.empty() && Options.CsvOptionGiven && Options.Mode != TMode::Csv)
    Error = "--delimiter, --decimal-separator and --column-type apply only to --csv";
  return Error.empty();
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& Arguments, TOptions& Options,
                    std::string& Error) {
  bool optionsEnded = false;
  for (size_t i = 0; i < Arguments.size(); ++i) {
    const std::string& arg = Arguments[i];
    const bool hasNext = i + 1 < Arguments.size();
    // After "--" everything is a positional, a second "--" included. Before it, "-2+3" gets here
    // by itself, while "-X+1" looks like an option and needs the "--".
    if (optionsEnded || !LooksLikeOption(arg)) {
      Options.Positionals.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "-t" || arg == "--type") {
      Options.ShowType = true;
    } else if (arg == "--shortest") {
      Options.Shortest = true;
    } else if (IsOption(arg, "--delimiter") || IsOption(arg, "--decimal-separator") ||
               IsOption(arg, "--column-type")) {
      if (!ParseCsvOption(Arguments, i, Options, Error)) return false;
    } else if (arg == "-D") {
      // The next argument is taken as the definition whatever it looks like. This exact test must
      // come before the prefix test below, which also matches a bare "-D".
      if (!hasNext) {
        Error = "-D needs NAME=FORMULA";
        return false;
      }
      if (!ParseDefine(Arguments[++i], Options, Error)) return false;
    } else if (arg.compare(0, 2, "-D") == 0) {
      // The attached form: -DRATE=0.05 passes on RATE=0.05.
      if (!ParseDefine(arg.substr(2), Options, Error)) return false;
    } else if (arg == "--csv" || arg.compare(0, 6, "--csv=") == 0) {
      if (!SetMode(Options, TMode::Csv, "--csv", Error)) return false;
      // "--csv" has 5 characters, so a longer argument carries '=' at index 5 and the file name
      // from index 6. "--csv=" leaves the name empty and fails below. A separate name is taken
      // unexamined, which lets "-" through for standard input.
      if (arg.size() > 5) {
        Options.CsvFile = arg.substr(6);
      } else if (hasNext) {
        Options.CsvFile = Arguments[++i];
      }
      if (Options.CsvFile.empty()) {
        Error = "--csv needs a file name";
        return false;
      }
    } else if (arg == "--locale") {
      if (!SetMode(Options, TMode::Locale, arg, Error)) return false;
    } else if (arg == "--refs") {
      if (!SetMode(Options, TMode::References, arg, Error)) return false;
    } else if (arg == "--functions") {
      if (!SetMode(Options, TMode::Functions, arg, Error)) return false;
    } else if (arg == "-h" || arg == "--help") {
      // Set directly rather than through SetMode, so help wins over a mode chosen earlier.
      // Returning here leaves later arguments unread and skips CheckCombination; an error in an
      // earlier argument has already ended the parse. --version works the same way.
      Options.Mode = TMode::Help;
      return true;
    } else if (arg == "--version") {
      Options.Mode = TMode::Version;
      return true;
    } else {
      Error = "unknown option '" + arg + "' (put -- before a formula that starts with '-')";
      return false;
    }
  }
  return CheckCombination(Options, Error);
}

}  // namespace kexla

// The interactive prompt: formulas, NAME := formula lines and a few commands.
#include <cstdio>
#include <string>

#include "line_editor.h"
#include "modes.h"

namespace kexla {

namespace {

// Runs the interactive session: RunPrompt reads a line, drops cancelled and blank ones, and sends
// the rest to RunCommand or EvaluateAndPrint. TPromptState starts from the command-line options
// and carries the settings between lines; commands change it, and Quit ends the loop.
const char* const PromptHelp =
    "Type a formula to see its value, NAME := formula to set a variable.\n"
    "  :shortest on|off   print Floats as the shortest text that reads back the same\n"
    "  :type on|off       print each result's type after it\n"
    "  :help              this text\n"
    "  :quit              leave (as Ctrl-D does)\n"
    "Lines starting with # are comments; Ctrl-C cancels the line being typed.\n";

struct TPromptState {
  bool ShowType;
  bool Shortest;
  bool Quit = false;
};

// Any other word, an empty one included, leaves Setting as it was.
bool Switch(const std::string& Word, bool& Setting) {
  if (Word == "on") Setting = true;
  else if (Word == "off") Setting = false;
  else return false;
  return true;
}

// A line starting with ':' is a command: no formula starts so.
void RunCommand(const std::string& Line, TPromptState& State, TCalculator& Calculator) {
  // For ":type on", blank is 5: the name is ":type" and the argument " on", trimmed below to "on".
  const size_t blank = Line.find_first_of(" \t");
  const std::string name = Line.substr(0, blank);
  std::string argument = blank == std::string::npos ? "" : Line.substr(blank);
  argument.erase(0, argument.find_first_not_of(" \t"));
  // On an empty argument find_last_not_of gives npos, and npos + 1 wraps to 0, a valid position to
  // erase from.
  argument.erase(argument.find_last_not_of(" \t") + 1);
  bool ok = true;
  if (name == ":help" || name == ":h") {
    std::fputs(PromptHelp, stderr);
  } else if (name == ":quit" || name == ":q" || name == ":exit") {
    State.Quit = true;
  } else if (name == ":shortest") {
    ok = Switch(argument, State.Shortest);
    // The calculator holds its own copy of this setting and must be told; ShowType is instead
    // passed along with each line.
    Calculator.SetShortest(State.Shortest);
  } else if (name == ":type") {
    ok = Switch(argument, State.ShowType);
  } else {
    std::fprintf(stderr, "kexla: unknown command '%s' (:help lists them)\n", name.c_str());
    return;
  }
  if (!ok) std::fprintf(stderr, "kexla: %s takes on or off\n", name.c_str());
}

}  // namespace

int RunPrompt(const TOptions& Options, TCalculator& Calculator) {
  // The prompt goes to standard error, so that standard output holds only results.
  std::fprintf(stderr,
               "kexla " KXEVAL_VERSION_STRING ": type a formula, NAME := formula to set a "
               "variable, :help for commands, Ctrl-D to quit.\n");
  TPromptState state{Options.ShowType, Options.Shortest};
  TLineEditor editor("kexla> ");
  std::string line;
  while (!state.Quit) {
    const TLineEditor::TRead read = editor.Read(line);
    if (read == TLineEditor::TRead::End) break;
    if (read == TLineEditor::TRead::Cancelled || IsBlankFormula(line)) continue;
    // Stored before the line is sorted, so that comments and commands can be recalled too.
    editor.Remember(line);
    if (IsCommentLine(line)) continue;
    const size_t first = line.find_first_not_of(" \t");
    // A line starting with ":=" is not a command and goes on to the evaluator.
    if (line[first] == ':' && line.compare(first, 2, ":=") != 0) {
      RunCommand(line.substr(first), state, Calculator);
      continue;
    }
    EvaluateAndPrint(line, state.ShowType, Calculator, false, "");
  }
  // After end of input the cursor still stands behind the prompt; after :quit, Enter has already
  // moved it.
  if (!state.Quit) std::fputs("\n", stderr);
  // A session that ends normally succeeds: a line that failed was reported when it did.
  return ExitOk;
}

}  // namespace kexla

// The prompt's line reader: libedit when built with it, else read(2) on standard input.
#include "line_editor.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>

#ifdef KEXLA_HAVE_LIBEDIT
#include <histedit.h>
#endif

namespace kexla {

namespace {

volatile sig_atomic_t Interrupted = 0;

void OnInterrupt(int) { Interrupted = 1; }

// Ctrl-C sets the flag; without SA_RESTART the read under way fails with EINTR, which
// ends the line being typed instead of the program.
struct TInterruptHandler {
  TInterruptHandler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &Previous);
  }
  ~TInterruptHandler() { sigaction(SIGINT, &Previous, nullptr); }
  struct sigaction Previous;
};

#ifdef KEXLA_HAVE_LIBEDIT
const char* PromptText = "";
char* PromptOf(EditLine*) { return const_cast<char*>(PromptText); }
#endif

}  // namespace

struct TLineEditor::TState {
  TInterruptHandler Handler;
  std::string Prompt;
#ifdef KEXLA_HAVE_LIBEDIT
  EditLine* Editor = nullptr;
  History* Lines = nullptr;
#endif
};

bool TLineEditor::Editing() {
#ifdef KEXLA_HAVE_LIBEDIT
  return true;
#else
  return false;
#endif
}

TLineEditor::TLineEditor(const char* Prompt) : State(new TState) {
  State->Prompt = Prompt;
#ifdef KEXLA_HAVE_LIBEDIT
  std::setlocale(LC_CTYPE, "");  // libedit reads multibyte characters by the locale
  PromptText = State->Prompt.c_str();
  // The editor draws on standard error, which also shows the prompt: standard output
  // holds results only. Redirected elsewhere, it would fill a file with its drawing.
  if (!isatty(STDERR_FILENO)) return;
  State->Editor = el_init("kexla", stdin, stderr, stderr);
  State->Lines = history_init();
  if (State->Editor != nullptr && State->Lines != nullptr) {
    HistEvent event;
    history(State->Lines, &event, H_SETSIZE, 1000);
    history(State->Lines, &event, H_SETUNIQUE, 1);
    el_set(State->Editor, EL_EDITOR, "emacs");
    el_set(State->Editor, EL_PROMPT, &PromptOf);
    el_set(State->Editor, EL_HIST, history, State->Lines);
    el_source(State->Editor, nullptr);  // the user's ~/.editrc, as other programs read it
  }
#endif
}

TLineEditor::~TLineEditor() {
#ifdef KEXLA_HAVE_LIBEDIT
  if (State->Editor != nullptr) el_end(State->Editor);
  if (State->Lines != nullptr) history_end(State->Lines);
#endif
  delete State;
}

TLineEditor::TRead TLineEditor::Read(std::string& Line) {
  Line.clear();
  Interrupted = 0;
#ifdef KEXLA_HAVE_LIBEDIT
  if (State->Editor != nullptr && State->Lines != nullptr) {
    int count = 0;
    const char* text = el_gets(State->Editor, &count);
    if (Interrupted || (text == nullptr && count < 0 && errno == EINTR)) {
      std::fputs("\n", stderr);
      return TRead::Cancelled;
    }
    if (text == nullptr || count <= 0) return TRead::End;
    Line.assign(text, static_cast<size_t>(count));
    while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.pop_back();
    return TRead::Line;
  }
#endif
  std::fputs(State->Prompt.c_str(), stderr);
  std::fflush(stderr);
  for (;;) {
    char c;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) {
      if (!Interrupted) continue;
      std::fputs("\n", stderr);
      return TRead::Cancelled;
    }
    if (got <= 0) return Line.empty() ? TRead::End : TRead::Line;
    if (c == '\n') break;
    Line += c;
  }
  if (!Line.empty() && Line.back() == '\r') Line.pop_back();
  return TRead::Line;
}

void TLineEditor::Remember(const std::string& Line) {
#ifdef KEXLA_HAVE_LIBEDIT
  if (State->Lines == nullptr) return;
  HistEvent event;
  history(State->Lines, &event, H_ENTER, Line.c_str());
#else
  (void)Line;
#endif
}

}  // namespace kexla

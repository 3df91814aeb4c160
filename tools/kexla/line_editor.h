// Reading lines at the prompt: with line editing and history when kexla is built with
// libedit, plain lines otherwise. Ctrl-C cancels the line being typed in both.
#pragma once

#include <string>

namespace kexla {

class TLineEditor {
 public:
  enum class TRead { Line, Cancelled, End };

  explicit TLineEditor(const char* Prompt);  // shown on standard error before each line
  ~TLineEditor();
  TLineEditor(const TLineEditor&) = delete;
  TLineEditor& operator=(const TLineEditor&) = delete;

  // The next line, without its line end; Cancelled after Ctrl-C, End at end of input.
  TRead Read(std::string& Line);
  // Adds Line to the history that the arrow keys walk (nothing without libedit).
  void Remember(const std::string& Line);
  // True when lines are edited by libedit.
  static bool Editing();

 private:
  struct TState;
  TState* State;
};

}  // namespace kexla

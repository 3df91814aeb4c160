// The formula compiler: an operator-precedence parser that turns the token stream into an
// evaluator's postfix instruction list, resolving names and checking types on the way.
//
// Use: TBufParser parser; copy hooks over the defaults; parser.SetInput(text, length);
// std::unique_ptr<TCustomEvaluator> list = parser.ParseExpression(TTokenSet());
// Failures are thrown: EKXParserError (with Position) for what the parser detects, the
// evaluator's and the resolvers' own exceptions otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "compiler/tokenizer.h"

namespace kx {

class TParamlist;
class TSymTab;

// A formula needs more pending operators than this (bottom marker included), or nests
// calls deeper than that, and it is refused with 54 "Formula too complex".
constexpr int OperatorStackSize = 16;
constexpr int MaxCallNesting = 256;
// Longer texts are refused with 54, so every position fits a 16-bit error position.
constexpr std::size_t MaxFormulaLength = 32767;

// Adds the symbol table and installs the default hooks: functions, constants and
// keywords come from the table; it holds no variables.
class TSymtabParser : public TParserBase {
 public:
  TSymtabParser();  // uses the library's SymbolTable as it is at construction
  ~TSymtabParser() override;
  TSymtabParser(const TSymtabParser&) = delete;
  TSymtabParser& operator=(const TSymtabParser&) = delete;
  TSymTab* SymTab;  // not owned; null makes every default find nothing

 protected:
  // Keeps the descriptors a compilation classifies names as alive from reading its first
  // token to its end, whatever other threads unregister meanwhile; pinning again renews.
  void PinTable();
  void UnpinTable();

 private:
  TSymTab* Pinned = nullptr;
  uint64_t PinTicket = 0;
};

class TKXParser : public TSymtabParser {
 public:
  // Compiles one expression from the current token; the token that ended it stays
  // current. Terminators end it besides the end of text: none at the top level.
  std::unique_ptr<TCustomEvaluator> ParseExpression(TTokenSet Terminators);

 protected:
  // Every operand but a function call.
  void EmitOperand(TCustomEvaluator& List, uint8_t Token);

 private:
  struct TPendingExpression;
  struct TPendingCall;
  struct TWork;
  enum class TTokenOutcome { Taken, Finished, ArgumentOpened };

  std::unique_ptr<TCustomEvaluator> NewList();
  void OpenExpression(TWork& Work, TTokenSet Terminators);
  // Takes the current token into the innermost expression: Taken (the next token is
  // current), Finished (the token that ends it is current) or ArgumentOpened (a call
  // began, and its first argument is now the innermost expression).
  TTokenOutcome TakeToken(TWork& Work, TPendingExpression& Expression);
  std::unique_ptr<TCustomEvaluator> CloseExpression(TPendingExpression& Expression);
  // The function's name token is current. True when its first argument was opened; false
  // when the call is complete, its ")" current.
  bool OpenCall(TWork& Work, const TFuncdef& Funcdef);
  // Converts the argument to its parameter's type (ANY: kept) and adds it to Call.
  void AddArgument(TPendingCall& Call, std::unique_ptr<TCustomEvaluator> Argument);
  // Opens the innermost call's next argument (true), or checks its argument list and adds
  // the call to the expression it sits in (false, its ")" current).
  bool OpenArgumentOrCloseCall(TWork& Work);
};

// Reads the formula from a buffer in memory that must outlive the compilation. No
// terminating NUL is needed or looked at: Length alone bounds the text.
class TBufParser : public TKXParser {
 public:
  // Stores the buffer and reads the first token. Throws 54 for texts longer than
  // MaxFormulaLength, and whatever the first token raises.
  void SetInput(const char* Source, std::size_t SourceLength);
  // The whole compilation of a formula text with the hooks set: SetInput, then the
  // expression up to the end. A null or empty text is a syntax error (EKXException 2).
  std::unique_ptr<TCustomEvaluator> CompileText(const char* Source, std::size_t SourceLength);
  // Inside a catch: the position of the failure being handled, the parser's own for its
  // errors, else just before the token that was being read when something else failed.
  int16_t FailurePosition() const;

  void SetPosition(int32_t Pos) override;
  int32_t GetPosition() const override { return Position; }
  char NextChar() override;
  bool AtEnd() const override { return Position > Length; }

  uint16_t Position = 0;  // 1-based index of CurrentChar; 0 before the first read
  uint16_t Length = 0;
  const char* Buffer = nullptr;
};

}  // namespace kx

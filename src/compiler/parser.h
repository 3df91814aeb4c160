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

 private:
  // Keeps the descriptors this compilation classifies names as alive while it runs,
  // whatever other threads unregister meanwhile.
  TSymTab* Pinned;
};

class TKXParser : public TSymtabParser {
 public:
  // Compiles one expression from the current token; the token that ended it stays
  // current. Terminators end it besides the end of text: none at the top level.
  std::unique_ptr<TCustomEvaluator> ParseExpression(TTokenSet Terminators);

 protected:
  void EmitOperand(TCustomEvaluator& List, uint8_t Token);
  // The function's name token is current; its closing ")" is current afterwards.
  void ParseCall(TCustomEvaluator& List, const TFuncdef& Funcdef);
  // One evaluator per argument, each converted to its parameter's type (ANY: kept).
  std::unique_ptr<TParamlist> ParseArguments(uint8_t ParamCount, uint8_t MinArgs,
                                             const TValueType* Params);

 private:
  std::unique_ptr<TCustomEvaluator> NewList();
  int CallDepth = 0;  // function calls being compiled, outermost first
};

// Reads the formula from a buffer in memory that must outlive the compilation. No
// terminating NUL is needed or looked at: Length alone bounds the text.
class TBufParser : public TKXParser {
 public:
  // Stores the buffer and reads the first token. Throws 54 for texts longer than
  // MaxFormulaLength, and whatever the first token raises.
  void SetInput(const char* Source, std::size_t SourceLength);

  void SetPosition(int32_t Pos) override;
  int32_t GetPosition() const override { return Position; }
  char NextChar() override;
  bool AtEnd() const override { return Position > Length; }

  uint16_t Position = 0;  // 1-based index of CurrentChar; 0 before the first read
  uint16_t Length = 0;
  const char* Buffer = nullptr;
};

}  // namespace kx

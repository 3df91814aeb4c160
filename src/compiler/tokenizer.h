// The tokenizer: reads formula text one character at a time and hands out one token at a
// time, resolving identifiers through hook slots as they are scanned.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/tokens.h"
#include "eval/variable_ref.h"
#include "value/status.h"
#include "value/value.h"

namespace kx {

class TCustomEvaluator;
class TFuncdef;
class TParserBase;

// A hook slot: a procedure and the context handed back to it; unset while Proc is null.
// Every hook gets the parser as Sender after its context.
template <class... TArgs>
struct TParserHook {
  void (*Proc)(void* Context, TParserBase& Sender, TArgs... Args) = nullptr;
  void* Context = nullptr;
  explicit operator bool() const { return Proc != nullptr; }
};

// Routine is preset to null; a non-null answer makes the identifier a function.
using TFindFunctionHook = TParserHook<const std::string& /*Name*/, TFuncdef*& /*Routine*/>;
// ValueType is preset to NoValue; any other answer makes Name a variable: an own one when
// Binding names it, else one with reference Binding.VarData. The hook may rewrite Name (the
// compiled instruction carries the rewritten name).
using TFindVariableHook =
    TParserHook<std::string& /*Name*/, TVariableBinding& /*Binding*/, TValueType& /*ValueType*/>;
// Value starts as NoValue and, when Found, holds a copy the parser then owns.
using TFindConstantHook =
    TParserHook<const std::string& /*Name*/, TExprValue& /*Value*/, bool& /*Found*/>;
// Token is preset to 0; an answer of 2 or more is the identifier's token code. A function
// answer (52) leaves its TFuncdef* in Data.
using TClassifyIdentifierHook = TParserHook<const std::string& /*Name*/, uint8_t& /*Token*/,
                                            TValueType& /*ValueType*/, intptr_t& /*Data*/>;
// Token is preset to 1 and Text to the one character; any other answer is the token.
using TScanCharHook = TParserHook<char /*Ch*/, std::string& /*Text*/, uint8_t& /*Token*/>;
// Supplies the evaluator for each expression compiled; the parser owns what it returns.
using TCreateListHook = TParserHook<TCustomEvaluator*& /*List*/>;

class TParserBase {
 public:
  TParserBase() { InitValue(TokenValue, TValueType::NoValue); }
  virtual ~TParserBase() = default;
  TParserBase(const TParserBase&) = delete;
  TParserBase& operator=(const TParserBase&) = delete;

  virtual void SetPosition(int32_t Pos) = 0;
  virtual int32_t GetPosition() const = 0;
  virtual char NextChar() = 0;
  virtual void SkipBlanks();
  virtual void BackChar() { SetPosition(GetPosition() - 1); }
  virtual uint8_t NextToken();
  virtual bool AtEnd() const = 0;

  // Back to the state after construction; the input and the hooks stay.
  void Reset();
  // Status := Code; any code but 1 is thrown as EKXParserError at the current position.
  void RaiseError(int16_t Code);

  char CurrentChar = 0;
  uint8_t Token = TokenNone;
  uint8_t PrevToken = TokenNone;
  std::string TokenText;  // at most 255 characters (a number's text is kept whole)
  int16_t Status = StatusOk;
  intptr_t TokenData = 0;  // function: its TFuncdef*; variable: the resolver's reference
  std::shared_ptr<TOwnVariable> TokenOwn;  // variable: the own variable it is, or null
  TValueType TokenType = TValueType::NoValue;
  // The value of the number or date literal the scanner just read (it owns nothing), so
  // the literal's text is read once; NoValue for every other token and for a literal token
  // that a hook made, whose text is read where it is emitted.
  TExprValue TokenValue;

  TFindFunctionHook OnFindFunction;
  TFindVariableHook OnFindVariable;
  TFindConstantHook OnFindConstant;
  TFindVariableHook OnFindBracketed;
  TClassifyIdentifierHook OnClassifyIdentifier;
  TScanCharHook OnScanChar;
  TCreateListHook OnCreateList;

 protected:
  uint8_t ScanNumber();
  void ScanIdentifier();
  uint8_t ClassifyIdentifier();
  uint8_t ScanSymbol();
  void ScanDelimited(char Open, char Close);

 private:
  uint8_t ScanPair(uint8_t Single, char Second, uint8_t Pair);
  uint8_t ScanDateLiteral();
};

}  // namespace kx

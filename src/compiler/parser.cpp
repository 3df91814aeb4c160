// The grammar: operator precedence, operands, function calls with their argument checks,
// and assignment statements.
#include "compiler/parser.h"

#include <cmath>

#include "compiler/literals.h"
#include "eval/evaluator.h"
#include "eval/operators.h"
#include "symbols/routines.h"

namespace kx {

namespace {

struct TPrecedence {
  int Input;  // when the operator arrives
  int Stack;  // while it waits on the stack
};

// Operators of one level group from the left (stack >= input). ^ groups from the right
// and binds tighter than everything but the prefix operators, which pop nothing when they
// arrive, so "-2+3" is 1, "2^3*2" is 16 and "NOT NOT TRUE" works. Comparisons sit below
// AND and OR: "2 = 2 AND 3 = 3" reads ((2 = (2 AND 3)) = 3).
TPrecedence PrecedenceOf(uint8_t Token) {
  switch (Token) {
    case TokenEnd:
    case TokenClose:
      return {0, -1};
    case TokenOpen:
      return {5, 5};
    case TokenPlus: case TokenMinus: case TokenAnd: case TokenOr: case TokenXor:
      return {3, 3};
    case TokenMultiply: case TokenDivide: case TokenDiv: case TokenMod:
      return {4, 4};
    case TokenPower:
      return {8, 7};
    case TokenEqual: case TokenNotEqual: case TokenGreater: case TokenGreaterEqual:
    case TokenLess: case TokenLessEqual: case TokenLike:
      return {2, 2};
    case TokenNot: case TokenNegate: case TokenUnaryPlus:
      return {127, 6};
    case TokenAssign:
      return {-1, -2};
    default:
      return {127, -1};
  }
}

// The instruction code of each operator token; 0 for tokens that are no operator.
uint8_t OperatorCode(uint8_t Token) {
  switch (Token) {
    case TokenPlus: return OpAdd;
    case TokenMinus: return OpSubtract;
    case TokenMultiply: return OpMultiply;
    case TokenDivide: return OpDivide;
    case TokenPower: return OpPower;
    case TokenEqual: return OpEqual;
    case TokenNotEqual: return OpNotEqual;
    case TokenGreater: return OpGreater;
    case TokenGreaterEqual: return OpGreaterEqual;
    case TokenLess: return OpLess;
    case TokenLessEqual: return OpLessEqual;
    case TokenLike: return OpLike;
    case TokenNot: return OpNot;
    case TokenNegate: return OpNegate;
    case TokenUnaryPlus: return OpPlus;
    case TokenAnd: return OpAnd;
    case TokenOr: return OpOr;
    case TokenXor: return OpXor;
    case TokenDiv: return OpDiv;
    case TokenMod: return OpMod;
    default: return 0;
  }
}

bool IsOperand(uint8_t Token) {
  return (Token >= TokenTrue && Token <= TokenDate) || Token == TokenFunction;
}

// Codes 12-32 that name an operator (27 is none: only a hook could produce it).
bool IsOperatorToken(uint8_t Token) {
  return Token >= TokenPlus && Token <= TokenMod && OperatorCode(Token) != 0;
}

// After one of these a + or - has no left operand, so it is a sign.
bool StartsOperand(uint8_t Previous) {
  return (Previous >= TokenPlus && Previous <= TokenAssign) || Previous == TokenNone ||
         Previous == TokenComma || Previous == TokenOpen;
}

// Types a variable may have in a formula.
bool IsVariableType(TValueType Type) {
  const uint8_t code = static_cast<uint8_t>(Type);
  return code <= 4 || (code >= 9 && code <= 11);
}

// Pending operators and open parentheses of one expression, over the bottom marker.
class TOperatorStack {
 public:
  explicit TOperatorStack(TParserBase& Owner) : Parser(Owner) { Push(TokenNone); }
  void Push(uint8_t Token) {
    if (Count >= OperatorStackSize) {
      Parser.RaiseError(StatusFormulaTooComplex);  // throws
      return;
    }
    Items[Count++] = Token;
  }
  uint8_t Pop() { return Count == 0 ? TokenNone : Items[--Count]; }

 private:
  TParserBase& Parser;
  uint8_t Items[OperatorStackSize];
  int Count = 0;
};

// Arguments compile through recursive calls, so call nesting is machine-stack depth:
// refuse it before it gets deep.
class TCallDepthGuard {
 public:
  TCallDepthGuard(TParserBase& Parser, int& Counter) : Depth(Counter) {
    if (Depth >= MaxCallNesting) Parser.RaiseError(StatusFormulaTooComplex);
    ++Depth;
  }
  ~TCallDepthGuard() { --Depth; }
  TCallDepthGuard(const TCallDepthGuard&) = delete;
  TCallDepthGuard& operator=(const TCallDepthGuard&) = delete;

 private:
  int& Depth;
};

// What a call needs of its descriptor, taken before any argument is compiled: resolving
// an argument's names may run host code, which could unregister the function.
struct TCallShape {
  explicit TCallShape(const TFuncdef& F)
      : ParamCount(F.ParamCount() > MaxArguments ? MaxArguments : F.ParamCount()),
        MinArgs(F.MinArgs()), Proc(F.Proc), ResultType(F.ResultType) {
    for (int i = 0; i < ParamCount; ++i) Params[i] = F.ParamType(i + 1);
  }
  uint8_t ParamCount;
  uint8_t MinArgs;
  TFunctionProc Proc;
  TValueType ResultType;
  TValueType Params[MaxArguments] = {};
};

// "1E-9999" reads as 0.0 but is no whole number: only a zero written as such is one.
bool IsZeroMantissa(const std::string& Text) {
  for (const char c : Text) {
    if (c == 'E') break;
    if (c >= '1' && c <= '9') return false;
  }
  return true;
}

void AddValue(TCustomEvaluator& List, TOwnedValue& Value) {
  TExprValue released = Value.Release();
  List.AddConstant(released);
}

}  // namespace

std::unique_ptr<TCustomEvaluator> TKXParser::NewList() {
  TCustomEvaluator* supplied = nullptr;
  if (OnCreateList) OnCreateList.Proc(OnCreateList.Context, *this, supplied);
  if (supplied != nullptr) return std::unique_ptr<TCustomEvaluator>(supplied);
  return std::make_unique<TCustomEvaluator>();
}

std::unique_ptr<TCustomEvaluator> TKXParser::ParseExpression(TTokenSet Terminators) {
  std::unique_ptr<TCustomEvaluator> list = NewList();
  TOperatorStack stack(*this);
  const bool closesCall = Terminators.Contains(TokenClose);
  int depth = closesCall ? 1 : 0;
  int count = 0;
  auto emit = [&](uint8_t token) { list->AddOperator(OperatorCode(token)); };

  if (Token != TokenEnd && !Terminators.Contains(Token)) {
    for (;;) {
      uint8_t t = Token;
      ++count;
      if (IsOperand(t)) {
        EmitOperand(*list, t);
      } else if (t == TokenOpen) {
        stack.Push(TokenOpen);
        ++depth;
      } else if (t == TokenClose) {
        for (uint8_t op = stack.Pop(); op != TokenOpen && op != TokenNone; op = stack.Pop())
          emit(op);
        --depth;
      } else if (t == TokenEnd || Terminators.Contains(t)) {
        if (t == TokenComma) --depth;
        for (uint8_t op = stack.Pop(); op != TokenNone; op = stack.Pop()) {
          if (op == TokenOpen) RaiseError(StatusParenthesisExpected);
          emit(op);
        }
        if (t == TokenEnd && closesCall && --depth != 0) RaiseError(StatusParenthesisExpected);
        if (list->ResultType() == TValueType::NoValue) RaiseError(StatusTypeMismatch);
        break;
      } else if (t == TokenAssign) {
        if (count != 2) RaiseError(StatusAssignmentSyntaxError);
        list->MakeAssignment();
      } else if (IsOperatorToken(t)) {
        if ((t == TokenPlus || t == TokenMinus) && StartsOperand(PrevToken))
          t = t == TokenPlus ? TokenUnaryPlus : TokenNegate;
        const int input = PrecedenceOf(t).Input;
        for (;;) {
          const uint8_t op = stack.Pop();
          if (op == TokenNone || op == TokenOpen || PrecedenceOf(op).Stack < input) {
            stack.Push(op);
            break;
          }
          emit(op);
        }
        stack.Push(t);
      } else {
        RaiseError(StatusInvalidToken);
      }
      if (t == TokenClose && closesCall && depth == 0) break;  // closes the argument list
      NextToken();
    }
  }
  if (depth != 0) RaiseError(StatusParenthesisExpected);

  if (list->HasAssignment) {
    const TValueType source = list->ResultType();
    const TValueType target = list->TargetType();
    if (!TypesCompatible(source, target)) throw EExpressionError(StatusTypeMismatch);
    // An ANY target keeps the value's own type: there is no conversion to ANY.
    if (source != target && target != TValueType::ANY) list->AddConversion(target);
  }
  return list;
}

void TKXParser::EmitOperand(TCustomEvaluator& List, uint8_t TokenCode) {
  TOwnedValue value;
  switch (TokenCode) {
    case TokenTrue:
    case TokenFalse:
      MakeBoolean(value.Get(), TokenCode == TokenTrue ? 1 : 0);
      break;
    case TokenVariable:
      if (TokenType == TValueType::NoValue) RaiseError(StatusUnknownIdentifier);
      if (!IsVariableType(TokenType)) RaiseError(StatusInvalidType);
      List.AddVariable(TokenType, TokenText, TokenData, 0);
      return;
    case TokenConstant: {
      bool found = false;
      if (OnFindConstant)
        OnFindConstant.Proc(OnFindConstant.Context, *this, TokenText, value.Get(), found);
      if (!found) RaiseError(StatusUnknownIdentifier);
      break;
    }
    case TokenBracketed: {
      std::string name = "[" + TokenText + "]";
      intptr_t data = 0;
      TValueType type = TValueType::NoValue;
      if (OnFindBracketed) OnFindBracketed.Proc(OnFindBracketed.Context, *this, name, data, type);
      if (type == TValueType::NoValue) RaiseError(StatusUnknownIdentifier);
      if (!IsVariableType(type)) RaiseError(StatusInvalidType);
      List.AddVariable(type, name, data, 1);
      return;
    }
    case TokenReal:
    case TokenInteger: {
      double number = 0;
      if (!DecimalValue(TokenText, number)) RaiseError(StatusInvalidNumber);
      // A whole number within 32 bits is an Integer; anything else ("1E-3", "1E10") stays
      // exact as a Float rather than being truncated.
      if (TokenCode == TokenInteger && std::trunc(number) == number &&
          number >= -2147483648.0 && number <= 2147483647.0 &&
          (number != 0 || IsZeroMantissa(TokenText))) {
        MakeInteger(value.Get(), static_cast<int32_t>(number));
      } else {
        MakeFloat(value.Get(), number);
      }
      break;
    }
    case TokenString:
      MakeString(value.Get(), TokenText);
      break;
    case TokenDate: {
      double day = 0;
      if (!DateLiteralValue(TokenText, day)) RaiseError(StatusInvalidDate);
      MakeDate(value.Get(), day);
      break;
    }
    case TokenFunction:
      if (TokenData == 0) RaiseError(StatusInvalidFunction);
      ParseCall(List, *reinterpret_cast<const TFuncdef*>(TokenData));
      return;
    default:  // an unresolved identifier, or an operand code only a hook produces
      RaiseError(TokenCode == TokenUnresolved ? StatusUnknownIdentifier : StatusInvalidToken);
  }
  AddValue(List, value);
}

void TKXParser::ParseCall(TCustomEvaluator& List, const TFuncdef& Funcdef) {
  TCallDepthGuard guard(*this, CallDepth);
  const TCallShape shape(Funcdef);
  if (NextToken() != TokenOpen) RaiseError(StatusParenthesisExpected);
  NextToken();
  std::unique_ptr<TParamlist> arguments;
  if (shape.ParamCount == 0) {
    if (Token != TokenClose) RaiseError(StatusParenthesisExpected);
  } else {
    arguments = ParseArguments(shape.ParamCount, shape.MinArgs, shape.Params);
    if (Token != TokenClose) RaiseError(StatusParenthesisExpected);
  }
  List.AddCall(shape.Proc, std::move(arguments), shape.ResultType);
}

std::unique_ptr<TParamlist> TKXParser::ParseArguments(uint8_t ParamCount, uint8_t MinArgs,
                                                      const TValueType* Params) {
  auto arguments = std::make_unique<TParamlist>();
  TTokenSet terminators =
      ParamCount == 1 ? TTokenSet(TokenClose) : TTokenSet(TokenComma, TokenClose);
  while (Token != TokenEnd && Token != TokenClose && arguments->Count() < ParamCount) {
    std::unique_ptr<TCustomEvaluator> argument = ParseExpression(terminators);
    const TValueType parameter = Params[arguments->Count()];
    const TValueType type = argument->ResultType();
    // The last argument ends on its ")" without the expression's own NoValue check; an
    // ANY parameter would otherwise hand a function a value of no type.
    if (type == TValueType::NoValue || !TypesCompatible(parameter, type))
      RaiseError(StatusTypeMismatch);
    if (type != parameter && parameter != TValueType::ANY)
      argument->AddResultConversion(parameter);
    arguments->Add(std::move(argument));
    if (Token != TokenEnd && Token != TokenClose) NextToken();  // past the ","
  }
  if (Token == TokenClose) {
    if (arguments->Count() < MinArgs) RaiseError(StatusParameterExpected);
  } else if (!terminators.Contains(Token)) {
    if (arguments->Count() == ParamCount) terminators.Remove(TokenComma);
    RaiseError(terminators == TTokenSet(TokenClose) ? StatusParenthesisExpected
                                                    : StatusSyntaxError);
  }
  return arguments;
}

}  // namespace kx

// The grammar: operator precedence, operands, function calls with their argument checks,
// and assignment statements.
#include "compiler/parser.h"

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

// Nested calls compile on a work stack of pending expressions and calls on the heap, not
// through recursion, so the machine stack a compilation takes is the same at every depth:
// a formula at the nesting limit compiles on a small thread stack too.

// One expression being compiled: the formula's own, or one argument of a call.
struct TKXParser::TPendingExpression {
  TPendingExpression(TParserBase& Parser, std::unique_ptr<TCustomEvaluator> NewList,
                     TTokenSet Ends)
      : List(std::move(NewList)), Stack(Parser), Terminators(Ends),
        ClosesCall(Ends.Contains(TokenClose)), Depth(ClosesCall ? 1 : 0) {}
  std::unique_ptr<TCustomEvaluator> List;
  TOperatorStack Stack;
  TTokenSet Terminators;
  bool ClosesCall;
  int Depth;       // open parentheses, the call's own "(" included
  int Count = 0;   // tokens taken
};

// A call whose arguments are being compiled; the innermost pending expression above it is
// its next argument.
struct TKXParser::TPendingCall {
  explicit TPendingCall(const TFuncdef& Funcdef)
      : Shape(Funcdef),
        Terminators(Shape.ParamCount == 1 ? TTokenSet(TokenClose)
                                          : TTokenSet(TokenComma, TokenClose)) {}
  TCallShape Shape;
  std::unique_ptr<TParamlist> Arguments = std::make_unique<TParamlist>();
  TTokenSet Terminators;
};

// Calls[i] is compiled into Expressions[i]; while its arguments compile, Expressions[i + 1]
// is the one under way.
struct TKXParser::TWork {
  // Room for the usual few levels up front: two allocations for most formulas.
  TWork() {
    Expressions.reserve(4);
    Calls.reserve(4);
  }
  std::vector<TPendingExpression> Expressions;  // growing moves them: hold no reference
  std::vector<TPendingCall> Calls;              // ... across an OpenExpression or OpenCall
};

void TKXParser::OpenExpression(TWork& Work, TTokenSet Terminators) {
  Work.Expressions.emplace_back(*this, NewList(), Terminators);
}

std::unique_ptr<TCustomEvaluator> TKXParser::ParseExpression(TTokenSet Terminators) {
  // The descriptors this compilation holds are needed no more once it ends, however.
  struct TUnpin {
    TKXParser& Parser;
    ~TUnpin() { Parser.UnpinTable(); }
  } unpin{*this};
  TWork work;
  OpenExpression(work, Terminators);
  bool starting = true;  // the innermost expression has taken no token yet
  for (;;) {
    TPendingExpression& expression = work.Expressions.back();
    bool finished = false;
    if (starting) {
      starting = false;
      finished = Token == TokenEnd || expression.Terminators.Contains(Token);
    }
    if (!finished) {
      const TTokenOutcome outcome = TakeToken(work, expression);
      if (outcome == TTokenOutcome::ArgumentOpened) {
        starting = true;
        continue;
      }
      if (outcome == TTokenOutcome::Taken) continue;
    }
    std::unique_ptr<TCustomEvaluator> list = CloseExpression(expression);
    work.Expressions.pop_back();
    if (work.Expressions.empty()) return list;
    // It was an argument of the innermost call.
    AddArgument(work.Calls.back(), std::move(list));
    if (OpenArgumentOrCloseCall(work)) {
      starting = true;
    } else {
      NextToken();  // past the call's ")", in the expression the call sits in
    }
  }
}

TKXParser::TTokenOutcome TKXParser::TakeToken(TWork& Work, TPendingExpression& Expression) {
  uint8_t t = Token;
  ++Expression.Count;
  auto emit = [&](uint8_t token) { Expression.List->AddOperator(OperatorCode(token)); };
  if (t == TokenFunction) {
    if (TokenData == 0) RaiseError(StatusInvalidFunction);
    if (OpenCall(Work, *reinterpret_cast<const TFuncdef*>(TokenData)))
      return TTokenOutcome::ArgumentOpened;
  } else if (IsOperand(t)) {
    EmitOperand(*Expression.List, t);
  } else if (t == TokenOpen) {
    Expression.Stack.Push(TokenOpen);
    ++Expression.Depth;
  } else if (t == TokenClose) {
    for (uint8_t op = Expression.Stack.Pop(); op != TokenOpen && op != TokenNone;
         op = Expression.Stack.Pop())
      emit(op);
    --Expression.Depth;
  } else if (t == TokenEnd || Expression.Terminators.Contains(t)) {
    if (t == TokenComma) --Expression.Depth;
    for (uint8_t op = Expression.Stack.Pop(); op != TokenNone; op = Expression.Stack.Pop()) {
      if (op == TokenOpen) RaiseError(StatusParenthesisExpected);
      emit(op);
    }
    if (t == TokenEnd && Expression.ClosesCall && --Expression.Depth != 0)
      RaiseError(StatusParenthesisExpected);
    if (Expression.List->ResultType() == TValueType::NoValue) RaiseError(StatusTypeMismatch);
    return TTokenOutcome::Finished;
  } else if (t == TokenAssign) {
    if (Expression.Count != 2) RaiseError(StatusAssignmentSyntaxError);
    Expression.List->MakeAssignment();
  } else if (IsOperatorToken(t)) {
    if ((t == TokenPlus || t == TokenMinus) && StartsOperand(PrevToken))
      t = t == TokenPlus ? TokenUnaryPlus : TokenNegate;
    const int input = PrecedenceOf(t).Input;
    for (;;) {
      const uint8_t op = Expression.Stack.Pop();
      if (op == TokenNone || op == TokenOpen || PrecedenceOf(op).Stack < input) {
        Expression.Stack.Push(op);
        break;
      }
      emit(op);
    }
    Expression.Stack.Push(t);
  } else {
    RaiseError(StatusInvalidToken);
  }
  // The ")" that closes the argument list ends the argument.
  if (t == TokenClose && Expression.ClosesCall && Expression.Depth == 0)
    return TTokenOutcome::Finished;
  NextToken();
  return TTokenOutcome::Taken;
}

std::unique_ptr<TCustomEvaluator> TKXParser::CloseExpression(TPendingExpression& Expression) {
  if (Expression.Depth != 0) RaiseError(StatusParenthesisExpected);
  std::unique_ptr<TCustomEvaluator> list = std::move(Expression.List);
  if (list->HasAssignment) {
    const TValueType source = list->ResultType();
    const TValueType target = list->TargetType();
    if (!TypesCompatible(source, target)) throw EExpressionError(StatusTypeMismatch);
    // An ANY target keeps the value's own type: there is no conversion to ANY.
    if (source != target && target != TValueType::ANY) list->AddConversion(target);
  }
  return list;
}

bool TKXParser::OpenCall(TWork& Work, const TFuncdef& Funcdef) {
  if (Work.Calls.size() >= static_cast<std::size_t>(MaxCallNesting))
    RaiseError(StatusFormulaTooComplex);
  TPendingCall call(Funcdef);
  if (NextToken() != TokenOpen) RaiseError(StatusParenthesisExpected);
  NextToken();
  if (call.Shape.ParamCount == 0) {
    if (Token != TokenClose) RaiseError(StatusParenthesisExpected);
    Work.Expressions.back().List->AddCall(call.Shape.Proc, nullptr, call.Shape.ResultType);
    return false;
  }
  Work.Calls.push_back(std::move(call));
  return OpenArgumentOrCloseCall(Work);
}

void TKXParser::AddArgument(TPendingCall& Call, std::unique_ptr<TCustomEvaluator> Argument) {
  const TValueType parameter = Call.Shape.Params[Call.Arguments->Count()];
  const TValueType type = Argument->ResultType();
  // The last argument ends on its ")" without the expression's own NoValue check; an ANY
  // parameter would otherwise hand a function a value of no type.
  if (type == TValueType::NoValue || !TypesCompatible(parameter, type))
    RaiseError(StatusTypeMismatch);
  if (type != parameter && parameter != TValueType::ANY)
    Argument->AddResultConversion(parameter);
  Call.Arguments->Add(std::move(Argument));
  if (Token != TokenEnd && Token != TokenClose) NextToken();  // past the ","
}

bool TKXParser::OpenArgumentOrCloseCall(TWork& Work) {
  TPendingCall& call = Work.Calls.back();
  if (Token != TokenEnd && Token != TokenClose &&
      call.Arguments->Count() < call.Shape.ParamCount) {
    OpenExpression(Work, call.Terminators);
    return true;
  }
  if (Token == TokenClose) {
    if (call.Arguments->Count() < call.Shape.MinArgs) RaiseError(StatusParameterExpected);
  } else if (!call.Terminators.Contains(Token)) {
    if (call.Arguments->Count() == call.Shape.ParamCount) call.Terminators.Remove(TokenComma);
    RaiseError(call.Terminators == TTokenSet(TokenClose) ? StatusParenthesisExpected
                                                         : StatusSyntaxError);
  }
  if (Token != TokenClose) RaiseError(StatusParenthesisExpected);
  // The call is an operand of the expression it sits in, which goes on past its ")".
  TPendingExpression& owner = Work.Expressions.back();
  owner.List->AddCall(call.Shape.Proc, std::move(call.Arguments), call.Shape.ResultType);
  Work.Calls.pop_back();
  return false;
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
      if (TokenOwn != nullptr) {
        List.AddOwnVariable(TokenType, TokenText, TokenOwn);
      } else {
        List.AddVariable(TokenType, TokenText, TokenData, false);
      }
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
      TVariableBinding binding;
      TValueType type = TValueType::NoValue;
      if (OnFindBracketed)
        OnFindBracketed.Proc(OnFindBracketed.Context, *this, name, binding, type);
      if (type == TValueType::NoValue) RaiseError(StatusUnknownIdentifier);
      if (!IsVariableType(type)) RaiseError(StatusInvalidType);
      if (binding.Own != nullptr) {
        List.AddOwnVariable(type, name, std::move(binding.Own));
      } else {
        List.AddVariable(type, name, binding.VarData, true);
      }
      return;
    }
    case TokenReal:
    case TokenInteger:
      if (TypeOf(TokenValue) != TValueType::NoValue) {
        value.Get() = TokenValue;  // as the scanner read it; it owns nothing
      } else if (!NumberLiteralValue(TokenText, TokenCode == TokenInteger, value.Get())) {
        RaiseError(StatusInvalidNumber);
      }
      break;
    case TokenString:
      MakeString(value.Get(), TokenText);
      break;
    case TokenDate:
      if (TypeOf(TokenValue) != TValueType::NoValue) {
        value.Get() = TokenValue;
      } else if (!DateLiteralValue(TokenText, value.Get())) {
        RaiseError(StatusInvalidDate);
      }
      break;
    default:  // an unresolved identifier, or an operand code only a hook produces
      RaiseError(TokenCode == TokenUnresolved ? StatusUnknownIdentifier : StatusInvalidToken);
  }
  AddValue(List, value);
}

}  // namespace kx

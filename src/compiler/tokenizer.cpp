// Token scanning: blanks, numbers, identifiers with their resolution, symbols and the
// delimited literals.
#include "compiler/tokenizer.h"

#include "compiler/literals.h"
#include "platform/alphabet.h"
#include "value/ascii.h"

namespace kx {

namespace {

constexpr char EndChar = '\xFF';  // CurrentChar past the end, and the end token's text


bool IsBlank(char C) { return C == '\t' || C == '\n' || C == '\r' || C == ' '; }

// Digits, '.', '#' and '_' may continue a name but not start one: NextToken picks the scanner by
// the first character, so "A.B#1" is one identifier while "_A" goes to ScanSymbol.
bool IsIdentifierChar(char C) {
  return C == '#' || C == '.' || C == '_' || IsDigit(C) || (C >= 'A' && C <= 'Z') ||
         (C >= 'a' && C <= 'z');
}


// Applied to text a hook has handed back, which may have any length.
void CutToStringLength(std::string& Text) {
  if (Text.size() > MaxStringLength) Text.resize(MaxStringLength);
}

}  // namespace

void TParserBase::SkipBlanks() {
  while (IsBlank(CurrentChar) && !AtEnd()) NextChar();
}

// CurrentChar is zeroed after SetPosition, so whatever that call loaded is dropped. NextToken
// reads CurrentChar without fetching it, so the first character has to be loaded before scanning
// starts again.
void TParserBase::Reset() {
  SetPosition(0);
  Token = TokenNone;
  PrevToken = TokenNone;
  CurrentChar = 0;
  TokenText.clear();
  TokenType = TValueType::NoValue;
  TokenData = 0;
  TokenOwn.reset();
  InitValue(TokenValue, TValueType::NoValue);
  Status = StatusOk;
}

// Status is stored before the throw, so it can still be read from the parser once the exception is
// caught.
void TParserBase::RaiseError(int16_t Code) {
  Status = Code;
  if (Code != StatusOk) throw EKXParserError(Code, static_cast<int16_t>(GetPosition()));
}

// On entry CurrentChar is the first unread character, and it is again on return. Token changes
// only at the very end: hooks that run during the scan still see the preceding token there, and
// after a throw Token and PrevToken both hold it.
uint8_t TParserBase::NextToken() {
  PrevToken = Token;
  TokenData = 0;
  if (TokenOwn != nullptr) TokenOwn.reset();
  TokenType = TValueType::NoValue;
  InitValue(TokenValue, TValueType::NoValue);
  SkipBlanks();
  uint8_t result;
  if (AtEnd()) {
    result = TokenEnd;
    TokenText.assign(1, EndChar);
  } else {
    TokenText.assign(1, CurrentChar);
    // A leading '.' counts as a number, so ".5" never reaches ScanSymbol.
    if (IsDigit(CurrentChar) || CurrentChar == '.') {
      result = ScanNumber();
    } else if (IsCharAlpha(static_cast<unsigned char>(CurrentChar))) {
      ScanIdentifier();
      result = ClassifyIdentifier();
    } else {
      result = ScanSymbol();
      if (result == TokenNone) RaiseError(StatusInvalidCharacter);
      // Numbers and identifiers end on the character after them; symbols on their last.
      NextChar();
      SkipBlanks();
    }
  }
  Token = result;
  return result;
}

// Only a decimal point makes the token real; an exponent does not. "1.5e+3" becomes the text
// "1.5E+3" and TokenReal, while "2E3" is TokenInteger.
uint8_t TParserBase::ScanNumber() {
  TokenText.clear();
  bool point = false;
  while (!AtEnd()) {
    if (CurrentChar == '.') {
      if (point) RaiseError(StatusInvalidNumber);  // a second decimal point
      point = true;
    } else if (!IsDigit(CurrentChar)) {
      break;
    }
    TokenText += CurrentChar;
    NextChar();
  }
  if (!AtEnd() && (CurrentChar == 'E' || CurrentChar == 'e')) {
    TokenText += 'E';
    NextChar();
    if (!AtEnd() && (CurrentChar == '+' || CurrentChar == '-')) {
      TokenText += CurrentChar;
      NextChar();
    }
    // At most four exponent digits are taken. In "1E12345" the text stops at "1E1234" and the 5 is
    // left for the next token.
    for (int taken = 0; taken < 4 && !AtEnd() && IsDigit(CurrentChar); ++taken) {
      TokenText += CurrentChar;
      NextChar();
    }
  }
  // NextToken comes here only on a digit or '.', so the text has a first character; ".5" becomes
  // "0.5".
  if (TokenText[0] == '.') TokenText.insert(0, 1, '0');
  if (!NumberLiteralValue(TokenText, !point, TokenValue)) RaiseError(StatusInvalidNumber);
  return point ? TokenReal : TokenInteger;
}

// Characters past MaxStringLength are still consumed, only not stored; otherwise the tail of a
// long name would be read as a further token.
void TParserBase::ScanIdentifier() {
  std::string text;
  while (!AtEnd() && IsIdentifierChar(CurrentChar)) {
    if (text.size() < MaxStringLength) text += AsciiUpper(CurrentChar);
    NextChar();
  }
  TokenText = std::move(text);
}

// The hooks are asked in a fixed order, classifier, function, variable, constant, and the first to
// answer wins. A function therefore hides a variable of the same name, and a variable hides a
// constant.
uint8_t TParserBase::ClassifyIdentifier() {
  // A letter outside A-Z (an accented one) starts an identifier but adds nothing to it.
  // Such an empty name stays unresolved without asking anyone: a resolver that accepted
  // it would make the parser read the same unconsumed character forever.
  if (TokenText.empty()) return TokenUnresolved;
  const std::string name = TokenText;
  if (OnClassifyIdentifier) {
    uint8_t token = 0;
    OnClassifyIdentifier.Proc(OnClassifyIdentifier.Context, *this, name, token, TokenType,
                              TokenData);
    if (token >= 2) return token;
    // The classifier writes straight into these fields, so anything it left while declining is
    // cleared before the other hooks run.
    TokenType = TValueType::NoValue;
    TokenData = 0;
    TokenOwn.reset();
  }
  if (OnFindFunction) {
    TFuncdef* routine = nullptr;
    OnFindFunction.Proc(OnFindFunction.Context, *this, name, routine);
    if (routine != nullptr) {
      TokenData = reinterpret_cast<intptr_t>(routine);
      return TokenFunction;
    }
  }
  if (OnFindVariable) {
    // The hook may rewrite its argument even when it declines, so it gets a copy and the constant
    // lookup below still sees the scanned name.
    std::string resolved = name;
    TVariableBinding binding;
    TValueType type = TValueType::NoValue;
    OnFindVariable.Proc(OnFindVariable.Context, *this, resolved, binding, type);
    if (type != TValueType::NoValue) {
      CutToStringLength(resolved);
      TokenText = std::move(resolved);
      TokenData = binding.VarData;
      TokenOwn = std::move(binding.Own);
      TokenType = type;
      return TokenVariable;
    }
  }
  if (OnFindConstant) {
    // Only the constant's type is passed on; the value itself is dropped here and TokenValue stays
    // NoValue.
    TOwnedValue value;
    bool found = false;
    OnFindConstant.Proc(OnFindConstant.Context, *this, name, value.Get(), found);
    if (found) {
      TokenType = TypeOf(value.Get());
      return TokenConstant;
    }
  }
  return TokenUnresolved;
}

// Looks one character ahead and steps back if it does not match, so CurrentChar ends on the
// symbol's last character, as NextToken expects. For "*5" it reads the 5, returns to '*' and gives
// Single; for "**" it stays on the second '*'.
uint8_t TParserBase::ScanPair(uint8_t Single, char Second, uint8_t Pair) {
  NextChar();
  if (!AtEnd() && CurrentChar == Second) {
    TokenText += Second;
    return Pair;
  }
  BackChar();
  return Single;
}

// OnScanChar is asked before the switch, so a hook can take over any symbol, brackets and quotes
// included. A hook that consumes more characters must stop on the last one, because NextToken then
// steps past it.
uint8_t TParserBase::ScanSymbol() {
  const char c = CurrentChar;
  if (OnScanChar) {
    std::string text(1, c);
    uint8_t token = TokenNone;
    OnScanChar.Proc(OnScanChar.Context, *this, c, text, token);
    if (token != TokenNone) {
      CutToStringLength(text);
      TokenText = std::move(text);
      return token;
    }
  }
  switch (c) {
    case '[':
      ScanDelimited('[', ']');
      return TokenBracketed;
    case '"':
    case '\'':
      ScanDelimited(c, c);  // no escapes: a string cannot hold its own quote
      return TokenString;
    case '{':
      return ScanDateLiteral();
    case '+': return TokenPlus;
    case '-': return TokenMinus;
    case '*': return ScanPair(TokenMultiply, '*', TokenPower);
    case '/': return TokenDivide;
    case '^': return TokenPower;
    case '=': return TokenEqual;
    case '<': {
      NextChar();
      if (!AtEnd() && CurrentChar == '=') {
        TokenText += '=';
        return TokenLessEqual;
      }
      if (!AtEnd() && CurrentChar == '>') {
        TokenText += '>';
        return TokenNotEqual;
      }
      BackChar();
      return TokenLess;
    }
    case '>': return ScanPair(TokenGreater, '=', TokenGreaterEqual);
    case '&': return TokenAnd;
    case '|': return TokenOr;
    case '%': return TokenMod;
    case '(': return TokenOpen;
    case ')': return TokenClose;
    case ']': return TokenCloseBracket;
    case ',': return TokenComma;
    case ':': return ScanPair(TokenColon, '=', TokenAssign);
    case ';': return TokenSemicolon;
    case '#': return TokenHash;
    case '}': return TokenCloseBrace;
    default: return TokenNone;
  }
}

void TParserBase::ScanDelimited(char Open, char Close) {
  if (CurrentChar != Open) RaiseError(StatusInvalidCharacter);
  NextChar();
  std::string text;
  for (;;) {
    if (AtEnd()) RaiseError(StatusStringTooLong);  // not closed
    // Tested before the length, so a literal of exactly MaxStringLength characters is accepted
    // when its closing character follows.
    if (CurrentChar == Close) break;
    if (text.size() == MaxStringLength) RaiseError(StatusStringTooLong);
    text += CurrentChar;
    NextChar();
  }
  TokenText = std::move(text);  // Close stays current; NextToken steps past it
}

// Trailing spaces are cut before the text is converted, and a literal of nothing but spaces
// becomes empty text. CurrentChar is still the '}' when a bad date is raised, so the error
// position lies at the literal's end.
uint8_t TParserBase::ScanDateLiteral() {
  ScanDelimited('{', '}');
  const std::size_t last = TokenText.find_last_not_of(' ');
  TokenText.resize(last == std::string::npos ? 0 : last + 1);
  if (!DateLiteralValue(TokenText, TokenValue)) RaiseError(StatusInvalidDate);
  return TokenDate;
}

}  // namespace kx

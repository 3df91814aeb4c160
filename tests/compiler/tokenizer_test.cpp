// The tokenizer: every token, its text and code, blanks, positions and scan errors, and
// how the hooks take part in scanning and resolving identifiers.
#include "compiler/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/parser.h"
#include "test_table.h"

namespace kx {
namespace {

// "code:text code:text 3": the whole token stream of Text.
std::string Tokens(TBufParser& Parser, std::string_view Text) {
  // SetInput scans the first token itself, so the loop records the current token before it asks
  // for the next.
  Parser.SetInput(Text.data(), Text.size());
  std::string out;
  // The bound keeps a scanner that never reaches the end from hanging the test; the "..." then
  // makes the comparison fail.
  for (int i = 0; i < 64; ++i) {
    out += std::to_string(Parser.Token);
    // The end is written as its bare code, because its text is the unprintable character 255.
    if (Parser.Token == TokenEnd) return out;
    out += ":" + Parser.TokenText + " ";
    Parser.NextToken();
  }
  return out + "...";
}

// The defaults mean that the text scanned without an error.
struct TScanFailure {
  int16_t Status = StatusOk;
  int16_t Position = 0;
};

// Drops the token stream and keeps only the first failure. A text without errors returns StatusOk
// at position 0, so an expected error that does not occur shows up as a mismatch.
TScanFailure ScanAll(TBufParser& Parser, std::string_view Text) {
  try {
    Tokens(Parser, Text);
  } catch (const EKXParserError& error) {
    // The status is kept in two places, the exception and the parser, and they must agree.
    EXPECT_EQ(Parser.Status, error.Code);
    return {error.Code, error.Position};
  }
  return {};
}

class TokenizerTest : public ::testing::Test {
 protected:
  // Declared before Parser, so the table is already installed when the parser is constructed and
  // outlives it.
  TTestTable Symbols;
  TBufParser Parser;
};

// Tokens uses the format of the function of that name: code, colon and text for each token, then 3
// for the end.
struct TTokenCase {
  const char* Text;
  const char* Tokens;
};
void PrintTo(const TTokenCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class TokenStream : public TokenizerTest, public ::testing::WithParamInterface<TTokenCase> {};

TEST_P(TokenStream, GivesCodesAndTexts) {
  EXPECT_EQ(Tokens(Parser, GetParam().Text), GetParam().Tokens);
}

// A decimal point makes a number 41, while an exponent alone leaves it 42. After four exponent
// digits a new number starts, so "1E00012" splits into 1E0001 and 2. A doubled quote does not
// stand for a quote: "'it''s'" is two strings, and only the other kind of quote can enclose one. A
// blank splits a pair, so "< >" is two comparisons. Names are put in capitals, but strings and
// bracketed names keep their case.
INSTANTIATE_TEST_SUITE_P(Tokenizer, TokenStream, ::testing::Values(
    TTokenCase{"", "3"},
    TTokenCase{" \t\r\n ", "3"},
    TTokenCase{"a + b", "36:A 12:+ 36:B 3"},
    TTokenCase{"\t1\n+\r2 ", "42:1 12:+ 42:2 3"},
    TTokenCase{"x**2", "36:X 16:** 42:2 3"},
    TTokenCase{"x*-2", "36:X 14:* 13:- 42:2 3"},
    TTokenCase{"2^3/4", "42:2 16:^ 42:3 15:/ 42:4 3"},
    TTokenCase{"a<>b a<=b a>=b", "36:A 18:<> 36:B 36:A 22:<= 36:B 36:A 20:>= 36:B 3"},
    TTokenCase{"a< >b a=b", "36:A 21:< 19:> 36:B 36:A 17:= 36:B 3"},
    TTokenCase{"a<", "36:A 21:< 3"},  // the pair's second character is past the end
    TTokenCase{".5", "41:0.5 3"},
    TTokenCase{"1E3 1e+3 7e-0", "42:1E3 42:1E+3 42:7E-0 3"},
    TTokenCase{"1.5E-3", "41:1.5E-3 3"},
    TTokenCase{"1E00012", "42:1E0001 42:2 3"},  // an exponent has at most four digits
    TTokenCase{"5.a a.5", "41:5. 36:A 36:A.5 3"},
    TTokenCase{"order.total#2 x_1", "36:ORDER.TOTAL#2 36:X_1 3"},
    TTokenCase{"'abc' \"abc\" ''", "43:abc 43:abc 43: 3"},
    TTokenCase{"'it''s'", "43:it 43:s 3"},
    TTokenCase{"\"it's\"", "43:it's 3"},
    TTokenCase{"[Unit Price] [] ]", "39:Unit Price 39: 11:] 3"},
    TTokenCase{"{12/31/1995   }", "44:12/31/1995 3"},
    TTokenCase{"{12/31/1995 18:00}", "44:12/31/1995 18:00 3"},
    TTokenCase{"a AND b & c | d % e", "36:A 28:AND 36:B 28:& 36:C 29:| 36:D 32:% 36:E 3"},
    TTokenCase{"not x like y or z xor w div v mod u",
               "24:NOT 36:X 23:LIKE 36:Y 29:OR 36:Z 30:XOR 36:W 31:DIV 36:V 32:MOD 36:U 3"},
    TTokenCase{"one(half, true)", "52:ONE 8:( 38:HALF 5:, 38:TRUE 9:) 3"},
    TTokenCase{":= : ; # }", "33::= 6:: 51:; 47:# 50:} 3"}));

struct TErrorCase {
  const char* Text;
  int16_t Status;
  int16_t Position;
};
void PrintTo(const TErrorCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class ScanError : public TokenizerTest, public ::testing::WithParamInterface<TErrorCase> {};

TEST_P(ScanError, GivesStatusAtPosition) {
  const TScanFailure failure = ScanAll(Parser, GetParam().Text);
  EXPECT_EQ(failure.Status, GetParam().Status);
  EXPECT_EQ(failure.Position, GetParam().Position);
}

// Text without its closing delimiter gets the same status as text that is too long, and the
// delimiter must be of the opening kind, so "\"abc'" runs to the end. "1E9999" is consumed whole
// before its range is checked, hence 7 for six characters. "x + {10:30}" shows that a time without
// a date is refused, at the brace.
INSTANTIATE_TEST_SUITE_P(Tokenizer, ScanError, ::testing::Values(
    TErrorCase{"?", StatusInvalidCharacter, 1},
    TErrorCase{"1 + ?", StatusInvalidCharacter, 5},
    TErrorCase{"\f", StatusInvalidCharacter, 1},     // form feed is no blank
    TErrorCase{"_x", StatusInvalidCharacter, 1},     // "_" continues a name, never starts one
    TErrorCase{"\x80", StatusInvalidCharacter, 1},   // the euro sign is no letter
    TErrorCase{"1.2.3", StatusInvalidNumber, 4},     // at the second point
    TErrorCase{"1E", StatusInvalidNumber, 3},
    TErrorCase{"1E+ 2", StatusInvalidNumber, 4},
    TErrorCase{"1E9999", StatusInvalidNumber, 7},    // beyond the double range
    TErrorCase{"'abc", StatusStringTooLong, 5},      // one past the last character
    TErrorCase{"\"abc'", StatusStringTooLong, 6},
    TErrorCase{"[abc", StatusStringTooLong, 5},
    TErrorCase{"{12/31/1995", StatusStringTooLong, 12},
    TErrorCase{"{}", StatusInvalidDate, 2},          // at the closing brace
    TErrorCase{"x + {10:30}", StatusInvalidDate, 11},
    TErrorCase{"{2/30/95}", StatusInvalidDate, 9}));

TEST_F(TokenizerTest, DelimitedTextHoldsAtMost255Characters) {
  const std::string fits = "'" + std::string(255, 'x') + "'";
  EXPECT_EQ(Tokens(Parser, fits), "43:" + std::string(255, 'x') + " 3");
  // The opening bracket is character 1, which puts the 256th x at 257.
  const TScanFailure tooLong = ScanAll(Parser, "[" + std::string(256, 'x') + "]");
  EXPECT_EQ(tooLong.Status, StatusStringTooLong);
  EXPECT_EQ(tooLong.Position, 257);  // the 256th character
}

// Unlike delimited text, a long name is cut without an error. The other 45 letters must still be
// consumed, or they would come out as a second identifier.
TEST_F(TokenizerTest, LongIdentifierIsConsumedWholeAndKeepsItsFirst255Characters) {
  EXPECT_EQ(Tokens(Parser, std::string(300, 'q') + "+1"),
            "36:" + std::string(255, 'Q') + " 12:+ 42:1 3");
}

// Cutting the digits as names are cut would change the magnitude: 255 of these 300 digits would
// read as 1E254 instead of 1E299.
TEST_F(TokenizerTest, LongNumberKeepsItsWholeTextSoItsValueStaysRight) {
  const std::string digits = "1" + std::string(299, '0');
  EXPECT_EQ(Tokens(Parser, digits), "42:" + digits + " 3");
}

TEST_F(TokenizerTest, EndRepeatsWithCharacter255AsText) {
  Parser.SetInput("7 ", 2);
  EXPECT_EQ(Parser.NextToken(), TokenEnd);
  EXPECT_EQ(Parser.PrevToken, TokenInteger);
  // Taken after the end was first reached, to show that asking again does not move the position.
  const int32_t position = Parser.GetPosition();
  EXPECT_EQ(Parser.NextToken(), TokenEnd);
  EXPECT_EQ(Parser.PrevToken, TokenEnd);
  EXPECT_EQ(Parser.TokenText, "\xFF");
  EXPECT_EQ(Parser.GetPosition(), position);
  EXPECT_TRUE(Parser.AtEnd());
}

TEST_F(TokenizerTest, LengthAloneBoundsTheText) {
  // The array has no terminating zero, and the + behind the given length must not be seen.
  const char text[] = {'1', '+', '2'};
  Parser.SetInput(text, 1);
  EXPECT_EQ(Parser.Token, TokenInteger);
  EXPECT_EQ(Parser.NextToken(), TokenEnd);
}

TEST_F(TokenizerTest, TextsBeyondThe16BitPositionRangeAreRefused) {
  // Only blanks, so it is the length itself that is refused, before any token matters. The same
  // parser then accepts a text of exactly the maximum.
  const std::string text(MaxFormulaLength + 1, ' ');
  EXPECT_THROW(Parser.SetInput(text.data(), text.size()), EKXParserError);
  EXPECT_EQ(Parser.Status, StatusFormulaTooComplex);
  const std::string fits(MaxFormulaLength, ' ');
  Parser.SetInput(fits.data(), fits.size());
  EXPECT_EQ(Parser.Token, TokenEnd);
}

TEST_F(TokenizerTest, ResetReturnsToTheStateAfterConstruction) {
  Parser.SetInput("x + 1", 5);
  // Moves on to the second token so that PrevToken too has something to lose in the reset.
  Parser.NextToken();
  Parser.Reset();
  EXPECT_EQ(Parser.GetPosition(), 0);
  EXPECT_EQ(Parser.Token, TokenNone);
  EXPECT_EQ(Parser.PrevToken, TokenNone);
  EXPECT_EQ(Parser.TokenText, "");
  EXPECT_EQ(Parser.TokenType, TValueType::NoValue);
  EXPECT_EQ(Parser.TokenData, 0);
  EXPECT_EQ(Parser.Status, StatusOk);
}

// Records which lookups an identifier went through, and answers as told.
struct THookLog {
  // One entry for each lookup, in order, so a test can also prove that a name was not asked for.
  std::string Calls;
  std::string Variable;  // the one name OnFindVariable knows
  static THookLog& Of(void* Context) { return *static_cast<THookLog*>(Context); }
};

// Returning without setting Type means "not found", and the name stays unresolved. VarData is what
// the token later carries as TokenData.
void LogVariable(void* Context, TParserBase&, std::string& Name, TVariableBinding& Binding,
                 TValueType& Type) {
  THookLog& log = THookLog::Of(Context);
  log.Calls += "var(" + Name + ") ";
  if (Name != log.Variable) return;
  Name = "*1";  // a resolver may rename what the instruction will carry
  Binding.VarData = 42;
  Type = TValueType::Float;
}

// Names reach the hook in capitals. PI is asked for, not found, and ends as the unresolved code
// 36.
TEST_F(TokenizerTest, IdentifierResolutionAsksTheTableFirstThenVariables) {
  THookLog log;
  log.Variable = "RATE";
  Parser.OnFindVariable = {&LogVariable, &log};
  EXPECT_EQ(Tokens(Parser, "Rate one pi"), "37:*1 52:ONE 36:PI 3");
  EXPECT_EQ(log.Calls, "var(RATE) var(PI) ");  // ONE was a function before any variable
}

TEST_F(TokenizerTest, VariableTokenCarriesTypeAndReference) {
  THookLog log;
  log.Variable = "RATE";
  Parser.OnFindVariable = {&LogVariable, &log};
  Parser.SetInput("rate", 4);
  EXPECT_EQ(Parser.Token, TokenVariable);
  EXPECT_EQ(Parser.TokenType, TValueType::Float);
  EXPECT_EQ(Parser.TokenData, 42);
  EXPECT_EQ(Parser.NextToken(), TokenEnd);
  // The next token must not inherit the variable's reference or type.
  EXPECT_EQ(Parser.TokenData, 0);
  EXPECT_EQ(Parser.TokenType, TValueType::NoValue);
}

TEST_F(TokenizerTest, ConstantTokenCarriesTheConstantsType) {
  Parser.SetInput("half", 4);
  EXPECT_EQ(Parser.Token, TokenConstant);
  EXPECT_EQ(Parser.TokenType, TValueType::Float);
}

// Character E9 may begin a name, unlike 80, which is an invalid character, but it adds nothing to
// the text. With an empty name there is nothing to look up, so the hook stays silent.
TEST_F(TokenizerTest, AccentedFirstLetterIsAnEmptyIdentifierNoResolverSees) {
  THookLog log;
  Parser.OnFindVariable = {&LogVariable, &log};
  Parser.SetInput("\xE9t\xE9", 3);
  EXPECT_EQ(Parser.Token, TokenUnresolved);
  EXPECT_EQ(Parser.TokenText, "");
  EXPECT_EQ(log.Calls, "");
}

void ClaimQuestionMark(void*, TParserBase&, char Ch, std::string& Text, uint8_t& Token) {
  // An untouched Token leaves the character to the built-in symbols, where "?" would be an error.
  if (Ch != '?') return;
  Text = "query";
  Token = TokenPlus;
}

// The token's text need not match the input. Only the claimed character is consumed, so the scan
// goes on at 2.
TEST_F(TokenizerTest, ScanCharHookIsAskedBeforeTheBuiltInSymbols) {
  Parser.OnScanChar = {&ClaimQuestionMark, nullptr};
  EXPECT_EQ(Tokens(Parser, "1?2-3"), "42:1 12:query 42:2 13:- 42:3 3");
}

// Setting Token to 1 for ONE tests the boundary: the hook has written something, yet it must count
// as no answer.
void ClassifyYes(void*, TParserBase&, const std::string& Name, uint8_t& Token, TValueType&,
                 intptr_t&) {
  if (Name == "YES") Token = TokenTrue;
  if (Name == "ONE") Token = 1;  // below 2: not an answer, the other lookups go on
}

// YES takes code 34 straight from the hook. ONE falls through every lookup and ends as 36 rather
// than as the function code 52.
TEST_F(TokenizerTest, ClassifyHookAnswersFromCode2Up) {
  Parser.OnClassifyIdentifier = {&ClassifyYes, nullptr};
  Parser.OnFindFunction = {};  // the defaults ask the table through the classify slot too
  EXPECT_EQ(Tokens(Parser, "yes one"), "34:YES 36:ONE 3");
}

// Even AND becomes a plain identifier, because word operators are entries of the table. The
// globally installed table does not step in for the parser's own null pointer.
TEST_F(TokenizerTest, WithoutATableTheDefaultsFindNothing) {
  Parser.SymTab = nullptr;
  EXPECT_EQ(Tokens(Parser, "AND one true"), "36:AND 36:ONE 36:TRUE 3");
}

}  // namespace
}  // namespace kx

// The parser: precedence and grouping, operands and literals, calls with their argument
// checks and conversions, assignments, every compile status with its position, and the
// limits that refuse formulas too complex to compile.
#include "compiler/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "eval/evaluator.h"
#include "support/compile_and_run.h"
#include "test_table.h"

namespace kx {
namespace {

// Compiles short formula texts against a small symbol table and a few host variables, then checks
// either the instruction list printed in postfix order or the status, position and value that a
// run gives. Tables of cases feed parameterized fixtures derived from this one; the later tests
// drive the parser directly where limits, hooks or reuse matter. GoogleTest builds a new fixture
// for every case, so an assignment in one formula cannot reach another case. The symbol table
// member swaps the library's global table while it lives, so formulas must be compiled within the
// fixture's lifetime.
class ParserTest : public ::testing::Test {
 protected:
  // The types matter more than the values. X as Integer and F as Float show when a conversion is
  // emitted, A as ANY takes a value unconverted, and P as Pointer exists only to be refused.
  ParserTest() {
    TExprValue v;
    MakeInteger(v, 3);
    Variables.Set("X", v);
    MakeFloat(v, 2.5);
    Variables.Set("F", v);
    MakeFloat(v, 4);
    Variables.Set("[Unit Price]", v);
    InitValue(v, TValueType::Pointer);
    Variables.Set("P", v);
    InitValue(v, TValueType::ANY);
    Variables.Set("A", v);
    MakeString(v, std::string_view("ab"));
    Variables.Set("S", v);
    FreeValue(v);
  }
  // Folds both outcomes into one string, so a single comparison covers code and failure. Only
  // EKXException becomes "status N"; another exception type escapes and fails the test.
  std::string Code(std::string_view Text) {
    try {
      return DumpInstructions(*CompileFormula(Text, &Variables));
    } catch (const EKXException& error) {
      return "status " + std::to_string(error.Code);
    }
  }
  // Unlike Code, this also executes the list and reports a failed compile through the result's
  // Status and ErrorPos instead of a different kind of text.
  TRunResult Run(std::string_view Text) { return CompileAndRun(Text, &Variables); }

  // Declared before Variables, so the table is installed before they are built and removed only
  // after they are gone.
  TTestTable Symbols;
  // Shared by all Run calls of one test, which lets a test look up what a formula has assigned.
  TScratchVariables Variables;
};

struct TCodeCase {
  const char* Text;
  const char* Code;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. Without it a failing case would not be shown by its formula.
void PrintTo(const TCodeCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class Emitted : public ParserTest, public ::testing::WithParamInterface<TCodeCase> {};

// Compiles without executing, so a case here pins the order and the conversions, not the value.
TEST_P(Emitted, InPostfixOrder) { EXPECT_EQ(Code(GetParam().Text), GetParam().Code); }

// Each operator follows its operands, and u- and u+ are the signs. A sign waits for a power but
// not for a sum: "-2^2" negates 2^2, while "-2+3" negates 2 first. In an exponent the sign belongs
// to the exponent alone, so "2^-1*4" is (2^-1)*4. Alternative spellings give the same code: **
// prints as ^, % as MOD, & as AND and | as OR.
INSTANTIATE_TEST_SUITE_P(Precedence, Emitted, ::testing::Values(
    TCodeCase{"1+2*3", "1 2 3 * +"},
    TCodeCase{"1-2-3", "1 2 - 3 -"},
    TCodeCase{"8/2/2", "8 2 / 2 /"},
    TCodeCase{"((1))", "1"},
    TCodeCase{"-2+3", "2 u- 3 +"},       // a sign binds tighter than any infix operator
    TCodeCase{"-(2)+3", "2 u- 3 +"},
    TCodeCase{"(-2)+3", "2 u- 3 +"},
    TCodeCase{"+X", "X u+"},
    TCodeCase{"- -2", "2 u- u-"},
    TCodeCase{"X - -1", "X 1 u- -"},
    TCodeCase{"2^3*2", "2 3 ^ 2 *"},
    TCodeCase{"2*3^2", "2 3 2 ^ *"},
    TCodeCase{"-2^2", "2 2 ^ u-"},
    TCodeCase{"2^3^2", "2 3 2 ^ ^"},     // ^ groups from the right
    TCodeCase{"2^-1*4", "2 1 u- ^ 4 *"},
    TCodeCase{"2**3", "2 3 ^"},
    TCodeCase{"NOT NOT TRUE", "TRUE NOT NOT"},
    TCodeCase{"NOT X = 3", "X NOT 3 ="},
    // Comparisons sit below AND, OR and XOR, which share the level of + and -.
    TCodeCase{"2 = 2 AND 3 = 3", "2 2 3 AND = 3 ="},
    TCodeCase{"1 + 2 < 4 OR 0", "1 2 + 4 0 OR <"},
    TCodeCase{"S LIKE 'a*' <> FALSE", "S 'a*' LIKE FALSE <>"},
    TCodeCase{"7 DIV 2 * 3 MOD 2 % 5", "7 2 DIV 3 * 2 MOD 5 MOD"},
    TCodeCase{"1 XOR 2 & 3 | 4", "1 2 XOR 3 AND 4 OR"},
    TCodeCase{"1 >= 2 <= 3 > 4 < 5", "1 2 >= 3 <= 4 > 5 <"}));

// 2147483647 is the largest 32-bit Integer; one more turns the literal into a Float, printed with
// a decimal point. The sign is not part of the literal, so "-2147483648" is a negated Float
// although the result would fit an Integer. HALF leaves only its value 0.5 in the code, while
// variables keep their names in capitals.
INSTANTIATE_TEST_SUITE_P(Operands, Emitted, ::testing::Values(
    TCodeCase{"   ", ""},                   // blanks only: a list without instructions
    TCodeCase{"1.5", "1.5"},
    TCodeCase{".25", "0.25"},
    TCodeCase{"1E3", "1000"},               // a whole number in 32 bits stays an Integer
    TCodeCase{"1E-3", "0.001"},             // anything else is an exact Float
    TCodeCase{"1E10", "10000000000.0"},
    TCodeCase{"0E5 + 1E-9999", "0 0.0 +"},  // too small for a double, yet not zero
    TCodeCase{"99999999999", "99999999999.0"},
    TCodeCase{"2147483647", "2147483647"},
    TCodeCase{"2147483648", "2147483648.0"},
    TCodeCase{"-2147483648", "2147483648.0 u-"},
    TCodeCase{"'it' + \"'s\"", "'it' '''s' +"},
    TCodeCase{"TRUE OR FALSE", "TRUE FALSE OR"},
    TCodeCase{"HALF * X", "0.5 X *"},
    TCodeCase{"{12/31/1995}", "{728658}"},
    TCodeCase{"[Unit Price] * 2", "[Unit Price] 2 *"},
    TCodeCase{"x + f", "X F +"}));

// "(F)" is a conversion to Float appended to an argument's own list. X needs one because it is an
// Integer, and "ONE(ONE((1)) * 2)" needs none around the product because that is a Float already.
// The parentheses around the inner 1 leave no trace, so it still counts as a lone constant and
// becomes 1.0.
INSTANTIATE_TEST_SUITE_P(Calls, Emitted, ::testing::Values(
    TCodeCase{"ONE(2)", "ONE(2.0)"},        // a lone constant is converted in place
    TCodeCase{"ONE(X)", "ONE(X (F))"},
    TCodeCase{"TWO(1, X+1)", "TWO(1.0, X 1 + (F))"},
    TCodeCase{"MANY(1,)", "MANY(1.0)"},     // a trailing comma before ")" is passed over
    TCodeCase{"MANY(1, 2, 3, 4)", "MANY(1.0, 2.0, 3.0, 4.0)"},
    TCodeCase{"OPT()", "OPT()"},
    TCodeCase{"NONE() + 1", "NONE() 1 +"},
    TCodeCase{"PICK('a')", "PICK('a')"},    // ANY keeps the argument's own type
    TCodeCase{"LEN(S) + HALF", "LEN(S) 0.5 +"},
    TCodeCase{"ONE(ONE((1)) * 2)", "ONE(ONE(1.0) 2 *)"},
    TCodeCase{"-ONE(1)^2", "ONE(1.0) 2 ^ u-"}));

// The target comes first and := last, with the value between them converted to the target's type:
// F turns 5 into 5.0. An assignment is also accepted as an argument.
INSTANTIATE_TEST_SUITE_P(Assignments, Emitted, ::testing::Values(
    TCodeCase{"X := 5", "X 5 :="},
    TCodeCase{"F := 5", "F 5.0 :="},
    TCodeCase{"F := X + 1", "F X 1 + (F) :="},
    TCodeCase{"[Unit Price] := 1.5", "[Unit Price] 1.5 :="},
    TCodeCase{"A := 'x'", "A 'x' :="},      // no conversion to ANY
    TCodeCase{"PICK(X := 1)", "PICK(X 1 :=)"}));

// Result is in the form that Describe prints, type letter first, so a case fails when the value is
// right but its type is not.
struct TResultCase {
  const char* Text;
  const char* Result;
};
void PrintTo(const TResultCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class Evaluated : public ParserTest, public ::testing::WithParamInterface<TResultCase> {};

TEST_P(Evaluated, GivesTheResult) {
  const TRunResult r = Run(GetParam().Text);
  // Stops here on failure, since the value says nothing once the status is not StatusOk.
  ASSERT_EQ(r.Status, StatusOk) << r.Code;
  EXPECT_EQ(Describe(r.Value.Get()), GetParam().Result);
}

// Powers and divisions of Integers give Floats, while "1-2-3" stays an Integer. "2 = 2 AND 3 = 3"
// is false because AND takes the middle 2 and 3 before either comparison, so it is not a test of
// two equalities.
INSTANTIATE_TEST_SUITE_P(Formulas, Evaluated, ::testing::Values(
    TResultCase{"-2+3", "I:1"},
    TResultCase{"-(2)+3", "I:1"},
    TResultCase{"2^3*2", "F:16"},
    TResultCase{"2*3^2", "F:18"},
    TResultCase{"-2^2", "F:-4"},
    TResultCase{"2^3^2", "F:512"},
    TResultCase{"2^-1*4", "F:2"},
    TResultCase{"1-2-3", "I:-4"},
    TResultCase{"8/2/2", "F:2"},
    TResultCase{"2 = 2 AND 3 = 3", "B:0"},
    TResultCase{"TWO(5, 3)", "F:2"},       // arguments arrive in order
    TResultCase{"MANY(1, 2, 3)", "F:6"},
    TResultCase{"OPT(1, 2)", "I:2"},
    TResultCase{"NONE()", "I:7"},
    TResultCase{"1E3 + 1", "I:1001"},
    TResultCase{"PICK('abc')", "S:abc"},
    TResultCase{"   ", "N"}));

// X starts at 3, so the right side is 3 * 2 + 1 = 7 as a Float and must be turned back into an
// Integer before it is stored. F shows the other direction: the Integer 5 is stored as a Float.
TEST_F(ParserTest, AssignmentStoresTheConvertedValue) {
  TRunResult r = Run("X := X * 2 + 1");  // Integer * Integer is a Float
  ASSERT_EQ(r.Status, StatusOk) << r.Code;
  EXPECT_EQ(Describe(*Variables.Find("X")), "I:7");
  r = Run("F := 5");
  ASSERT_EQ(r.Status, StatusOk);
  EXPECT_EQ(Describe(*Variables.Find("F")), "F:5");
}

// Position counts characters from 1 and can lie one past the text, as 3 does for "(1".
struct TFailureCase {
  const char* Text;
  int16_t Status;
  int16_t Position;
};
void PrintTo(const TFailureCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class Refused : public ParserTest, public ::testing::WithParamInterface<TFailureCase> {};

// The value is checked too: a refused formula must not leave a partial result behind.
TEST_P(Refused, WithStatusAndPosition) {
  const TRunResult r = Run(GetParam().Text);
  EXPECT_EQ(r.Status, GetParam().Status);
  EXPECT_EQ(r.ErrorPos, GetParam().Position);
  EXPECT_EQ(TypeOf(r.Value.Get()), TValueType::NoValue);
}

// "(1))+(2" has as many opening as closing parentheses and is refused all the same, so matching
// totals are not enough. "1 + 'a'" fails past its last character, once both operand types are
// known. The empty text is an error at position 0, whereas a text of blanks compiles to an empty
// list.
INSTANTIATE_TEST_SUITE_P(Grammar, Refused, ::testing::Values(
    TFailureCase{"(1", StatusParenthesisExpected, 3},
    TFailureCase{"1)", StatusParenthesisExpected, 3},
    TFailureCase{"(1))+(2", StatusParenthesisExpected, 8},
    TFailureCase{"()", StatusTypeMismatch, 3},
    TFailureCase{"1 2", StatusMissingOperator, 3},
    TFailureCase{"1 +", StatusMissingOperand, 3},
    TFailureCase{"1;2", StatusInvalidToken, 3},
    TFailureCase{"1,2", StatusInvalidToken, 3},       // a comma outside an argument list
    TFailureCase{"X]", StatusInvalidToken, 3},
    TFailureCase{"1 + 'a'", StatusTypeMismatch, 8},
    TFailureCase{"", StatusSyntaxError, 0},
    TFailureCase{"$", StatusInvalidCharacter, 1},
    TFailureCase{"1.2.3", StatusInvalidNumber, 4}));

// An unknown name is reported just after it: FOO fills characters 1 to 3, giving 4. The accented
// letter yields an empty name, so its position stays at 1.
INSTANTIATE_TEST_SUITE_P(Names, Refused, ::testing::Values(
    TFailureCase{"FOO + 1", StatusUnknownIdentifier, 4},
    TFailureCase{"1 + [Nope]", StatusUnknownIdentifier, 11},
    TFailureCase{"\xE9 + 1", StatusUnknownIdentifier, 1},
    TFailureCase{"P = P", StatusInvalidType, 2},      // Pointer variables are not for formulas
    TFailureCase{"{2/30/95}", StatusInvalidDate, 9}));

// The status depends on where the argument list breaks. "TWO(1)" closes before a required
// parameter, "TWO(1" ends where another argument is still due, and "TWO(1,2" lacks only its
// closing parenthesis. A surplus argument is an invalid token at the comma for ONE but a missing
// parenthesis for TWO.
INSTANTIATE_TEST_SUITE_P(Calls, Refused, ::testing::Values(
    TFailureCase{"ONE 1", StatusParenthesisExpected, 6},
    TFailureCase{"ONE", StatusParenthesisExpected, 4},
    TFailureCase{"NONE(1)", StatusParenthesisExpected, 7},
    TFailureCase{"ONE()", StatusParameterExpected, 6},
    TFailureCase{"TWO(1)", StatusParameterExpected, 7},
    TFailureCase{"TWO(1", StatusSyntaxError, 6},
    TFailureCase{"TWO(1 2)", StatusMissingOperator, 8},
    TFailureCase{"TWO(1,2", StatusParenthesisExpected, 8},
    TFailureCase{"TWO(1,2,3)", StatusParenthesisExpected, 10},
    TFailureCase{"ONE(1,2)", StatusInvalidToken, 7},
    TFailureCase{"ONE(", StatusParenthesisExpected, 5},
    TFailureCase{"MANY(,1)", StatusParenthesisExpected, 7},
    TFailureCase{"ONE(1))", StatusParenthesisExpected, 8},
    TFailureCase{"ONE('a')", StatusTypeMismatch, 9},
    TFailureCase{"LEN(X)", StatusTypeMismatch, 7},
    // The last argument ends on its ")" but must have a type all the same.
    TFailureCase{"PICK(())", StatusTypeMismatch, 9},
    TFailureCase{"PICK(1 + 'a')", StatusTypeMismatch, 14}));

// The left side must be one variable and nothing else. A lone operand of another kind, such as 5,
// gets its own status; an expression, an empty left side or a chained assignment is a syntax
// error. The last two cases fail on the value: one has no type, the other is a string for an
// Integer.
INSTANTIATE_TEST_SUITE_P(Assignments, Refused, ::testing::Values(
    TFailureCase{"X + 1 := 2", StatusAssignmentSyntaxError, 10},
    TFailureCase{":= 1", StatusAssignmentSyntaxError, 4},
    TFailureCase{"X := X := 1", StatusAssignmentSyntaxError, 11},
    TFailureCase{"5 := X", StatusVariableExpected, 4},
    TFailureCase{"X :=", StatusTypeMismatch, 5},
    TFailureCase{"X := 'a'", StatusTypeMismatch, 8}));

TEST_F(ParserTest, ParenthesesAndPendingOperatorsAreLimitedTo15) {
  const auto nested = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
  EXPECT_EQ(Run(nested(15)).Status, StatusOk);
  EXPECT_EQ(Run(nested(16)).Status, StatusFormulaTooComplex);
  // Since ^ groups from the right, none of the operators can be emitted before the text ends, so n
  // of them are pending at once. A chain of minus signs between operands would not do, because
  // each is emitted when the next arrives.
  const auto powers = [](int n) {
    std::string text = "1";
    for (int i = 0; i < n; ++i) text += "^1";
    return text;
  };
  EXPECT_EQ(Run(powers(15)).Status, StatusOk);
  const TRunResult tooMany = Run(powers(16));
  EXPECT_EQ(tooMany.Status, StatusFormulaTooComplex);
  // The k-th ^ is character 2k, so the sixteenth is character 32 and the position is the one after
  // it.
  EXPECT_EQ(tooMany.ErrorPos, 33);  // at the sixteenth ^
  // Signs wait for their operand and count against the same limit.
  EXPECT_EQ(Run(std::string(15, '-') + "1").Status, StatusOk);
  EXPECT_EQ(Run(std::string(16, '-') + "1").Status, StatusFormulaTooComplex);
}

TEST_F(ParserTest, CallsNestAtMost256Deep) {
  const auto nested = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "NEG(";
    return text + "1" + std::string(n, ')');
  };
  const TRunResult deepest = Run(nested(256));
  ASSERT_EQ(deepest.Status, StatusOk);
  // An even number of negations gives back 1, as a Float because NEG returns one.
  EXPECT_EQ(Describe(deepest.Value.Get()), "F:1");
  const TRunResult tooDeep = Run(nested(257));
  EXPECT_EQ(tooDeep.Status, StatusFormulaTooComplex);
  // 256 times "NEG(" fills 1024 characters, the next name takes 1025 to 1027, and 1028 follows it.
  EXPECT_EQ(tooDeep.ErrorPos, 256 * 4 + 4);  // just after the 257th name
}

TEST_F(ParserTest, BracketedNamesResolveWithTheirBracketsAsBracketedVariables) {
  const std::unique_ptr<TCustomEvaluator> list = CompileFormula("[Unit Price]", &Variables);
  // Must hold before Instruction(0) is read below.
  ASSERT_EQ(list->InstructionCount(), 1);
  EXPECT_EQ(list->Instruction(0)->Variable.Kind, TVariableKind::Bracketed);
  EXPECT_EQ(Describe(list->Execute().Get()), "F:4");
  const std::unique_ptr<TCustomEvaluator> plain = CompileFormula("X", &Variables);
  EXPECT_EQ(plain->Instruction(0)->Variable.Kind, TVariableKind::Host);
}

// The hook hands the new list over through the reference and nothing in the test deletes it, so
// the parser side takes ownership.
void CountList(void* Context, TParserBase&, TCustomEvaluator*& List) {
  ++*static_cast<int*>(Context);
  List = new TCustomEvaluator();
}

TEST_F(ParserTest, EveryListComesFromTheCreateListHook) {
  int lists = 0;
  TBufParser parser;
  parser.OnCreateList = {&CountList, &lists};
  parser.SetInput("TWO(1, ONE(2))", 14);
  EXPECT_EQ(DumpInstructions(*parser.ParseExpression(TTokenSet())), "TWO(1.0, ONE(2.0))");
  EXPECT_EQ(lists, 4);  // the formula, both arguments and the inner argument
}

// A literal token that a hook makes carries no value of the scanner's: its text is read.
void ClaimLiterals(void*, TParserBase&, char Ch, std::string& Text, uint8_t& Token) {
  // Setting Token is what claims the character. The default branch leaves it alone, so blanks and
  // + go to the built-in scanner.
  const auto claim = [&](const char* LiteralText, uint8_t LiteralToken) {
    Text = LiteralText;
    Token = LiteralToken;
  };
  switch (Ch) {
    case '$': return claim("12", TokenInteger);
    case '~': return claim("2.5", TokenReal);
    case '@': return claim("1/2/2000", TokenDate);
    // "1x" is announced as a number but cannot be read as one, so the failure comes from
    // converting the text, not from scanning it.
    case '?': return claim("1x", TokenReal);
    case '!': return claim("13/45/2000", TokenDate);
    default: return;
  }
}

TEST_F(ParserTest, LiteralTokensAHookMakesAreReadFromTheirText) {
  const std::pair<std::string, std::string> cases[] = {
      {"$ + ~", "12 2.5 +"},
      {"@", Code("{1/2/2000}")},
      {"1 + ?", "status " + std::to_string(StatusInvalidNumber)},
      {"!", "status " + std::to_string(StatusInvalidDate)},
  };
  for (const auto& [formula, code] : cases) {
    TBufParser parser;
    parser.OnScanChar = {&ClaimLiterals, nullptr};
    std::string emitted;
    try {
      // Inside the try because SetInput already scans the first token; for the same reason the
      // hook is set before it.
      parser.SetInput(formula.data(), formula.size());
      emitted = DumpInstructions(*parser.ParseExpression(TTokenSet()));
    } catch (const EKXException& error) {
      emitted = "status " + std::to_string(error.Code);
    }
    EXPECT_EQ(emitted, code) << formula;
  }
}

// A resolver that runs host code may drop the very function being compiled.
void DropTwoOnQ(void* Context, TParserBase&, std::string& Name, TVariableBinding&,
                TValueType& Type) {
  // Other names stay unresolved. Q is the second argument, so the entry for TWO vanishes when its
  // call is half compiled.
  if (Name != "Q") return;
  static_cast<TSymTab*>(Context)->RemoveSymbol("TWO", KindFunction);
  Type = TValueType::Float;
}

// Executing the list afterwards shows that the call no longer needs the removed entry: 5.0 minus
// 0.0 is 5.
TEST_F(ParserTest, FunctionDroppedWhileItsArgumentsCompileStillCompilesSafely) {
  TBufParser parser;
  parser.OnFindVariable = {&DropTwoOnQ, &Symbols.Table};
  parser.SetInput("TWO(5, Q)", 9);
  const std::unique_ptr<TCustomEvaluator> list = parser.ParseExpression(TTokenSet());
  EXPECT_EQ(Describe(list->Execute().Get()), "F:5");  // Q has no get hook: 0.0
}

// The first parse is abandoned midway by an exception, so SetInput has to clear the token history
// as well as the position.
TEST_F(ParserTest, AKeptParserReadsANewTextFromAFreshStart) {
  TBufParser parser;
  parser.SetInput("1 2", 3);
  EXPECT_THROW(parser.ParseExpression(TTokenSet()), EExpressionError);
  parser.SetInput("-1", 2);  // the leading - is a sign, not a minus after the old "2"
  EXPECT_EQ(DumpInstructions(*parser.ParseExpression(TTokenSet())), "1 u-");
}

// A caller can tell from Token that the whole text was used, because the last operand does not
// remain current.
TEST_F(ParserTest, ParseExpressionLeavesTheEndAsCurrentToken) {
  TBufParser parser;
  parser.SetInput("1 + 2", 5);
  parser.ParseExpression(TTokenSet());
  EXPECT_EQ(parser.Token, TokenEnd);
  EXPECT_EQ(parser.Status, StatusOk);
}

}  // namespace
}  // namespace kx

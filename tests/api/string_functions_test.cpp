// The text functions and IIF, through formulas.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;

// The longest text these cases expect back: REPLICATE of 300 gives exactly this, and an INSERT
// that would reach 257 characters keeps its first 255. It stands above the suites because their
// value lists use it.
const std::string X255(255, 'x');

// One formula with the text and type it must give. A case that names two fields expects a String,
// since Type defaults to KX_STRING. The strings are owned here, so an expected text may be built
// from a temporary such as X255.substr(2).
struct TStringCase {
  std::string Formula;
  std::string Text;
  uint8_t Type = KX_STRING;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TStringCase. Failures then name the formula instead of dumping the object's bytes.
void PrintTo(const TStringCase& c, std::ostream* os) { *os << c.Formula; }
// Makes a case with an Integer result. The number is still given as text, because results are
// compared in their text form.
TStringCase Count(std::string Formula, std::string Text) {
  return {std::move(Formula), std::move(Text), KX_INTEGER};
}

class StringFunctions : public ::testing::TestWithParam<TStringCase> {};
// The status is asserted first, so a failed formula stops before its type and text are compared.
// The type needs its own check: an Integer 1 and a String '1' have the same text.
TEST_P(StringFunctions, GiveTheirText) {
  const TStringCase& c = GetParam();
  const TEvalResult r = Eval(c.Formula);
  ASSERT_EQ(r.Status, Ok);
  EXPECT_EQ(r.Type, c.Type);
  EXPECT_EQ(r.Text, c.Text);
}

// CLEAN drops codes 9, 127 and 200 but keeps the blank and '~' (126), the two ends of printable
// ASCII. The characters '{', '@' and '[' lie directly beside the letter ranges, so a range check
// that is off by one would change them.
INSTANTIATE_TEST_SUITE_P(CleanCaseLength, StringFunctions, ::testing::Values(
    TStringCase{"CLEAN('a' + CHAR(9) + 'b' + CHAR(127) + 'c' + CHAR(200) + 'd~ ')", "abcd~ "},
    TStringCase{"UPPER('abz' + CHAR(233) + '{1')", "ABZ\xE9{1"},  // only ASCII letters change
    TStringCase{"LOWER('ABZ' + CHAR(201) + '@[')", "abz\xC9@["},
    Count("LENGTH('abc')", "3"), Count("LENGTH('')", "0"),
    Count("LENGTH(REPLICATE('x', 300))", "255")));

INSTANTIATE_TEST_SUITE_P(Trim, StringFunctions, ::testing::Values(
    TStringCase{"TRIM('  ab  ')", "ab"},
    TStringCase{"TRIM('xxabxx', 'x')", "ab"},
    TStringCase{"TRIM('xyabyx', 'xy')", "yaby"},  // only the first character trims
    TStringCase{"TRIM(CHAR(9) + 'ab ')", "\tab"},  // no other white space
    TStringCase{"TRIM('    ')", ""},
    TStringCase{"TRIM(' a ', '')", "a"},  // an empty trim character is the blank
    TStringCase{"LTRIM(' ab ')", "ab "},
    TStringCase{"RTRIM(' ab ')", " ab"},
    TStringCase{"RTRIM('a--', '-')", "a"}));

// Counts wrap at 256: 258 acts as 2 and 256 as 0. Positions wrap at 65536: 65538 acts as 2.
// Negative values differ by function: FIRST(-1) gives the whole text, while MID with -1 or a
// length of -2 gives nothing. Inserting 2 characters into 255 makes 257, so the last two x's are
// lost. With no delimiters, WORDCOUNT takes 'a b' as one word.
INSTANTIATE_TEST_SUITE_P(Pieces, StringFunctions, ::testing::Values(
    TStringCase{"FIRST(2, 'abc')", "ab"}, TStringCase{"FIRST(9, 'abc')", "abc"},
    TStringCase{"FIRST(0, 'abc')", ""},
    TStringCase{"FIRST(258, 'abc')", "ab"},  // counts use their low 8 bits
    TStringCase{"FIRST(-1, 'abc')", "abc"},  // -1 is 255
    TStringCase{"FIRST(2.7, 'abc')", "ab"},  // a Float count is truncated first
    TStringCase{"LAST(2, 'abc')", "bc"}, TStringCase{"LAST(5, 'abc')", "abc"},
    TStringCase{"LAST(256, 'abc')", ""},
    TStringCase{"MID('abcdef', 2, 3)", "bcd"},
    TStringCase{"MID('abcdef', 3)", "abc"},  // two arguments: a count from the start
    TStringCase{"MID('abc', 9)", "abc"}, TStringCase{"MID('abc', -1)", ""},
    TStringCase{"MID('abcdef', 0, 2)", "ab"}, TStringCase{"MID('abc', 5, 2)", ""},
    TStringCase{"MID('abc', 3, 9)", "c"}, TStringCase{"MID('abc', 1, -2)", ""},
    TStringCase{"MID('abcdef', 65538, 1)", "b"},  // positions use their low 16 bits
    TStringCase{"MID('abcdef', 1, 65536)", ""},
    TStringCase{"INSERT('XY', 'abc', 2)", "aXYbc"},
    TStringCase{"INSERT('XY', 'abc', 10)", "abcXY"},
    TStringCase{"INSERT('XY', 'abc', 4)", "abcXY"},
    TStringCase{"INSERT('XY', 'abc', -3)", "XYabc"},
    TStringCase{"INSERT('XY', 'abc', 65537)", "XYabc"},
    TStringCase{"INSERT('ab', REPLICATE('x', 255), 1)", "ab" + X255.substr(2)},  // cut
    TStringCase{"EXTRACT(2, '  one two,three ', ' ,')", "two"},
    TStringCase{"EXTRACT(3, '  one two,three ', ' ,')", "three"},
    TStringCase{"EXTRACT(4, 'a b', ' ')", ""}, TStringCase{"EXTRACT(0, 'a b', ' ')", ""},
    TStringCase{"EXTRACT(257, 'a b', ' ')", "a"},
    Count("WORDCOUNT('  one two,three ', ' ,')", "3"), Count("WORDCOUNT('', ' ')", "0"),
    Count("WORDCOUNT(' ,, ', ' ,')", "0"), Count("WORDCOUNT('a b', '')", "1")));

// PADLEFT keeps the text at the left and fills after it; PADRIGHT fills before it. PADCENTER puts
// the odd fill character on the right: width 5 for 'ab' leaves 3, split 1 and 2. It also returns a
// longer text whole, where the other two cut it. Widths wrap at 256, so 260 acts as 4 and -1 as
// 255. REPLICATE differs for large counts: 300 gives 255 characters, not 44.
INSTANTIATE_TEST_SUITE_P(Padding, StringFunctions, ::testing::Values(
    TStringCase{"REPLICATE('xy', 3)", "xxx"},
    TStringCase{"REPLICATE('x', 300)", X255},
    TStringCase{"REPLICATE('x', 0)", ""},
    TStringCase{"REPLICATE('x', -254)", "xx"},  // a negative count uses its low 8 bits
    TStringCase{"REPLICATE('x', 65539)", "xxx"},
    TStringCase{"REPLICATE('', 5)", ""},
    TStringCase{"PADLEFT('ab', 5, '*')", "ab***"},
    TStringCase{"PADLEFT('abcdef', 3, '*')", "abc"},
    TStringCase{"PADLEFT('ab', 260, '*')", "ab**"},
    TStringCase{"PADLEFT('ab', 3, '')", "ab "},  // an empty pad character is the blank
    TStringCase{"PADRIGHT('ab', 5, '*-')", "***ab"},
    TStringCase{"PADRIGHT('abcdef', 3, '*')", "abc"},
    TStringCase{"PADCENTER('ab', 5, '*')", "*ab**"},
    TStringCase{"PADCENTER('ab', 6, '*')", "**ab**"},
    TStringCase{"PADCENTER('abcdef', 3, '*')", "abcdef"},
    TStringCase{"PADCENTER('', -1, '.')", std::string(255, '.')}));

// Doubling 255 characters would give 510, so the result is cut to 255. FIND counts from 1 over the
// whole text even when given a start: from 3 in 'abcb' it answers 4, not 2. A result of 0 means
// not found, which is also the answer for an empty search text. A start of 65539 wraps to 3.
INSTANTIATE_TEST_SUITE_P(ReplaceAndFind, StringFunctions, ::testing::Values(
    TStringCase{"REPLACE('aaa', 'a', 'aa')", "aaaaaa"},  // replacements are not rescanned
    TStringCase{"REPLACE('abc', '', 'x')", "abc"},
    TStringCase{"REPLACE('a.b.c', '.', '::')", "a::b::c"},
    TStringCase{"REPLACE('aaaa', 'aa', 'b')", "bb"},
    TStringCase{"REPLACE('abcabc', 'b', '')", "acac"},
    TStringCase{"REPLACE(REPLICATE('x', 255), 'x', 'yy')", std::string(255, 'y')},
    Count("FIND('b', 'abcb')", "2"), Count("FIND('b', 'abcb', 3)", "4"),
    Count("FIND('b', 'abcb', 0)", "2"), Count("FIND('b', 'abcb', 5)", "0"),
    Count("FIND('', 'abc')", "0"), Count("FIND('', 'abc', 2)", "0"),
    Count("FIND('bd', 'abcb')", "0"), Count("FIND('abcd', 'abc')", "0"),
    Count("FIND('b', 'abcb', 65539)", "4")));

// One blank arms the capital and the next character spends it, so a second blank leaves 'world' in
// lower case. In 'Tymczak' m gives 5, and c, z and k share one 2 despite the vowel between them.
// Smith and Smyth both code to S53, while the z of Smitz adds a further digit.
INSTANTIATE_TEST_SUITE_P(WordsAndSounds, StringFunctions, ::testing::Values(
    TStringCase{"PROPER('hello WORLD')", "Hello World"},
    TStringCase{"PROPER('mary-ann')", "Mary-ann"},
    TStringCase{"PROPER('1st place')", "1st Place"},  // any character uses the start up
    TStringCase{"PROPER('hello  world')", "Hello  world"},
    TStringCase{"PROPER(' ab')", " ab"},
    TStringCase{"SOUNDEX('Robert')", "R163"},
    TStringCase{"SOUNDEX('Tymczak')", "T52"},  // merged across vowels
    TStringCase{"SOUNDEX('Pfister')", "P1236"},  // the first digit is not merged
    TStringCase{"SOUNDEX('Smith')", "S53"}, TStringCase{"SOUNDEX('A')", "A"},
    TStringCase{"SOUNDEX('washington')", "W25235"},  // neither padded nor cut
    TStringCase{"SOUNDEX('1bb')", "1"}, TStringCase{"SOUNDEX('')", ""},
    TStringCase{"SOUNDALIKE('Smith', 'Smyth')", "TRUE", KX_BOOLEAN},
    TStringCase{"SOUNDALIKE('Smith', 'Smitz')", "FALSE", KX_BOOLEAN}));

// The sixteen-argument cases put the winner last, so a comparison that stops early fails. When one
// text begins another, the longer sorts higher. 'B' (66) is below 'a' (97), so case counts.
INSTANTIATE_TEST_SUITE_P(Extremes, StringFunctions, ::testing::Values(
    TStringCase{"MAXSTR('b', 'abc')", "b"}, TStringCase{"MINSTR('b', 'abc')", "abc"},
    TStringCase{"MAXSTR('a', CHAR(233), 'z')", "\xE9"},  // by character code
    TStringCase{"MAXSTR('ab', 'abc', 'a')", "abc"},
    TStringCase{"MAXSTR('', '')", ""},
    TStringCase{"MINSTR('a', 'B')", "B"},
    TStringCase{"MAXSTR('b','c','d','e','f','g','h','i','j','k','l','m','n','o','p','q')", "q"},
    TStringCase{"MINSTR('q','p','o','n','m','l','k','j','i','h','g','f','e','d','c','b')", "b"},
    TStringCase{"MINSTR(REPLICATE(CHAR(255), 5), REPLICATE(CHAR(255), 4))",
                std::string(4, '\xFF')},
    // The result is always an argument: it once started from four characters of code
    // 255 and returned them for arguments that all sort above them.
    TStringCase{"MINSTR(REPLICATE(CHAR(255), 5), REPLICATE(CHAR(255), 6))",
                std::string(5, '\xFF')}));

// The result takes the type of the branch chosen, so one formula shape gives an Integer or a
// String. The last two cases use that result as an operand and as a String argument.
INSTANTIATE_TEST_SUITE_P(Iif, StringFunctions, ::testing::Values(
    TStringCase{"IIF(TRUE, 1, 'x')", "1", KX_INTEGER},
    TStringCase{"IIF(FALSE, 1, 'x')", "x", KX_STRING},
    TStringCase{"IIF(1 > 2, 'yes', 'no')", "no", KX_STRING},
    TStringCase{"IIF(TRUE, DATE(12, 25, 1995), 0)", "12/25/95", KX_DATE},
    TStringCase{"IIF(TRUE, 1, 'x') + 1", "2", KX_INTEGER},
    TStringCase{"UPPER(IIF(FALSE, 1, 'x'))", "X", KX_STRING}));

// A formula that must fail, with the exact status expected.
struct TRefusal {
  const char* Formula;
  int16_t Status;
};
void PrintTo(const TRefusal& c, std::ostream* os) { *os << c.Formula; }
class StringRefusals : public ::testing::TestWithParam<TRefusal> {};
TEST_P(StringRefusals, FailToCompile) { EXPECT_EQ(Eval(GetParam().Formula).Status, GetParam().Status); }
// Each of the first four passes one argument fewer than its function's minimum. The last shows
// that a String is not converted to a count, although a Float is.
INSTANTIATE_TEST_SUITE_P(ArgumentCounts, StringRefusals, ::testing::Values(
    TRefusal{"MAXSTR('a')", ParameterExpected}, TRefusal{"TRIM()", ParameterExpected},
    TRefusal{"INSERT('x', 'abc')", ParameterExpected},
    TRefusal{"IIF(TRUE, 1)", ParameterExpected},
    TRefusal{"FIRST('2', 'abc')", TypeMismatch}));

// Each entry gives the result type, one letter per parameter and the fewest arguments accepted.
// Letters beyond that minimum are optional: MID has "SII" with 2, so its third argument may be
// left out.
TEST(StringFunctions, AreRegisteredWithTheirPrototypes) {
  // One letter for each of the sixteen parameters MAXSTR and MINSTR can take; two are required.
  const std::string Sixteen(16, 'S');
  ExpectPrototypes({
      {"CLEAN", {KX_STRING, "S", 1}},        {"EXTRACT", {KX_STRING, "ISS", 3}},
      {"FIRST", {KX_STRING, "IS", 2}},       {"IIF", {KX_ANY, "BAA", 3}},
      {"LAST", {KX_STRING, "IS", 2}},        {"LOWER", {KX_STRING, "S", 1}},
      {"LTRIM", {KX_STRING, "SS", 1}},       {"MID", {KX_STRING, "SII", 2}},
      {"PADCENTER", {KX_STRING, "SIS", 3}},  {"PADLEFT", {KX_STRING, "SIS", 3}},
      {"PADRIGHT", {KX_STRING, "SIS", 3}},   {"PROPER", {KX_STRING, "S", 1}},
      {"REPLACE", {KX_STRING, "SSS", 3}},    {"REPLICATE", {KX_STRING, "SI", 2}},
      {"RTRIM", {KX_STRING, "SS", 1}},       {"SOUNDALIKE", {KX_BOOLEAN, "SS", 2}},
      {"SOUNDEX", {KX_STRING, "S", 1}},      {"INSERT", {KX_STRING, "SSI", 3}},
      {"MAXSTR", {KX_STRING, Sixteen, 2}},   {"MINSTR", {KX_STRING, Sixteen, 2}},
      {"LENGTH", {KX_INTEGER, "S", 1}},      {"FIND", {KX_INTEGER, "SSI", 2}},
      {"TRIM", {KX_STRING, "SS", 1}},        {"UPPER", {KX_STRING, "S", 1}},
      {"WORDCOUNT", {KX_INTEGER, "SS", 2}}});
}

// A host's get callback may hand a borrowed String with a null pointer: it reads as the
// empty text.
int16_t FindS(const char*, uint8_t* VarType, int32_t* Data, int32_t) {
  *VarType = KX_STRING;
  *Data = 0;
  return Ok;
}
// Clear Flags mark the payload as borrowed, so ownership stays with the host.
int16_t GetNullString(const char*, TExprValue* Value, int32_t, int32_t) {
  Value->Flags = 0;
  Value->Type = KX_STRING;
  Value->Payload.String = nullptr;
  return Ok;
}

TEST(StringFunctionsOnHostValues, NullStringReadsAsEmpty) {
  const THandle handle;
  // The callbacks go in before the formula is set, because compiling it looks S up through FindS.
  // No set callback is needed, as the formula only reads.
  ASSERT_EQ(KXSETVARIABLECALLBACKS(handle.Id, &FindS, &GetNullString, nullptr, 0), Ok);
  ASSERT_EQ(KXSETEXPRESSION(handle.Id, "LENGTH(UPPER(S)) + FIND('a', S) + LENGTH(SOUNDEX(S))"),
            Ok);
  // Starting from -1 shows that the 0 was written by the call. Each of the three terms is 0 for an
  // empty text.
  int32_t n = -1;
  EXPECT_EQ(KXGETINTEGERRESULT(handle.Id, &n), Ok);
  EXPECT_EQ(n, 0);
}

}  // namespace

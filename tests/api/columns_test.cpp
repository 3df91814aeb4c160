// Evaluating over host columns: what the calls refuse, what each row gives, and a
// differential run of random formulas over random columns against one evaluation per row.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "api_support.h"

using namespace kxtest;

namespace {

// A handle with own variables I (Integer), F and G (Float), B (Boolean), S (String) and
// D (Date).
struct TColumnsHandle : THandle {
  // THandle's constructor has already run, so Id names a new expression here; THandle's destructor
  // frees it when the test ends.
  TColumnsHandle() {
    KXADDVARIABLE(Id, "I", KX_INTEGER);
    KXADDVARIABLE(Id, "F", KX_FLOAT);
    KXADDVARIABLE(Id, "G", KX_FLOAT);
    KXADDVARIABLE(Id, "B", KX_BOOLEAN);
    KXADDVARIABLE(Id, "S", KX_STRING);
    KXADDVARIABLE(Id, "D", KX_DATE);
  }
};

// Paired by row with Floats for I / F: 7 / 2.0 is 3.5, -3 / 0.5 is -6, 0 / 0.0 fails, and the last
// row holds the largest 32-bit integer.
const int32_t Ints[] = {7, -3, 0, 2147483647};
const double Floats[] = {2.0, 0.5, 0.0, -1.5};

// Call returns int32_t so that one table can hold both kinds of answer: a plain status from
// binding and clearing, and a failed-row count or negated status from evaluating.
struct TCallCase {
  const char* What;
  std::function<int32_t(int32_t Handle)> Call;
  int32_t Expected;
};
// GoogleTest finds this by argument-dependent lookup and names a failing case by its What text.
void PrintTo(const TCallCase& c, std::ostream* os) { *os << c.What; }

class ColumnCalls : public ::testing::TestWithParam<TCallCase> {};

// A valid formula is compiled first, so an evaluating call is refused for its arguments and not
// for want of a formula.
TEST_P(ColumnCalls, GiveTheirStatus) {
  TColumnsHandle h;
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "I + 1"), Ok);
  EXPECT_EQ(GetParam().Call(h.Id), GetParam().Expected);
}

// The first case binds "i" to the variable added as "I", so it also requires names to match
// without regard to case. The cases for an invalid handle rely on h + 999 naming no live
// expression.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ColumnCalls,
    ::testing::Values(
        TCallCase{"bind an own variable",
                  [](int32_t h) { return KXBINDCOLUMN(h, "i", KX_INTEGER, Ints, 0); }, Ok},
        TCallCase{"bind a name that is no own variable",
                  [](int32_t h) { return KXBINDCOLUMN(h, "X", KX_INTEGER, Ints, 0); },
                  MissingVariable},
        TCallCase{"bind a null name",
                  [](int32_t h) { return KXBINDCOLUMN(h, nullptr, KX_INTEGER, Ints, 0); },
                  UnknownIdentifier},
        TCallCase{"bind a column type without a column form",
                  [](int32_t h) { return KXBINDCOLUMN(h, "I", KX_CHAR, Ints, 0); },
                  InvalidType},
        TCallCase{"bind texts to an Integer variable",
                  [](int32_t h) { return KXBINDCOLUMN(h, "I", KX_STRING, Ints, 0); },
                  TypeMismatch},
        TCallCase{"unbind a variable that was never bound",
                  [](int32_t h) { return KXBINDCOLUMN(h, "I", KX_INTEGER, nullptr, 0); }, Ok},
        TCallCase{"bind on an invalid handle",
                  [](int32_t h) { return KXBINDCOLUMN(h + 999, "I", KX_INTEGER, Ints, 0); },
                  InvalidHandle},
        TCallCase{"clear on an invalid handle",
                  [](int32_t h) { return KXCLEARCOLUMNS(h + 999); }, InvalidHandle},
        TCallCase{"evaluate on an invalid handle",
                  [](int32_t h) {
                    // An evaluating call hands a refusal back negated, because zero and above
                    // count failed rows: InvalidHandle, 50, arrives as -50.
                    return KXEVALUATECOLUMNS(h + 999, 0, 1, KX_INTEGER, nullptr, 0, nullptr);
                  },
                  -InvalidHandle},
        TCallCase{"a negative first row",
                  [](int32_t h) {
                    return KXEVALUATECOLUMNS(h, -1, 1, KX_INTEGER, nullptr, 0, nullptr);
                  },
                  -OutOfRange},
        TCallCase{"a range beyond 32 bits",
                  [](int32_t h) {
                    // First row plus count is 2 + 2147483647 = 2147483649, beyond the largest
                    // 32-bit integer, so the range must be refused before a row is touched.
                    return KXEVALUATETEXTS(h, 2, 2147483647, nullptr, 10, 0, nullptr);
                  },
                  -OutOfRange},
        TCallCase{"String as a numeric result column",
                  [](int32_t h) {
                    return KXEVALUATECOLUMNS(h, 0, 1, KX_STRING, nullptr, 0, nullptr);
                  },
                  -InvalidType},
        TCallCase{"a result stride smaller than the element",
                  [](int32_t h) {
                    // A Float element takes 8 bytes, so a stride of 4 would make neighbouring
                    // results overlap. The refusal is expected even though the result pointer is
                    // null.
                    return KXEVALUATECOLUMNS(h, 0, 1, KX_FLOAT, nullptr, 4, nullptr);
                  },
                  -OutOfRange},
        TCallCase{"a text stride smaller than MaxLen + 1",
                  [](int32_t h) { return KXEVALUATETEXTS(h, 0, 1, nullptr, 10, 10, nullptr); },
                  -OutOfRange},
        TCallCase{"no rows", [](int32_t h) {
                    // With a count of zero no row can fail, so the answer is 0, although the first
                    // row is 5 and both output pointers are null.
                    return KXEVALUATERECORDS(h, 5, 0, nullptr, nullptr);
                  }, 0}));

TEST(Columns, EachRowGivesItsOwnStatusAndResult) {
  TColumnsHandle h;
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "I", KX_INTEGER, Ints, 0), Ok);
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "F", KX_FLOAT, Floats, 0), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "I / F"), Ok);
  // Filled with -1 so that the zero expected for the failed row can only come from the call.
  double results[4] = {-1, -1, -1, -1};
  int16_t statuses[4] = {};
  // The answer 1 counts the failed rows, here just row 2, and is not a status, though Ok has the
  // same value. Stride 0 means packed elements.
  EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 0, 4, KX_FLOAT, results, 0, statuses), 1);
  EXPECT_EQ(statuses[0], Ok);
  EXPECT_EQ(results[0], 3.5);
  EXPECT_EQ(statuses[1], Ok);
  EXPECT_EQ(results[1], -6.0);
  EXPECT_EQ(statuses[2], DivisionByZero);
  EXPECT_EQ(results[2], 0.0);  // a failed row's element is zero
  EXPECT_EQ(statuses[3], Ok);
  EXPECT_EQ(results[3], 2147483647.0 / -1.5);
  // As after evaluating row by row: the variables hold the last row.
  int32_t i = 0;
  EXPECT_EQ(KXGETINTEGERVARIABLE(h.Id, "I", &i), Ok);
  EXPECT_EQ(i, 2147483647);

  // Results and statuses count from the first row asked for.
  int32_t wrong[2] = {9, 9};
  // Rows 2 and 3 land in elements 0 and 1 of both arrays. Both fail, for different reasons, hence
  // the answer 2.
  EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 2, 2, KX_INTEGER, wrong, 0, statuses), 2);
  EXPECT_EQ(statuses[0], DivisionByZero);
  EXPECT_EQ(statuses[1], TypeMismatch);  // a Float result asked for as Integer
  // The 9 put there beforehand must be gone: a row that fails by its result type is zeroed like
  // one that fails in the formula.
  EXPECT_EQ(wrong[1], 0);
}

// An element that does not convert into its variable's type fails its own row only, with
// the status the typed setter gives, the last row too.
TEST(Columns, AnElementThatDoesNotConvertFailsItsRow) {
  struct TCase {
    const char* Formula;
    double Elements[3];
    int16_t Statuses[3];
  };
  // The Float elements go into the Integer variable I. 1E300 is far outside 32 bits, and the cases
  // put it in the first, middle and last row, because a failure in the last row must not be lost.
  const TCase cases[] = {
      {"I * 2", {2.0, 1E300, 7.0}, {Ok, ConversionError, Ok}},
      {"I * 2", {2.0, 7.0, 1E300}, {Ok, Ok, ConversionError}},
      {"IIF(I > 0, 'y', 'n')", {1E300, 2.0, -1E300}, {ConversionError, Ok, ConversionError}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Formula);
    TColumnsHandle h;
    ASSERT_EQ(KXBINDCOLUMN(h.Id, "I", KX_FLOAT, c.Elements, 0), Ok);
    ASSERT_EQ(KXSETEXPRESSION(h.Id, c.Formula), Ok);
    int16_t statuses[3] = {};
    // The record pointer is null because only the statuses matter here; the rows are still
    // evaluated and counted.
    const int32_t failed = KXEVALUATERECORDS(h.Id, 0, 3, nullptr, statuses);
    int32_t expected = 0;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(statuses[i], c.Statuses[i]) << "row " << i;
      // The comparison adds 1 for a failing row and 0 otherwise, so expected ends as the count the
      // call should return.
      expected += c.Statuses[i] != Ok;
    }
    EXPECT_EQ(failed, expected);
    double results[3] = {};
    if (KXGETRETURNTYPE(h.Id) == KX_FLOAT) {
      EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 0, 3, KX_FLOAT, results, 0, statuses), expected);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(statuses[i], c.Statuses[i]) << "row " << i;
    }
  }
}

TEST(Columns, StridesWalkRowsOfRecords) {
  // The char ahead of the integer makes the compiler insert padding, so the distance between rows
  // has to be sizeof(TRow), not the sum of the member sizes.
  struct TRow { char Tag; int32_t Quantity; double Price; };
  const TRow rows[3] = {{'a', 2, 1.25}, {'b', 3, 2.0}, {'c', -1, 4.0}};
  TColumnsHandle h;
  // The pointer addresses the member in the first row, and the stride leads from there to the same
  // member of the next row.
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "I", KX_INTEGER, &rows[0].Quantity, sizeof(TRow)), Ok);
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "F", KX_FLOAT, &rows[0].Price, sizeof(TRow)), Ok);
  // Backwards from the last row, into every other slot of the result.
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "G", KX_FLOAT, &rows[2].Price, -static_cast<int32_t>(sizeof(TRow))),
            Ok);
  // G runs through the prices in reverse, 4.0, 2.0, 1.25, so the rows give 2 * 1.25 + 4.0 = 6.5,
  // then 8.0, then -2.75.
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "I * F + G"), Ok);
  double results[6] = {};
  // A result stride of two doubles puts rows 0, 1 and 2 into elements 0, 2 and 4.
  EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 0, 3, KX_FLOAT, results, 2 * sizeof(double), nullptr), 0);
  EXPECT_EQ(results[0], 2 * 1.25 + 4.0);
  EXPECT_EQ(results[2], 3 * 2.0 + 2.0);
  EXPECT_EQ(results[4], -1 * 4.0 + 1.25);
}

TEST(Columns, TextsAndRecordsOfStringAndDateResults) {
  const std::string longText(300, 'x');
  // A String column is an array of pointers to terminated texts. longText is a named variable so
  // that its characters outlive the evaluations below.
  const char* texts[3] = {"ab", longText.c_str(), nullptr};
  const double dates[3] = {1.0, 3652059.0, 693596.5};
  TColumnsHandle h;
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "S", KX_STRING, texts, 0), Ok);
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "D", KX_DATE, dates, 0), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "UPPER(S) + '!'"), Ok);
  // Each row has room for 256 characters and a terminator, which makes 257 the smallest stride
  // accepted for a MaxLen of 256.
  char buffer[3][257];
  int16_t statuses[3] = {};
  EXPECT_EQ(KXEVALUATETEXTS(h.Id, 0, 3, &buffer[0][0], 256, 257, statuses), 1);
  EXPECT_STREQ(buffer[0], "AB!");
  EXPECT_EQ(std::string(buffer[1]), std::string(255, 'X'));  // cut at 255, then + stays cut
  EXPECT_EQ(statuses[2], MissingVariable);  // a null text is a missing value
  // The buffer started uninitialized, so the empty text shows that the call writes a terminator
  // for a failed row too.
  EXPECT_STREQ(buffer[2], "");

  ASSERT_EQ(KXSETEXPRESSION(h.Id, "D + 1"), Ok);
  TExprValue records[3];
  // S is still bound, so its null text fails the third row although this formula reads only D.
  EXPECT_EQ(KXEVALUATERECORDS(h.Id, 0, 3, records, statuses), 1);  // row 3's text is null
  EXPECT_EQ(Read(records[0].Type), KX_DATE);
  EXPECT_EQ(Read(records[0].Payload.Float), 2.0);
  EXPECT_EQ(Read(records[1].Payload.Float), 3652060.0);
  // The failed row still receives a NoValue record, which is why the loop below can pass all three
  // to KXFREEVALUE.
  EXPECT_EQ(Read(records[2].Type), KX_NOVALUE);
  for (TExprValue& record : records) KXFREEVALUE(&record);
  double days[3] = {};
  // Asking for two rows leaves out the one with the null text, so no failure is counted.
  EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 0, 2, KX_DATE, days, 0, nullptr), 0);
  EXPECT_EQ(days[1], 3652060.0);
}

// Results written over the column they are computed from give what each row gives from
// its own element, rows that fail among them.
TEST(Columns, ResultsOverTheirOwnColumn) {
  constexpr int count = 600;  // more than one block
  std::vector<double> column(count), expected(count);
  std::vector<int16_t> statuses(count), expectedStatuses(count);
  TColumnsHandle h;
  // F is read twice, so a result stored too early over its own element would change the second
  // operand or a later row.
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "1 / F + F"), Ok);
  for (int i = 0; i < count; ++i) {
    column[i] = i % 7 - 3;  // every seventh row divides by zero
    // The expected values are made one row at a time before F is bound, so they do not depend on
    // the column code under test.
    ASSERT_EQ(KXSETFLOATVARIABLE(h.Id, "F", column[i]), Ok);
    expectedStatuses[i] = KXGETFLOATRESULT(h.Id, &expected[i]);
    // A failed row leaves zero in a result column, so the expected element is set to match
    // whatever the getter did.
    if (expectedStatuses[i] != Ok) expected[i] = 0;
  }
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "F", KX_FLOAT, column.data(), 0), Ok);
  // Source and destination are the same array. The divisor is zero at i = 3, 10, ..., 598, which
  // is (600 + 3) / 7 = 86 failed rows.
  EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 0, count, KX_FLOAT, column.data(), 0, statuses.data()),
            (count + 3) / 7);
  EXPECT_EQ(statuses, expectedStatuses);
  EXPECT_EQ(column, expected);
}

// Host functions and assignments run once per row, in row order.
std::vector<int32_t> SeenRows;
// Notes the argument before judging it, so a failing row shows up in SeenRows as well. A failure
// is reported through Status; the Result written after it must then not count.
void RecordArgument(uint8_t, TExprValue* Args, TExprValue* Result, int16_t* Status, int32_t) {
  const int32_t n = Read(Args[0].Payload.Integer);
  SeenRows.push_back(n);
  if (n < 0) *Status = DomainError;
  Result->Payload.Integer = n * 10;
}

TEST(Columns, HostFunctionsAndAssignmentsRunRowByRow) {
  const int16_t id = KXREGISTERFUNCTION("COLTRACE", KX_INTEGER, "I", 1, &RecordArgument);
  ASSERT_GT(id, 0);
  const int32_t values[5] = {1, 2, -3, 4, 5};
  TColumnsHandle h;
  // No value is set, so the totals expected below rely on a new Integer variable starting at 0.
  KXADDVARIABLE(h.Id, "TOTAL", KX_INTEGER);
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "I", KX_INTEGER, values, 0), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "TOTAL := TOTAL + COLTRACE(I)"), Ok);
  // Cleared after compiling, so that the list holds just the calls made by the column evaluation.
  SeenRows.clear();
  int32_t results[5];
  int16_t statuses[5];
  EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 0, 5, KX_INTEGER, results, 0, statuses), 1);
  EXPECT_EQ(SeenRows, (std::vector<int32_t>{1, 2, -3, 4, 5}));
  EXPECT_EQ(statuses[2], DomainError);  // the failing row stops nothing
  // The row with -3 fails before its assignment, so TOTAL stays at 30 and the next row makes it
  // 70, then 120.
  EXPECT_EQ(results[4], 10 + 20 + 40 + 50);
  int32_t total = 0;
  EXPECT_EQ(KXGETINTEGERVARIABLE(h.Id, "TOTAL", &total), Ok);
  EXPECT_EQ(total, 120);
  // The registration was made without a handle, so freeing h would not undo it.
  KXUNREGISTERFUNCTION(id);
}

// A host variable is asked for once per row.
int GetCalls = 0;
// Claims the name H alone and declares it Float; another name is turned down with
// UnknownIdentifier.
int16_t FindHostVariable(const char* Name, uint8_t* Type, int32_t* Data, int32_t) {
  if (std::strcmp(Name, "H") != 0) return UnknownIdentifier;
  *Type = KX_FLOAT;
  *Data = 0;
  return Ok;
}
// Returns the running number of the call as the value, so row r sees r + 1 when it is asked
// exactly once per row.
int16_t GetHostVariable(const char*, TExprValue* Value, int32_t, int32_t) {
  ++GetCalls;
  Value->Payload.Float = GetCalls;
  return Ok;
}

TEST(Columns, HostVariablesAreAskedEveryRow) {
  TColumnsHandle h;
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "F", KX_FLOAT, Floats, 0), Ok);
  KXSETVARIABLECALLBACKS(h.Id, &FindHostVariable, &GetHostVariable, nullptr, 0);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "F + H"), Ok);
  // Reset after compiling, so that calls made up to then do not count.
  GetCalls = 0;
  double results[4];
  EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 0, 4, KX_FLOAT, results, 0, nullptr), 0);
  EXPECT_EQ(GetCalls, 4);
  // The fourth call supplied 4, giving -1.5 + 4 = 2.5. A value fetched once for the whole run
  // would give -0.5 here.
  EXPECT_EQ(results[3], -1.5 + 4);
}

TEST(Columns, FreedVariablesAndClearedColumns) {
  TColumnsHandle h;
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "F", KX_FLOAT, Floats, 0), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "F * 2"), Ok);
  // The variable goes away while a column is bound to it and a compiled formula uses it. The
  // evaluation below is then not refused as a whole: each of its two rows fails with
  // MissingVariable.
  ASSERT_EQ(KXFREEVARIABLE(h.Id, "F"), Ok);
  int16_t statuses[2];
  EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 0, 2, KX_FLOAT, nullptr, 0, statuses), 2);
  EXPECT_EQ(statuses[0], MissingVariable);
  EXPECT_EQ(KXCLEARCOLUMNS(h.Id), Ok);
  KXADDVARIABLE(h.Id, "F", KX_FLOAT);
  // Compiled again after F was added again, so the formula refers to the new variable and not to
  // the freed one.
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "F * 2"), Ok);
  double results[2] = {9, 9};
  // Unbound, the variable's one value serves every row.
  KXSETFLOATVARIABLE(h.Id, "F", 4.0);
  EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 0, 2, KX_FLOAT, results, 0, nullptr), 0);
  EXPECT_EQ(results[1], 8.0);
}

// A host function that evaluates the columns of the handle calling it is refused.
int32_t ReentryHandle = -1;
int32_t ReentryResult = 0;
// Keeps the inner call's answer in a global, since a callback returns nothing, and leaves Status
// alone so that the outer row can succeed.
void Reenter(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  ReentryResult = KXEVALUATECOLUMNS(ReentryHandle, 0, 1, KX_FLOAT, nullptr, 0, nullptr);
  Result->Payload.Float = 1;
}

TEST(Columns, ReentryIsRefused) {
  const int16_t id = KXREGISTERFUNCTION("COLREENTER", KX_FLOAT, "", 0, &Reenter);
  TColumnsHandle h;
  // Must be set before the evaluation, because the callback receives no handle of its own.
  ReentryHandle = h.Id;
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "F", KX_FLOAT, Floats, 0), Ok);
  ASSERT_EQ(KXSETEXPRESSION(h.Id, "F + COLREENTER()"), Ok);
  // Only the inner call is refused; both outer rows still finish, so no failure is counted.
  EXPECT_EQ(KXEVALUATECOLUMNS(h.Id, 0, 2, KX_FLOAT, nullptr, 0, nullptr), 0);
  EXPECT_EQ(ReentryResult, -InvalidCallback);
  KXUNREGISTERFUNCTION(id);
}

// ---- Differential: the columns against one store-and-evaluate per row. ----

constexpr int Rows = 700;  // a few blocks and a partial one

// One vector per bound column, with an element for each row. SText owns the characters that S
// points to, so SText must not change once S is filled.
struct TTable {
  std::vector<int32_t> I, G;
  std::vector<double> F, D;
  std::vector<uint8_t> B;
  std::vector<std::string> SText;
  std::vector<const char*> S;
};

TTable RandomTable(std::mt19937& Random) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 46341 squared is 2147488281, just above the 32-bit limit of 2147483647, so products of these
  // edges overflow narrowly. The smallest integer is written as a subtraction because 2147483648
  // does not fit in an int.
  const int32_t intEdges[] = {0, 1, -1, 2147483647, -2147483647 - 1, 46341, -46341};
  // Besides NaN, the infinities and both zeros, these hold values whose sums or products overflow,
  // such as 1e308 times 3.0, and subnormal ones down to 4.9e-324.
  const double floatEdges[] = {0.0, -0.0, 1.0, -1.0, nan, inf, -inf, 1e308, -1e308,
                               4.9e-324, 1e-310, 0.5, 3.0};
  const double dateEdges[] = {1.0, 0.0, 3652059.0, 3652059.999999, 693596.5, -1.0, 0.75};
  TTable t;
  // A draw of 0 out of 0 to 3 picks an edge value, so about a quarter of the elements are edges.
  std::uniform_int_distribution<int> pick(0, 3);
  for (int r = 0; r < Rows; ++r) {
    // The remainder is cast before 1000 is taken off, because the generator's unsigned type could
    // not go below zero. The range is -1000 to 1000.
    t.I.push_back(pick(Random) == 0 ? intEdges[Random() % 7]
                                    : static_cast<int32_t>(Random() % 2001) - 1000);
    t.G.push_back(pick(Random) == 0 ? intEdges[Random() % 7]
                                    : static_cast<int32_t>(Random() % 21) - 10);
    // Dividing by 64 gives fractions a double holds exactly, between -156.25 and 156.25.
    t.F.push_back(pick(Random) == 0 ? floatEdges[Random() % 13]
                                    : (static_cast<double>(Random() % 20001) - 10000) / 64);
    t.D.push_back(pick(Random) == 0 ? dateEdges[Random() % 7]
                                    : 693596.0 + static_cast<double>(Random() % 40000) / 4);
    t.B.push_back(static_cast<uint8_t>(Random() % 3));  // 2 is true as well
    // About a quarter of the texts have the full 255 characters, so joining anything to them meets
    // the length limit; the others have 0 to 5.
    const int length = pick(Random) == 0 ? 255 : static_cast<int>(Random() % 6);
    t.SText.push_back(std::string(static_cast<std::size_t>(length), static_cast<char>('a' + r % 26)));
  }
  // The pointers are taken in a second loop because growing SText moves its strings, and short
  // ones may keep their characters inside the object. About one row in 64 gets a null.
  for (const std::string& s : t.SText) t.S.push_back(Random() % 64 == 0 ? nullptr : s.c_str());
  // The pointers in S survive the return: a moved vector hands over its storage, so the strings
  // stay where they are.
  return t;
}

// A random formula: numeric most of the time (the block path's ground), now and then a
// text, date or Boolean part around it.
std::string RandomNumeric(std::mt19937& Random, int Depth) {
  // K and J are own variables bound to no column: one value for every row.
  const char* leaves[] = {"I", "F", "G", "2", "0", "1.5", "2147483647", "0.0", "K", "J"};
  const char* operators[] = {" + ", " - ", " * ", " / "};
  // Depth 0 forces a leaf, which bounds the recursion; above that, one draw in four stops early so
  // that the shapes vary.
  if (Depth == 0 || Random() % 4 == 0) return leaves[Random() % 10];
  if (Random() % 8 == 0) return "-(" + RandomNumeric(Random, Depth - 1) + ")";
  if (Random() % 6 == 0) {
    // Built-ins a block may call row by row: one, two and several arguments.
    const char* calls[] = {"SQRT(", "ABS(", "SIN(", "LN(", "EXP(", "COS(", "MAX(", "MIN(",
                           "ROUND(", "SUM("};
    // Indexes 0 to 5 are called with one argument. From 6 on a second is added, and MAX, MIN and
    // SUM sometimes get a third; ROUND, index 8, stops at two.
    const int which = static_cast<int>(Random() % 10);
    std::string call = std::string(calls[which]) + RandomNumeric(Random, Depth - 1);
    if (which >= 6) call += ", " + RandomNumeric(Random, Depth - 1);
    if (which >= 6 && which != 8 && Random() % 2 == 0) call += ", I";
    return call + ")";
  }
  // The parentheses fix the grouping drawn here, so operator precedence cannot regroup a nested
  // part.
  return "(" + RandomNumeric(Random, Depth - 1) + operators[Random() % 4] +
         RandomNumeric(Random, Depth - 1) + ")";
}

std::string RandomFormula(std::mt19937& Random) {
  const char* comparisons[] = {" = ", " <> ", " > ", " >= ", " < ", " <= "};
  const std::string a = RandomNumeric(Random, 3);
  // Seven of the ten draws wrap the numeric part in something else; the remaining three return it
  // unchanged. Some combinations may not compile, and the test skips those.
  switch (Random() % 10) {
    case 0: return a + comparisons[Random() % 6] + RandomNumeric(Random, 2);
    case 1: return "IIF(B, " + a + ", " + RandomNumeric(Random, 2) + ")";
    case 2: return "S + STR(" + a + ")";
    case 3: return "D + " + a;
    case 4: return "LENGTH(S + S) + " + a;
    case 5: return "SQRT(" + a + ")";
    case 6: return "I DIV " + RandomNumeric(Random, 1);
    default: return a;
  }
}

// One row the plain way: typed setters, then one evaluation.
int16_t EvaluateRow(int32_t Handle, const TTable& T, int Row, TExprValue& Result) {
  // Result is reused from row to row, so the previous payload is released before the record is
  // cleared.
  KXFREEVALUE(&Result);
  std::memset(&Result, 0, sizeof Result);
  Result.Flags = KX_OWNS_PAYLOAD;  // the NoValue record a failed evaluation hands out
  Result.Type = KX_NOVALUE;
  // The setters run in the order in which the columns are bound, and the first failure decides the
  // status. A row with both a null text and a refused date therefore reports MissingVariable.
  int16_t status = KXSETINTEGERVARIABLE(Handle, "I", T.I[Row]);
  if (status == Ok) status = KXSETFLOATVARIABLE(Handle, "F", T.F[Row]);
  // G is a Float variable fed from integers, so the integer setter is used here to match the
  // integer column bound to it.
  if (status == Ok) status = KXSETINTEGERVARIABLE(Handle, "G", T.G[Row]);
  if (status == Ok) status = KXSETBOOLEANVARIABLE(Handle, "B", T.B[Row]);
  // A missing text is a missing value to the columns, as no setter has it.
  if (status == Ok)
    status = T.S[Row] == nullptr ? MissingVariable : KXSETSTRINGVARIABLE(Handle, "S", T.S[Row]);
  if (status == Ok) status = KXSETDATEVARIABLE(Handle, "D", T.D[Row]);
  if (status != Ok) return status;
  return KXEVALUATEPRIM(Handle, &Result);
}

// A String payload is a pointer that differs between equal values, so its text is compared. Other
// records are compared by all ten bytes, flags included, which also lets identical NaNs match.
std::string Bytes(const TExprValue& Value) {
  if (Value.Type == KX_STRING) return "S:" + PasText(Read(Value.Payload.String));
  return std::string(reinterpret_cast<const char*>(&Value), sizeof Value);
}

TEST(ColumnsDifferential, RandomFormulasMatchRowByRow) {
  // A fixed seed makes the generator deliver the same sequence on each run.
  std::mt19937 random(20261225);
  const TTable t = RandomTable(random);
  TColumnsHandle h;
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "I", KX_INTEGER, t.I.data(), 0), Ok);
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "F", KX_FLOAT, t.F.data(), 0), Ok);
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "G", KX_INTEGER, t.G.data(), 0), Ok);  // into a Float variable
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "B", KX_BOOLEAN, t.B.data(), 0), Ok);
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "S", KX_STRING, t.S.data(), 0), Ok);
  ASSERT_EQ(KXBINDCOLUMN(h.Id, "D", KX_DATE, t.D.data(), 0), Ok);
  std::vector<TExprValue> records(Rows);
  std::vector<int16_t> statuses(Rows), columnStatuses(Rows), textStatuses(Rows);
  KXADDVARIABLE(h.Id, "K", KX_FLOAT);
  KXADDVARIABLE(h.Id, "J", KX_INTEGER);
  const int32_t integers[] = {0, -1, 2147483647, -2147483647 - 1, 7};
  const double constants[] = {0.0, -2.5, 1e308, std::numeric_limits<double>::quiet_NaN(), 3.0};
  // Results go out with a stride of 16 bytes, two doubles per row, hence twice the rows; dense
  // takes the packed form.
  std::vector<double> numbers(Rows * 2), dense(Rows);
  std::vector<char> texts(static_cast<std::size_t>(Rows) * 256);
  TExprValue expected;
  // The first EvaluateRow frees this record before filling it, so its flags must be zero by then.
  std::memset(&expected, 0, sizeof expected);
  int compiled = 0;
  for (int n = 0; n < 300; ++n) {
    const std::string formula = RandomFormula(random);
    SCOPED_TRACE(formula);
    // A formula the compiler refuses says nothing about columns and is passed over; the count
    // checked at the end keeps such skips from emptying the test.
    if (KXSETEXPRESSION(h.Id, formula.c_str()) != Ok) continue;
    ++compiled;
    ASSERT_EQ(KXSETFLOATVARIABLE(h.Id, "K", constants[random() % 5]), Ok);
    ASSERT_EQ(KXSETINTEGERVARIABLE(h.Id, "J", integers[random() % 5]), Ok);
    const int16_t type = KXGETRETURNTYPE(h.Id);
    // The starting row varies from 0 to 49, so block boundaries fall on different rows and 651 to
    // 700 rows are evaluated.
    const int32_t first = static_cast<int32_t>(random() % 50);
    const int32_t count = Rows - first;
    // The generated formulas contain no assignments, so the same rows can be evaluated again as
    // records, numbers and texts, and then one by one, with equal results.
    int32_t failed = KXEVALUATERECORDS(h.Id, first, count, records.data(), statuses.data());
    ASSERT_GE(failed, 0);
    const bool numeric = type == KX_INTEGER || type == KX_FLOAT || type == KX_BOOLEAN ||
                         type == KX_DATE;
    if (numeric) {
      ASSERT_GE(KXEVALUATECOLUMNS(h.Id, first, count, static_cast<uint8_t>(type),
                                  numbers.data(), 16, columnStatuses.data()),
                0);
    }
    // Float results may be written where they go, packed.
    if (type == KX_FLOAT) {
      ASSERT_GE(KXEVALUATECOLUMNS(h.Id, first, count, KX_FLOAT, dense.data(), 0, nullptr), 0);
    }
    ASSERT_GE(KXEVALUATETEXTS(h.Id, first, count, texts.data(), 255, 256, textStatuses.data()),
              0);
    int32_t failedRows = 0;
    for (int i = 0; i < count; ++i) {
      // Inputs are indexed by the absolute row, outputs by the distance from first: with first 20,
      // output 0 belongs to row 20.
      const int row = first + i;
      const int16_t status = EvaluateRow(h.Id, t, row, expected);
      if (status != Ok) ++failedRows;
      ASSERT_EQ(statuses[i], status) << "row " << row;
      ASSERT_EQ(Bytes(records[i]), Bytes(expected)) << "row " << row;
      char text[256] = {};
      // A value may have no text (a date out of the calendar): KXEVALUATE fails then.
      ASSERT_EQ(textStatuses[i], status == Ok ? KXEVALUATE(h.Id, text, 255) : status)
          << "row " << row;
      // text starts out zeroed, so a row that failed is expected to have left an empty string in
      // its slot.
      ASSERT_STREQ(&texts[static_cast<std::size_t>(i) * 256], text) << "row " << row;
      // The type of a single result is checked against the formula's return type, since the column
      // can only take a value of the type it was asked for.
      if (numeric && status == Ok && expected.Type == type) {
        ASSERT_EQ(columnStatuses[i], Ok) << "row " << row;
        // Comparing bytes tells -0.0 from 0.0 and accepts an identical NaN, neither of which ==
        // would do. Element i * 2 follows from the 16-byte stride.
        ASSERT_EQ(std::memcmp(&numbers[static_cast<std::size_t>(i) * 2], &expected.Payload,
                              type == KX_INTEGER ? 4 : type == KX_BOOLEAN ? 1 : 8),
                  0)
            << "row " << row;
        if (type == KX_FLOAT) {
          ASSERT_EQ(std::memcmp(&dense[static_cast<std::size_t>(i)], &expected.Payload, 8), 0)
              << "row " << row;
        }
      } else if (numeric) {
        // A row that evaluated well but gave another type must be reported as TypeMismatch; a row
        // that failed keeps its own status.
        ASSERT_EQ(columnStatuses[i], status == Ok ? TypeMismatch : status) << "row " << row;
      }
      // Released once compared, because the next formula writes new records into the same slots.
      KXFREEVALUE(&records[i]);
    }
    EXPECT_EQ(failed, failedRows);
  }
  // EvaluateRow releases a result only on its next call, so the last one is left to be freed here.
  KXFREEVALUE(&expected);
  // More than 200 of the 300 formulas must compile, or the comparison would pass while covering
  // too little.
  EXPECT_GT(compiled, 200);
}

}  // namespace

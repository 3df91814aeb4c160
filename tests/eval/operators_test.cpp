// Every operator for every pair of operand types: static types, values and failures.
#include "eval/operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "support/unit_support.h"
#include "value/status.h"

namespace kx {
namespace {

// Checks the operator rules from two sides: the result type promised before evaluation, and the
// value or failure status that applying an operator gives. The static tests compare letters with
// hand-written tables, and one of them also runs the real operators on sample values so that both
// sides must agree. The value tests describe operands as TVal, build them with Make, run the
// operator under StatusOf and compare results as text from Describe. A code's position in this
// array is its column in the result strings of StaticRows, so the two must be reordered together.
constexpr uint8_t Codes[] = {OpAdd, OpSubtract, OpMultiply, OpDivide, OpPower, OpEqual,
                             OpNotEqual, OpGreater, OpGreaterEqual, OpLess, OpLessEqual,
                             OpLike, OpAnd, OpOr, OpXor, OpDiv, OpMod};
// The elements are single bytes, so the size in bytes is also the number of codes, 17, and the
// length each result string must have.
constexpr int CodeCount = sizeof Codes;

// NoValue is answered before the lookup, so it never serves as an index into TypeLetters.
char Letter(TValueType Type) {
  return Type == TValueType::NoValue ? '.' : TypeLetters[static_cast<uint8_t>(Type)];
}

TValueType TypeOfLetter(char Letter) { return TypeFromLetter(Letter); }

// Result type letter of each operator, in the order of Codes:
// + - * / ^ = <> > >= < <= LIKE AND OR XOR DIV MOD; '.' is a mismatch.
struct TStaticRow { char Left, Right; const char* Results; };
// Rows are directional, so a pair and its reverse each need their own entry. Integer / Boolean is
// a mismatch in column 3 because its sample divides by false, while Boolean / Integer gives F;
// likewise Integer + Date is D but Float + Date is F.
constexpr TStaticRow StaticRows[] = {
    {'I', 'I', "IIFFFBBBBBB.IIIII"},
    {'I', 'B', "IIF.FBBBBBB.III.."},  // the false sample divides by zero
    {'I', 'F', "FFFFFBBBBBB.....I"},
    {'I', 'D', "DD...BBBBBB......"},
    {'B', 'I', "IIFFFBBBBBB.IIIII"},
    {'B', 'B', "B....BBBBBB.BBB.."},
    {'B', 'F', "FFFFFBBBBBB.....I"},
    {'C', 'C', "SS...BBBBBBB....."},
    {'C', 'S', "SS...BBBBBBB....."},
    {'S', 'C', "SS...BBBBBBB....."},
    {'S', 'S', "SS...BBBBBBB....."},
    {'F', 'I', "FFFFFBBBBBB.....I"},
    {'F', 'B', "FFF.FBBBBBB......"},
    {'F', 'F', "FFFFFBBBBBB.....I"},
    {'F', 'D', "FFF.FBBBBBB......"},  // the Date sample is 0.0
    {'D', 'I', "DD...BBBBBB......"},
    {'D', 'F', "DD...BBBBBB......"},
    {'D', 'D', "DD...BBBBBB......"},
};

// A Pointer on the left compares payloads with anything; every other pair not listed
// above is a mismatch for every operator.
std::string ExpectedStatic(char Left, char Right) {
  // Only columns 5 and 6, counted from 0, hold a result: = and <>. The check ignores Right, so it
  // also covers a NoValue on the right.
  if (Left == 'P') return ".....BB..........";
  for (const TStaticRow& row : StaticRows)
    if (row.Left == Left && row.Right == Right) return row.Results;
  // One dot per code keeps the length equal to the string the test builds; a shorter one would
  // fail even for a true mismatch.
  return std::string(CodeCount, '.');
}

// Twelve types on each side give 144 pairs. All 17 letters of a pair are compared as one string,
// so a failure shows the whole row and not just the first wrong operator.
TEST(StaticOperatorType, EveryPairOfTypes) {
  // ANY is left out here because its results follow other rules, which AnyOperands covers.
  const std::string letters = std::string("IBCFSPZOKDL") + '\x0E';  // 14 stands for NoValue
  for (const char l : letters) {
    for (const char r : letters) {
      // The placeholder is mapped by hand, since it is not a type letter that TypeOfLetter could
      // be asked about.
      const TValueType left = l == '\x0E' ? TValueType::NoValue : TypeOfLetter(l);
      const TValueType right = r == '\x0E' ? TValueType::NoValue : TypeOfLetter(r);
      std::string got;
      // Appending in the order of Codes is what lines this string up with the columns of
      // StaticRows.
      for (const uint8_t code : Codes) got += Letter(StaticOperatorType(left, right, code));
      // N is printable in a failure message and matches no row, so ExpectedStatic gives a mismatch
      // for it unless the left side is a Pointer.
      const char lName = l == '\x0E' ? 'N' : l, rName = r == '\x0E' ? 'N' : r;
      EXPECT_EQ(got, ExpectedStatic(lName, rName)) << lName << " op " << rName;
    }
  }
  // Two Integers accept every operator in Codes except LIKE, so a missing type here comes from the
  // code and not from the operands.
  EXPECT_EQ(StaticOperatorType(TValueType::Integer, TValueType::Integer, 16), TValueType::NoValue);
  EXPECT_EQ(StaticOperatorType(TValueType::Integer, TValueType::Integer, OpNot),
            TValueType::NoValue);
}

// The static type is read from the operator rules; it must be what applying the
// operator to sample values gives (Integer 1, Float 1.0, String " ", every other type its
// zero record), with a failure of the library's own kind a mismatch. A sample divisor of
// zero (false, day 0) under DIV or MOD is an integer division fault, which the static
// rule counts as a mismatch too.
TEST(StaticOperatorType, IsWhatSampleValuesGive) {
  // The samples of 1 and 1.0 keep number pairs from dividing by zero. Types left at their zero
  // record still do so as divisors, which is why Integer / Boolean and Float / Date count as
  // mismatches.
  const auto sample = [](TValueType Type, TExprValue& Value) {
    switch (Type) {
      case TValueType::Integer: MakeInteger(Value, 1); break;
      case TValueType::Float: MakeFloat(Value, 1.0); break;
      case TValueType::String: MakeString(Value, std::string_view(" ")); break;
      default: InitValue(Value, Type); break;
    }
  };
  // The loop runs over the numeric type values, with 14 being NoValue, so it does not depend on
  // the letter list of the test above.
  for (int l = 0; l <= 14; ++l) {
    for (int r = 0; r <= 14; ++r) {
      const TValueType left = static_cast<TValueType>(l), right = static_cast<TValueType>(r);
      if (left == TValueType::ANY || right == TValueType::ANY) continue;  // no sample
      for (const uint8_t code : Codes) {
        // Fresh operands for each code keep one operator from influencing the next, and their
        // destructors run even when ApplyBinary throws.
        TOwnedValue a, b;
        sample(left, a.Get());
        sample(right, b.Get());
        // This value survives when ApplyBinary throws, so a failure compares as '.', the same
        // letter the static rule gives for a mismatch.
        TValueType bySamples = TValueType::NoValue;
        try {
          bySamples = TypeOf(ApplyBinary(code, a.Get(), b.Get()).Get());
        } catch (const EKXException&) {
        } catch (const EDivByZero&) {
          // An integer division fault is accepted from DIV and MOD alone. A zero divisor under /
          // has to arrive as an EKXException, or this check fails.
          EXPECT_TRUE(code == OpDiv || code == OpMod);
        }
        EXPECT_EQ(Letter(StaticOperatorType(left, right, code)), Letter(bySamples))
            << l << " op " << int(code) << " " << r;
      }
    }
  }
}

// When one side is ANY, the known side decides as much as it can. Comparisons give B; String - ANY
// is already S and Char + ANY is S, but Float ^ ANY stays A. An operator the left type cannot take
// is still a mismatch, as in String * ANY. Pointer > ANY gives B, although the Pointer row above
// allows only = and <>.
TEST(StaticOperatorType, AnyOperands) {
  struct TCase { char Left, Right; uint8_t Code; char Result; };
  for (const TCase& c : {
           TCase{'A', 'A', OpAdd, 'A'},  TCase{'A', 'A', OpLike, 'B'}, TCase{'A', 'A', OpLess, 'B'},
           TCase{'A', 'I', OpAdd, 'A'},  TCase{'A', 'I', OpAnd, 'A'},  TCase{'A', 'S', OpLike, 'B'},
           TCase{'I', 'A', OpEqual, 'B'}, TCase{'I', 'A', OpDiv, 'I'}, TCase{'F', 'A', OpPower, 'A'},
           TCase{'F', 'A', OpMod, 'I'},  TCase{'I', 'A', OpLike, '.'}, TCase{'C', 'A', OpLike, '.'},
           TCase{'S', 'A', OpLike, 'B'}, TCase{'S', 'A', OpSubtract, 'S'}, TCase{'C', 'A', OpAdd, 'S'},
           TCase{'S', 'A', OpMultiply, '.'}, TCase{'B', 'A', OpOr, 'B'}, TCase{'B', 'A', OpAdd, 'B'},
           TCase{'B', 'A', OpSubtract, '.'}, TCase{'L', 'A', OpXor, 'B'}, TCase{'D', 'A', OpSubtract, 'D'},
           TCase{'D', 'A', OpMultiply, '.'}, TCase{'P', 'A', OpAdd, '.'}, TCase{'P', 'A', OpGreater, 'B'},
       }) {
    EXPECT_EQ(Letter(StaticOperatorType(TypeOfLetter(c.Left), TypeOfLetter(c.Right), c.Code)),
              c.Result)
        << c.Left << " " << int(c.Code) << " " << c.Right;
  }
}

// The answers match the = column of the static rules, so A is the left operand and order matters:
// Pointer with String is compatible because the Pointer comes first.
TEST(TypesCompatible, FollowsOperatorEquals) {
  struct TCase { char A, B; bool Compatible; };
  for (const TCase& c : {TCase{'I', 'F', true}, TCase{'F', 'I', true}, TCase{'I', 'B', true},
                         TCase{'S', 'C', true}, TCase{'D', 'I', true}, TCase{'A', 'S', true},
                         TCase{'I', 'S', false}, TCase{'B', 'D', false}, TCase{'S', 'F', false},
                         TCase{'Z', 'Z', false}, TCase{'L', 'L', false}, TCase{'P', 'S', true}}) {
    EXPECT_EQ(TypesCompatible(TypeOfLetter(c.A), TypeOfLetter(c.B)), c.Compatible)
        << c.A << " = " << c.B;
  }
}

// An operand or expected result: type letter and payload.
struct TVal {
  // The letter also decides which other field Make reads: Text for 'S', Number for the types with
  // a numeric payload, and neither for the rest.
  char Type;
  // A double holds every 32-bit integer exactly, so Min32 and Max32 come back unchanged when Make
  // casts them.
  double Number = 0;
  // Borrowed, not copied: the characters must live as long as the case does. It must not be null
  // for 'S', because Make builds a string view from it.
  const char* Text = nullptr;
};
TVal I(int32_t N) { return {'I', static_cast<double>(N)}; }
// Takes an int and not a bool so that cases can hold bytes other than 0 and 1, such as 255 and 7.
TVal B(int N) { return {'B', static_cast<double>(N)}; }
TVal F(double X) { return {'F', X}; }
TVal D(double X) { return {'D', X}; }
TVal S(const char* Text) { return {'S', 0, Text}; }
// The cast to an unsigned byte comes first, so a character code above 127 stays positive where
// char is signed.
TVal C(char Ch) { return {'C', static_cast<double>(static_cast<uint8_t>(Ch))}; }
TVal P(uintptr_t Address) { return {'P', static_cast<double>(Address)}; }
TVal Other(char Letter) { return {Letter}; }
// Fills the Result of cases that expect a failure. The tests read Result only after StatusOk, so
// it never reaches Make.
const TVal Fails{'-'};

TOwnedValue Make(const TVal& v) {
  TOwnedValue value;
  switch (v.Type) {
    case 'I': MakeInteger(value.Get(), static_cast<int32_t>(v.Number)); break;
    // The byte is passed on as given, not reduced to 0 or 1; the case 5 + B(255) relies on that.
    case 'B': MakeBoolean(value.Get(), static_cast<uint8_t>(v.Number)); break;
    case 'F': MakeFloat(value.Get(), v.Number); break;
    case 'D': MakeDate(value.Get(), v.Number); break;
    case 'S': MakeString(value.Get(), std::string_view(v.Text)); break;
    case 'C': MakeChar(value.Get(), static_cast<uint8_t>(v.Number)); break;
    case 'P':
      InitValue(value.Get(), TValueType::Pointer);
      // Set after InitValue, which sets up the whole record and would wipe an address stored
      // earlier.
      value.Get().Payload.Pointer = reinterpret_cast<void*>(static_cast<uintptr_t>(v.Number));
      break;
    default: InitValue(value.Get(), TypeFromLetter(v.Type)); break;
  }
  return value;
}

// Puts the type letter before the payload, so comparing two texts checks both at once: Integer 6,
// Float 6 and Date 6 all read differently.
std::string Describe(const TExprValue& v) {
  switch (TypeOf(v)) {
    case TValueType::Integer: return "I " + std::to_string(v.Payload.Integer);
    case TValueType::Boolean: return "B " + std::to_string(v.Payload.Boolean);
    // Seventeen significant digits tell any two different doubles apart, so equal text means an
    // equal value. The longest number takes 24 characters, which with the prefix and the
    // terminator fits in 40.
    case TValueType::Float: { char b[40]; std::snprintf(b, sizeof b, "F %.17g", v.Payload.Float); return b; }
    case TValueType::Date: { char b[40]; std::snprintf(b, sizeof b, "D %.17g", v.Payload.Float); return b; }
    case TValueType::String: return "S '" + std::string(TPasView(v.Payload.String).View()) + "'";
    case TValueType::Char: return "C " + std::to_string(v.Payload.Char);
    // Pointer and the remaining types show their type number without a payload, so comparing them
    // covers the type alone.
    default: return "type " + std::to_string(v.Type);
  }
}

// The fields read like the expression: left, operator, right, then the expected status. Result
// counts only when that status is StatusOk.
struct TOpCase { TVal Left; uint8_t Code; TVal Right; int16_t Status; TVal Result; };
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TOpCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const TOpCase& c, std::ostream* os) {
  *os << Describe(Make(c.Left).Get()) << " [" << int(c.Code) << "] " << Describe(Make(c.Right).Get());
}

class Binary : public ::testing::TestWithParam<TOpCase> {};
TEST_P(Binary, GivesValueOrStatus) {
  const TOpCase& c = GetParam();
  TOwnedValue left = Make(c.Left), right = Make(c.Right);
  // The operands are recorded as text before the call, since afterwards there would be nothing
  // left to compare them with.
  const std::string leftBefore = Describe(left.Get()), rightBefore = Describe(right.Get());
  TOwnedValue result;
  // The assignment sits inside the lambda, so when ApplyBinary throws, result keeps its initial
  // state and StatusOf supplies the status.
  const int16_t status = StatusOf([&] { result = ApplyBinary(c.Code, left.Get(), right.Get()); });
  // Stops the case on a wrong status, because the value comparison below would then say nothing
  // useful.
  ASSERT_EQ(status, c.Status);
  EXPECT_EQ(Describe(left.Get()), leftBefore);  // operands are never changed
  EXPECT_EQ(Describe(right.Get()), rightBefore);
  if (status == StatusOk) {
    EXPECT_EQ(Describe(result.Get()), Describe(Make(c.Result).Get()));
  }
}

constexpr int32_t Min32 = INT32_MIN, Max32 = INT32_MAX;

// + and - stay Integer and wrap, while *, / and ^ give Float, so 100000 * 100000 is 1e10 rather
// than a wrapped product. DIV truncates toward zero and MOD takes the sign of the left operand: -7
// is -3 * 2 - 1, and 7 MOD -2 is 1. Boolean 255 read as a signed byte is -1, so 5 + B(255) is 4.
INSTANTIATE_TEST_SUITE_P(Integer, Binary, ::testing::Values(
    TOpCase{I(7), OpDivide, I(2), StatusOk, F(3.5)},
    TOpCase{I(7), OpDiv, I(2), StatusOk, I(3)},
    TOpCase{I(-7), OpDiv, I(2), StatusOk, I(-3)},
    TOpCase{I(-7), OpMod, I(2), StatusOk, I(-1)},
    TOpCase{I(7), OpMod, I(-2), StatusOk, I(1)},
    TOpCase{I(Max32), OpAdd, I(1), StatusOk, I(Min32)},  // integers wrap
    TOpCase{I(Min32), OpSubtract, I(1), StatusOk, I(Max32)},
    TOpCase{I(Min32), OpDiv, I(-1), StatusOk, I(Min32)},  // the one quotient beyond 32 bits
    TOpCase{I(Min32), OpMod, I(-1), StatusOk, I(0)},
    TOpCase{I(3), OpMultiply, I(4), StatusOk, F(12)},
    TOpCase{I(100000), OpMultiply, I(100000), StatusOk, F(1e10)},  // not wrapped first
    TOpCase{I(2), OpPower, I(10), StatusOk, F(1024)},
    TOpCase{I(2), OpPower, I(-1), StatusOk, F(0.5)},  // not truncated to 0
    TOpCase{I(2), OpPower, I(40), StatusOk, F(1099511627776.0)},
    TOpCase{I(0), OpPower, I(-1), StatusDivisionByZero, Fails},
    TOpCase{I(5), OpAdd, B(1), StatusOk, I(6)},
    TOpCase{I(5), OpAdd, B(255), StatusOk, I(4)},  // the byte is sign-extended
    TOpCase{I(6), OpAnd, I(3), StatusOk, I(2)},
    TOpCase{I(6), OpOr, I(3), StatusOk, I(7)},
    TOpCase{I(6), OpXor, I(3), StatusOk, I(5)},
    TOpCase{I(-1), OpLess, I(1), StatusOk, B(1)},
    TOpCase{I(2), OpGreaterEqual, I(2), StatusOk, B(1)},
    TOpCase{I(2), OpNotEqual, I(2), StatusOk, B(0)},
    TOpCase{I(1), OpDivide, I(0), StatusDivisionByZero, Fails},
    TOpCase{I(1), OpDivide, B(0), StatusDivisionByZero, Fails},
    TOpCase{I(1), OpDiv, I(0), StatusDivisionByZero, Fails},
    TOpCase{I(1), OpMod, I(0), StatusDivisionByZero, Fails},
    TOpCase{I(1), OpLike, I(1), StatusTypeMismatch, Fails},
    TOpCase{I(1), OpAdd, S("1"), StatusTypeMismatch, Fails},
    TOpCase{I(1), OpAdd, C('1'), StatusTypeMismatch, Fails},
    TOpCase{I(1), OpAdd, F(1.5), StatusOk, F(2.5)},
    TOpCase{I(7), OpMod, F(2.5), StatusOk, I(1)},
    TOpCase{I(7), OpDiv, F(2.0), StatusTypeMismatch, Fails},
    TOpCase{I(1), OpAdd, D(10), StatusOk, D(11)},
    TOpCase{I(20), OpGreater, D(10), StatusOk, B(1)},
    TOpCase{I(1), OpMultiply, D(10), StatusTypeMismatch, Fails},
    TOpCase{I(1), 16, I(1), StatusTypeMismatch, Fails},
    TOpCase{I(1), OpNot, I(1), StatusTypeMismatch, Fails}));

// Two Booleans combine by logic, and operators without a logical meaning, such as - and DIV, are
// mismatches. Next to a number, true counts as 1: true + 5 is Integer 6 and true * 5 is Float 5.
INSTANTIATE_TEST_SUITE_P(Boolean, Binary, ::testing::Values(
    TOpCase{B(1), OpAdd, B(0), StatusOk, B(1)},  // + of two Booleans is OR
    TOpCase{B(0), OpAdd, B(0), StatusOk, B(0)},
    TOpCase{B(1), OpOr, B(0), StatusOk, B(1)},
    TOpCase{B(1), OpAnd, B(0), StatusOk, B(0)},
    TOpCase{B(1), OpXor, B(1), StatusOk, B(0)},
    TOpCase{B(1), OpGreater, B(0), StatusOk, B(1)},
    TOpCase{B(1), OpEqual, B(1), StatusOk, B(1)},
    TOpCase{B(1), OpSubtract, B(1), StatusTypeMismatch, Fails},
    TOpCase{B(1), OpDiv, B(1), StatusTypeMismatch, Fails},
    TOpCase{B(1), OpAdd, I(5), StatusOk, I(6)},
    TOpCase{B(1), OpMultiply, I(5), StatusOk, F(5)},
    TOpCase{B(1), OpMultiply, F(2.5), StatusOk, F(2.5)},
    TOpCase{B(1), OpAdd, D(2), StatusTypeMismatch, Fails},
    TOpCase{B(1), OpAdd, S("x"), StatusTypeMismatch, Fails}));

// MOD truncates both operands to 32-bit integers first: -7.9 MOD 2.9 becomes -7 MOD 2, which is
// -1, and a divisor of 0.5 becomes 0 and fails as a division by zero. 3e9 is above 2147483647, so
// that conversion itself fails. Results too large for a double are errors, while 1e-300 * 1e-300
// quietly becomes 0.
INSTANTIATE_TEST_SUITE_P(Float, Binary, ::testing::Values(
    TOpCase{F(1.5), OpAdd, F(2.25), StatusOk, F(3.75)},
    TOpCase{F(1.5), OpSubtract, I(2), StatusOk, F(-0.5)},
    TOpCase{F(1.5), OpMultiply, B(1), StatusOk, F(1.5)},
    TOpCase{F(1), OpDivide, F(0.0), StatusDivisionByZero, Fails},
    TOpCase{F(1), OpDivide, F(-0.0), StatusDivisionByZero, Fails},
    TOpCase{F(1), OpDivide, I(4), StatusOk, F(0.25)},
    TOpCase{F(7.9), OpMod, I(2), StatusOk, I(1)},
    TOpCase{F(-7.9), OpMod, F(2.9), StatusOk, I(-1)},
    TOpCase{F(7.9), OpMod, F(0.5), StatusDivisionByZero, Fails},
    TOpCase{F(3e9), OpMod, I(2), StatusUndefinedFloat, Fails},  // beyond 32 bits
    TOpCase{F(4), OpPower, F(-0.5), StatusOk, F(0.5)},
    TOpCase{F(1.0), OpAdd, D(5), StatusOk, F(6)},  // Float op Date stays Float
    TOpCase{F(1.5), OpLessEqual, F(1.5), StatusOk, B(1)},
    TOpCase{F(1.5), OpGreater, D(1), StatusOk, B(1)},
    TOpCase{F(1e308), OpMultiply, I(10), StatusFloatOverflow, Fails},
    TOpCase{F(1e308), OpAdd, F(1e308), StatusFloatOverflow, Fails},
    TOpCase{F(1e300), OpDivide, F(1e-300), StatusFloatOverflow, Fails},
    TOpCase{F(1e-300), OpMultiply, F(1e-300), StatusOk, F(0)},  // underflow never faults
    TOpCase{F(1.5), OpDiv, I(1), StatusTypeMismatch, Fails},
    TOpCase{F(1.5), OpAnd, I(1), StatusTypeMismatch, Fails},
    TOpCase{F(1.5), OpLike, F(1), StatusTypeMismatch, Fails},
    TOpCase{F(1.5), OpAdd, S("1"), StatusTypeMismatch, Fails}));

// A Date on the left keeps the result a Date, even for Date - Date, and fractions are parts of a
// day, so adding 0.5 moves it by twelve hours. Booleans are refused here although Float accepts
// them.
INSTANTIATE_TEST_SUITE_P(Date, Binary, ::testing::Values(
    TOpCase{D(10), OpAdd, I(1), StatusOk, D(11)},
    TOpCase{D(10), OpAdd, F(0.5), StatusOk, D(10.5)},
    TOpCase{D(10), OpSubtract, D(3), StatusOk, D(7)},  // days between, still a Date
    TOpCase{D(10), OpGreater, D(3), StatusOk, B(1)},
    TOpCase{D(10), OpEqual, I(10), StatusOk, B(1)},
    TOpCase{D(10), OpMultiply, I(2), StatusTypeMismatch, Fails},
    TOpCase{D(10), OpAdd, B(1), StatusTypeMismatch, Fails},
    TOpCase{D(10), OpAdd, S("1"), StatusTypeMismatch, Fails}));

// Lives at namespace scope because the cases below keep only its c_str() pointer, which a
// temporary string would leave dangling.
const std::string Long255(255, 'x');

// - removes a single occurrence: "banana" - "an" is "bana", where removing both would leave "ba".
// Comparison uses unsigned character codes, so \xE9, which is 233, sorts after 'z' at 122. Two
// Chars joined by + make a String, and a Char compares equal to a String of the same single
// character.
INSTANTIATE_TEST_SUITE_P(Text, Binary, ::testing::Values(
    TOpCase{S("ab"), OpAdd, S("cd"), StatusOk, S("abcd")},
    TOpCase{S(Long255.c_str()), OpAdd, S("y"), StatusOk, S(Long255.c_str())},  // cut at 255
    TOpCase{S("banana"), OpSubtract, S("an"), StatusOk, S("bana")},
    TOpCase{S("banana"), OpSubtract, S("x"), StatusOk, S("banana")},
    TOpCase{S("banana"), OpSubtract, S(""), StatusOk, S("banana")},
    TOpCase{S("abc"), OpLess, S("abd"), StatusOk, B(1)},
    TOpCase{S("ab"), OpLess, S("abc"), StatusOk, B(1)},
    TOpCase{S("B"), OpLess, S("a"), StatusOk, B(1)},  // by character code
    TOpCase{S("\xE9"), OpGreater, S("z"), StatusOk, B(1)},  // codes are unsigned
    TOpCase{S(""), OpLessEqual, S(""), StatusOk, B(1)},
    TOpCase{S("abc"), OpNotEqual, S("ABC"), StatusOk, B(1)},
    TOpCase{C('a'), OpAdd, C('b'), StatusOk, S("ab")},
    TOpCase{S("x"), OpAdd, C('y'), StatusOk, S("xy")},
    TOpCase{C('a'), OpEqual, S("a"), StatusOk, B(1)},
    TOpCase{S("readme.txt"), OpLike, S("*.txt"), StatusOk, B(1)},
    TOpCase{C('a'), OpLike, S("?"), StatusOk, B(1)},
    TOpCase{S("1"), OpAdd, I(1), StatusTypeMismatch, Fails},
    TOpCase{S("a"), OpMultiply, S("b"), StatusTypeMismatch, Fails},
    TOpCase{C('a'), OpAdd, I(1), StatusTypeMismatch, Fails}));

// A Pointer can be compared for equality but not added. A value still typed ANY when the operator
// runs is a mismatch, even though the static rules give comparisons with ANY a Boolean type.
INSTANTIATE_TEST_SUITE_P(OtherTypes, Binary, ::testing::Values(
    TOpCase{P(16), OpEqual, P(16), StatusOk, B(1)},
    TOpCase{P(16), OpNotEqual, P(32), StatusOk, B(1)},
    TOpCase{P(0), OpEqual, I(0), StatusOk, B(1)},  // only the payloads are compared
    TOpCase{P(16), OpAdd, P(16), StatusTypeMismatch, Fails},
    TOpCase{Other('Z'), OpEqual, Other('Z'), StatusTypeMismatch, Fails},
    TOpCase{Other('L'), OpAdd, Other('L'), StatusTypeMismatch, Fails},
    TOpCase{Other('A'), OpEqual, I(1), StatusTypeMismatch, Fails}));

TEST(ApplyBinary, NullStringPayloadReadsAsEmpty) {
  // A plain record is enough, because its null payload owns no memory that would have to be freed.
  TExprValue empty;
  InitValue(empty, TValueType::String);  // as a variable without a get hook
  TOwnedValue abc = Make(S("abc"));
  EXPECT_EQ(Describe(ApplyBinary(OpAdd, empty, abc.Get()).Get()), "S 'abc'");
  EXPECT_EQ(Describe(ApplyBinary(OpLess, empty, abc.Get()).Get()), "B 1");
}

struct TUnaryCase { TVal Operand; uint8_t Code; int16_t Status; TVal Result; };
class Unary : public ::testing::TestWithParam<TUnaryCase> {};
// The result replaces the operand, so there is no unchanged operand to check as in Binary, and
// after a failure the value is not looked at.
TEST_P(Unary, AppliesInPlace) {
  const TUnaryCase& c = GetParam();
  TOwnedValue v = Make(c.Operand);
  const int16_t status = StatusOf([&] { ApplyUnary(c.Code, v.Get()); });
  ASSERT_EQ(status, c.Status);
  if (status == StatusOk) {
    EXPECT_EQ(Describe(v.Get()), Describe(Make(c.Result).Get()));
  }
}
INSTANTIATE_TEST_SUITE_P(Operators, Unary, ::testing::Values(
    TUnaryCase{I(0), OpNot, StatusOk, I(-1)},
    TUnaryCase{I(5), OpNot, StatusOk, I(-6)},
    TUnaryCase{B(1), OpNot, StatusOk, B(0)},
    TUnaryCase{B(0), OpNot, StatusOk, B(1)},
    TUnaryCase{B(7), OpNot, StatusOk, B(0)},
    TUnaryCase{F(2.7), OpNot, StatusOk, F(-3)},
    TUnaryCase{F(-0.5), OpNot, StatusOk, F(-1)},
    TUnaryCase{F(3e9), OpNot, StatusUndefinedFloat, Fails},
    TUnaryCase{S("a"), OpNot, StatusOk, S("a")},
    TUnaryCase{I(5), OpNegate, StatusOk, I(-5)},
    TUnaryCase{I(Min32), OpNegate, StatusOk, I(Min32)},  // wraps onto itself
    TUnaryCase{F(1.5), OpNegate, StatusOk, F(-1.5)},
    TUnaryCase{D(3), OpNegate, StatusOk, D(3)},
    TUnaryCase{I(5), OpPlus, StatusOk, I(5)},
    TUnaryCase{F(-2), OpPlus, StatusOk, F(-2)}));

// Stricter than ApplyUnary: NOT on a String and negation of a Date run without error in the cases
// above, yet have no static type. A binary code such as OpAdd gives none either.
TEST(StaticUnaryType, NumbersAndNot) {
  struct TCase { char Operand; uint8_t Code; char Result; };
  for (const TCase& c : {TCase{'I', OpNot, 'I'}, TCase{'B', OpNot, 'B'}, TCase{'F', OpNot, 'F'},
                         TCase{'S', OpNot, '.'}, TCase{'A', OpNot, '.'}, TCase{'I', OpNegate, 'I'},
                         TCase{'F', OpPlus, 'F'}, TCase{'B', OpNegate, '.'},
                         TCase{'D', OpNegate, '.'}, TCase{'A', OpPlus, '.'}, TCase{'I', OpAdd, '.'}}) {
    EXPECT_EQ(Letter(StaticUnaryType(TypeOfLetter(c.Operand), c.Code)), c.Result)
        << c.Operand << " " << int(c.Code);
  }
}

// * runs only to the next dot, so "*" misses "a.b" and "*.tar.*" needs one star for each part.
// Pattern characters between a * and the dot are skipped, which lets "a*z.c" match "ab.c". ? may
// match a dot, or nothing at the end of the text, and letter case counts.
TEST(LikeMatch, FileNameWildcards) {
  struct TCase { const char* Text; const char* Pattern; bool Match; };
  for (const TCase& c : {
           TCase{"readme.txt", "*.txt", true},  TCase{"readme.txt", "*.doc", false},
           TCase{"readme", "*", true},          TCase{"a.b", "*", false},
           TCase{"abc", "a*", true},            TCase{"ab.c", "a*z.c", true},  // after * up to .
           TCase{"abc", "abc.", true},          TCase{"ab", "ab?", true},
           TCase{"abc", "ab?", true},           TCase{"abcd", "ab?", false},
           TCase{"Abc", "abc", false},          TCase{"", "", true},
           TCase{"", "*", true},                TCase{"x", "", false},
           TCase{"a.b", "a?b", true},          TCase{"a.b", "a.b", true},
           TCase{"axb", "a.b", false},          TCase{"name.tar.gz", "*.tar.*", true},
       }) {
    EXPECT_EQ(LikeMatch(c.Text, c.Pattern), c.Match) << "'" << c.Text << "' LIKE '" << c.Pattern << "'";
  }
}

}  // namespace
}  // namespace kx

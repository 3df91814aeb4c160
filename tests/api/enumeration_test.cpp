// Function enumeration on a freshly loaded library. Its own executable: the order it
// checks is the registration order before any lookup has reordered a bucket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api_support.h"
#include "kxeval.h"

namespace {

using namespace kxtest;
constexpr int BucketCount = 17;

// The symbol table's hash of a name: case-blind, two 16-bit accumulators.
uint16_t NameHash(const std::string& Name) {
  uint16_t h = 0, r = 0;
  for (std::size_t i = 0; i < Name.size(); ++i) {
    unsigned char u = static_cast<unsigned char>(Name[i]);
    if (u >= 'a' && u <= 'z') u = static_cast<unsigned char>(u - 32);
    const unsigned k = static_cast<unsigned>(Name.size() - i);
    r = static_cast<uint16_t>((r & 0xFF00u) | u);
    h = static_cast<uint16_t>(h ^ (u << 8));
    r = static_cast<uint16_t>(r << (k % 4));
    h = static_cast<uint16_t>(h + r);
  }
  return h;
}

// Every built-in, group by group, in the order start-up registers them.
const char* const RegistrationOrder[] = {
    // dates
    "DATEVALUE", "DAY", "MONTH", "YEAR", "MONTHNAME", "DAYNAME", "WEEKDAY", "DATETOSTR", "DATE",
    "DATEDIFF", "TIMEVALUE", "TIME", "HOUR", "MINUTE", "SECOND", "TIMETOSTR", "TODAY", "TIMENOW",
    "NOW",
    // strings
    "CLEAN", "EXTRACT", "FIRST", "IIF", "LAST", "LOWER", "LTRIM", "MID", "PADCENTER", "PADLEFT",
    "PADRIGHT", "PROPER", "REPLACE", "REPLICATE", "RTRIM", "SOUNDALIKE", "SOUNDEX", "INSERT",
    "MAXSTR", "MINSTR", "LENGTH", "FIND", "TRIM", "UPPER", "WORDCOUNT",
    // mathematics, aggregates and RAND
    "RADIANS", "ABS", "CEILING", "DEGREES", "EXP", "FLOOR", "FRAC", "INT", "LN", "SQRT", "SQR",
    "COS", "COSH", "ACOS", "ACOSH", "TAN", "TANH", "ATAN", "ATANH", "COT", "COTH", "ACOT",
    "ACOTH", "CSC", "CSCH", "ACSC", "ACSCH", "SEC", "SECH", "ASEC", "ASECH", "SIN", "SINH",
    "ASIN", "ASINH", "PRODUCT", "SUM", "MAX", "AVG", "MIN", "ATAN2", "SGN", "LOG", "ROUND",
    "FACT", "RAND",
    // conversions and selection
    "STR", "ASC", "CODE", "CHAR", "VAL", "ISODD", "ISEVEN", "CHOOSE",
    // finance
    "CTERM", "DB", "DDB", "FV", "FVAL", "PMT", "PAYMT", "PPAYMT", "IPAYMT", "IRATE", "NPER",
    "PV", "PVAL", "RATE", "SLN", "SYD", "TERM", "NPV", "IRR"};

struct TVisit {
  std::string Name;
  uint8_t ResultType;
  std::string Signature;
  uint8_t MinArgs;
  int32_t UserData;
};
std::vector<TVisit> Visits;

void Record(const char* Name, uint8_t ResultType, const char* Signature, uint8_t MinArgs,
            int32_t UserData) {
  Visits.push_back({Name, ResultType, Signature, MinArgs, UserData});
}

TEST(Enumeration, VisitsEveryFunctionInBucketOrder) {
  std::vector<std::string> expected;
  for (int bucket = 0; bucket < BucketCount; ++bucket)
    for (const char* name : RegistrationOrder)
      if (NameHash(name) % BucketCount == bucket) expected.push_back(name);

  // Without an expression of its own the call makes a carrier of its own.
  ASSERT_EQ(KXENUMFUNCTIONS(&Record, 1234), Ok);
  ASSERT_EQ(static_cast<int>(Visits.size()), KXGETFUNCTIONCOUNT());
  std::vector<std::string> names;
  for (const TVisit& v : Visits) names.push_back(v.Name);
  EXPECT_EQ(names, expected);
  for (const TVisit& v : Visits) {
    EXPECT_EQ(v.UserData, 1234);
    char signature[18];
    uint8_t minArgs = 0;
    ASSERT_EQ(KXGETFUNCTIONPROTO(v.Name.c_str(), 0, signature, &minArgs), Ok) << v.Name;
    EXPECT_EQ(v.Signature, signature) << v.Name;
    EXPECT_EQ(v.MinArgs, minArgs) << v.Name;
  }
  const struct { const char* Name; uint8_t Type; } results[] = {
      {"DATE", KX_DATE}, {"IIF", KX_ANY}, {"LENGTH", KX_INTEGER}, {"ABS", KX_FLOAT},
      {"SOUNDALIKE", KX_BOOLEAN}, {"STR", KX_STRING}};
  for (const auto& r : results) {
    for (const TVisit& v : Visits) {
      if (v.Name != r.Name) continue;
      EXPECT_EQ(v.ResultType, r.Type) << r.Name;
    }
  }

  // Lookups reorder buckets; the walk follows whatever order they left.
  Visits.clear();
  const int32_t handle = KXINITEXPRESSION(0);  // now the task's own expression carries it
  ASSERT_EQ(KXENUMFUNCTIONS(&Record, 5), Ok);
  EXPECT_EQ(static_cast<int>(Visits.size()), KXGETFUNCTIONCOUNT());
  EXPECT_EQ(KXENUMFUNCTIONS(nullptr, 5), Ok);
  KXFREEEXPRESSION(handle);
}

// A callback may reach back into the library: look names up, add and remove functions,
// even free the expression that carries the walk.
int32_t CarrierHandle = -1;
int Calls = 0;
int16_t LatecomerId = 0;
void Latecomer(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t) {}
void Reentrant(const char* Name, uint8_t, const char*, uint8_t, int32_t) {
  ++Calls;
  if (CarrierHandle >= 0) {
    KXFREEEXPRESSION(CarrierHandle);
    CarrierHandle = -1;
  }
  char signature[18];
  uint8_t minArgs = 0;
  EXPECT_EQ(KXGETFUNCTIONPROTO(Name, 0, signature, &minArgs), Ok) << Name;
  if (Calls == 1) LatecomerId = KXREGISTERFUNCTION("LATECOMER", KX_FLOAT, "f", 1, &Latecomer);
  if (Calls == 2) KXUNREGISTERFUNCTION(LatecomerId);
}

TEST(Enumeration, ToleratesCallbacksThatReenter) {
  CarrierHandle = KXINITEXPRESSION(0);
  const int16_t count = KXGETFUNCTIONCOUNT();
  EXPECT_EQ(KXENUMFUNCTIONS(&Reentrant, 0), Ok);
  EXPECT_GE(LatecomerId, 9000);
  EXPECT_TRUE(Calls == count || Calls == count + 1) << Calls;
  EXPECT_EQ(KXGETFUNCTIONCOUNT(), count);
  EXPECT_EQ(CarrierHandle, -1);
}

TEST(Enumeration, IsRefusedWith255SlotsAndNoExpressionOfTheTask) {
  std::vector<int32_t> handles;
  for (int i = 0; i < 255; ++i) handles.push_back(KXINITEXPRESSION(0));
  ASSERT_EQ(handles.back(), 254);
  for (int32_t h : handles) KXFREEEXPRESSION(h);  // slots stay, expressions go
  EXPECT_EQ(KXENUMFUNCTIONS(&Record, 0), InvalidHandle);
  const int32_t mine = KXINITEXPRESSION(0);
  EXPECT_EQ(KXENUMFUNCTIONS(nullptr, 0), Ok);
  KXFREEEXPRESSION(mine);
}

}  // namespace

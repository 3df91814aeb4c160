// The symbol table: name rule, kinds, removal and enumeration order.
#include "symbols/symbol_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbols/routines.h"
#include "value/status.h"

namespace kx {
namespace {

void Nothing(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t) {}

TFuncdef* NewFunction(uint16_t Id) {
  auto* f = new TFuncdef(&Nothing, TValueType::Float, "f", 1);
  f->Id = Id;
  return f;
}

// Collects the names an enumeration visits, in order.
struct TNameLog {
  std::vector<std::string> Names;
  int StopAfter = -1;
  static void Record(void* Context, const TSymbolRecord& Record, bool& Continue) {
    auto* log = static_cast<TNameLog*>(Context);
    log->Names.emplace_back(TPasView(Record.Name).View());
    if (static_cast<int>(log->Names.size()) == log->StopAfter) Continue = false;
  }
  std::string Joined() const {
    std::string all;
    for (const std::string& n : Names) all += (all.empty() ? "" : " ") + n;
    return all;
  }
};

std::string Walk(TSymTab& Table, uint8_t Mask, TNameLog& Log) {
  for (uint8_t kind = 0; kind < KindCount; ++kind) Table.Callbacks[kind] = {&TNameLog::Record, &Log};
  Table.Enumerate(Mask);
  return Log.Joined();
}

std::string Walk(TSymTab& Table, uint8_t Mask = MaskAllKinds) {
  TNameLog log;
  return Walk(Table, Mask, log);
}

class SymbolTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKeywords(Table);
    ASSERT_EQ(Table.AddFunction("Sin", 7100, NewFunction(7100)), StatusOk);
    TExprValue pi;
    MakeFloat(pi, 3.14);
    ASSERT_EQ(Table.DefineConstant("PI", pi), StatusOk);
  }
  TSymTab Table;
};

TEST_F(SymbolTableTest, KeywordOrderFollowsTheBuckets) {
  TSymTab keywords;
  RegisterKeywords(keywords);
  // XOR 0, FALSE 2, MOD 4, NOT 6, OR and LIKE 7 (registration order), TRUE 8, AND 11, DIV 13.
  EXPECT_EQ(Walk(keywords), "XOR FALSE MOD NOT OR LIKE TRUE AND DIV");
  uint8_t token = 0;
  TValueType type = TValueType::NoValue;
  TFuncdef* funcdef = nullptr;
  keywords.ClassifySymbol("like", token, type, funcdef);
  EXPECT_EQ(token, TokenLike);
  EXPECT_EQ(Walk(keywords), "XOR FALSE MOD NOT LIKE OR TRUE AND DIV");  // first hit moves up
  EXPECT_EQ(Walk(keywords, KindBit(KindConstant)), "FALSE TRUE");
}

TEST_F(SymbolTableTest, ClassifiesEachKind) {
  struct TCase { const char* Name; uint8_t Token; TValueType Type; bool Function; };
  for (const TCase& c : {TCase{"MOD", TokenMod, TValueType::NoValue, false},
                         TCase{"not", TokenNot, TValueType::NoValue, false},
                         TCase{"PI", TokenConstant, TValueType::Float, false},
                         TCase{"true", TokenConstant, TValueType::Boolean, false},
                         TCase{"SIN", TokenFunction, TValueType::NoValue, true},
                         TCase{"COS", 0, TValueType::NoValue, false}}) {
    SCOPED_TRACE(c.Name);
    uint8_t token = 99;
    TValueType type = TValueType::NoValue;
    TFuncdef* funcdef = nullptr;
    Table.ClassifySymbol(c.Name, token, type, funcdef);
    EXPECT_EQ(token, c.Token);
    EXPECT_EQ(type, c.Type);
    EXPECT_EQ(funcdef != nullptr, c.Function);
  }
  EXPECT_EQ(Table.FindFunction("PI"), nullptr);
  EXPECT_EQ(Table.FindFunction("sin")->Id, 7100);
  TExprValue value;
  EXPECT_FALSE(Table.FindConstant("SIN", value));
}

TEST_F(SymbolTableTest, NamesAreUniqueAcrossKindsAndCase) {
  TExprValue rate;
  MakeFloat(rate, 0.05);
  ASSERT_EQ(Table.DefineConstant("Rate", rate), StatusOk);
  for (const char* name : {"RATE", "rate", "Rate"}) {
    TExprValue found;
    ASSERT_TRUE(Table.FindConstant(name, found)) << name;
    const double stored = found.Payload.Float;  // the packed payload is unaligned
    EXPECT_EQ(stored, 0.05);
  }
  for (const char* name : {"RATE", "sin", "AND", "true"}) {
    SCOPED_TRACE(name);
    TExprValue again;
    MakeString(again, std::string_view("kept by the caller"));
    EXPECT_EQ(Table.DefineConstant(name, again), StatusDuplicateIdentifier);
    FreeValue(again);  // refused: still the caller's
    TFuncdef* f = NewFunction(9000);
    EXPECT_EQ(Table.AddFunction(name, 9000, f), StatusDuplicateIdentifier);
    delete f;
    EXPECT_EQ(Table.AddKeyword(name, TokenAnd), StatusDuplicateIdentifier);
  }
  EXPECT_EQ(Table.Count(KindConstant), 4);  // TRUE, FALSE, PI, RATE
}

TEST_F(SymbolTableTest, OnlyTheFirstFiftyCharactersCount) {
  const std::string base(50, 'N');
  TExprValue v;
  MakeInteger(v, 1);
  ASSERT_EQ(Table.DefineConstant(base + "_FIRST", v), StatusOk);
  EXPECT_EQ(Table.DefineConstant(base + "_SECOND", v), StatusDuplicateIdentifier);
  TExprValue found;
  EXPECT_TRUE(Table.FindConstant(std::string(50, 'n'), found));
  EXPECT_FALSE(Table.FindConstant(std::string(49, 'N'), found));

  // Stored names keep 255 characters, in upper case.
  const std::string longName = std::string(300, 'q');
  ASSERT_EQ(Table.DefineConstant(longName, v), StatusOk);
  TSymbolRecord record;
  ASSERT_TRUE(Table.FindSymbol(longName, KindBit(KindConstant), record));
  EXPECT_EQ(TPasView(record.Name).View(), std::string(255, 'Q'));
}

TEST_F(SymbolTableTest, ConstantCopiesBelongToTheCaller) {
  TExprValue text;
  MakeString(text, std::string_view("abc"));
  ASSERT_EQ(Table.DefineConstant("NAME", text), StatusOk);  // the table owns it now
  for (int round = 0; round < 2; ++round) {
    TOwnedValue copy;
    ASSERT_TRUE(Table.FindConstant("NAME", copy.Get()));
    EXPECT_EQ(TPasView(copy.Get().Payload.String).View(), "abc");
  }

  // A borrowed record is copied, so the host may reuse its storage.
  unsigned char hostText[] = {3, 'x', 'y', 'z'};
  TExprValue borrowed;
  InitValue(borrowed, TValueType::String);
  borrowed.Flags = 0;
  borrowed.Payload.String = hostText;
  ASSERT_EQ(Table.DefineConstant("HOSTTEXT", borrowed), StatusOk);
  hostText[1] = '!';
  TOwnedValue copy;
  ASSERT_TRUE(Table.FindConstant("HOSTTEXT", copy.Get()));
  EXPECT_EQ(TPasView(copy.Get().Payload.String).View(), "xyz");
}

TEST_F(SymbolTableTest, RemovalTouchesOnlyTheNamedKind) {
  EXPECT_FALSE(Table.RemoveConstant("SIN"));
  EXPECT_NE(Table.FindFunction("SIN"), nullptr);
  EXPECT_FALSE(Table.RemoveConstant("NOSUCH"));
  EXPECT_TRUE(Table.RemoveSymbol("sin", KindFunction));
  EXPECT_EQ(Table.FunctionCount(), 0);
  EXPECT_EQ(Table.FindFunction("SIN"), nullptr);
  EXPECT_TRUE(Table.RemoveConstant("pi"));
  EXPECT_EQ(Table.Count(KindConstant), 2);
}

TEST_F(SymbolTableTest, RemoveAllConstantsKeepsKeywordsAndFunctions) {
  Table.RemoveAllConstants();
  TExprValue value;
  EXPECT_FALSE(Table.FindConstant("TRUE", value));
  EXPECT_FALSE(Table.FindConstant("PI", value));
  EXPECT_EQ(Table.Count(KindConstant), 0);
  EXPECT_EQ(Table.FunctionCount(), 1);
  EXPECT_EQ(Walk(Table), "XOR MOD NOT OR LIKE SIN AND DIV");
}

TEST_F(SymbolTableTest, RemoveFunctionsByIdTakesExactlyThatId) {
  ASSERT_EQ(Table.AddFunction("HOSTA", 9000, NewFunction(9000)), StatusOk);
  ASSERT_EQ(Table.AddFunction("HOSTB", 9001, NewFunction(9001)), StatusOk);
  Table.RemoveFunctionsById(9000);
  EXPECT_EQ(Table.FindFunction("HOSTA"), nullptr);
  EXPECT_NE(Table.FindFunction("HOSTB"), nullptr);
  EXPECT_NE(Table.FindFunction("SIN"), nullptr);
  EXPECT_EQ(Table.FunctionCount(), 2);
  Table.RemoveFunctionsById(4242);
  EXPECT_EQ(Table.FunctionCount(), 2);
}

TEST_F(SymbolTableTest, EnumerationPassesOverKindsWithoutCallback) {
  TNameLog log;
  Table.Callbacks[KindFunction] = {&TNameLog::Record, &log};
  Table.Enumerate(MaskAllKinds);
  EXPECT_EQ(log.Joined(), "SIN");
}

TEST_F(SymbolTableTest, EnumerationStopsWhenAsked) {
  TNameLog log;
  log.StopAfter = 2;
  EXPECT_EQ(Walk(Table, MaskAllKinds, log), "XOR FALSE");
}

// A host enumerating functions typically asks for each one's prototype, and may remove
// entries on the way: every entry is still seen once and nothing is freed under the walk.
TEST_F(SymbolTableTest, CallbacksMayLookUpAddAndRemove) {
  struct TMeddler {
    TSymTab* Table;
    std::vector<std::string> Seen;
    static void Visit(void* Context, const TSymbolRecord& Record, bool&) {
      auto* m = static_cast<TMeddler*>(Context);
      const std::string name(TPasView(Record.Name).View());
      m->Seen.push_back(name);
      TSymbolRecord found;
      EXPECT_TRUE(m->Table->FindSymbol(name, MaskAllKinds, found));
      if (name == "XOR") {
        m->Table->RemoveSymbol("FALSE", KindConstant);  // not yet visited
        m->Table->RemoveSymbol("XOR", KindKeyword);     // the entry being visited
        TExprValue v;
        MakeInteger(v, 7);
        m->Table->DefineConstant("FALSE", v);  // a removed name may return at once
      }
    }
  } meddler{&Table, {}};
  for (uint8_t kind = 0; kind < KindCount; ++kind) Table.Callbacks[kind] = {&TMeddler::Visit, &meddler};
  Table.Enumerate(MaskAllKinds);
  // The new FALSE lands behind the gap the old one left in bucket 2, which is still ahead.
  const std::vector<std::string> expected = {"XOR", "FALSE", "MOD", "NOT", "OR", "LIKE",
                                             "TRUE", "SIN", "AND", "DIV", "PI"};
  EXPECT_EQ(meddler.Seen, expected);
  EXPECT_EQ(Walk(Table), "FALSE MOD NOT OR LIKE TRUE SIN AND DIV PI");
  EXPECT_EQ(Table.Count(KindKeyword), 6);
}

// A descriptor that another thread unregisters while a compilation holds it stays readable
// until every pin taken before its removal is given back (the sanitizer build sees a read
// of freed storage or a leak otherwise).
TEST(SymbolTable, RemovedDescriptorsOutliveThePinsTakenBeforeTheirRemoval) {
  TSymTab table;
  ASSERT_EQ(table.AddFunction("F", 9000, NewFunction(9000)), StatusOk);
  ASSERT_EQ(table.AddFunction("G", 9001, NewFunction(9001)), StatusOk);
  const uint64_t first = table.Pin();
  const TFuncdef* f = table.FindFunction("F");
  ASSERT_NE(f, nullptr);
  table.RemoveFunctionsById(9000);
  EXPECT_EQ(table.FindFunction("F"), nullptr);
  const uint64_t second = table.Pin();  // taken after F went: it cannot hold F
  const TFuncdef* g = table.FindFunction("G");
  ASSERT_NE(g, nullptr);
  table.RemoveFunctionsById(9001);
  table.Unpin(first);  // F may go now; G is held by the second pin
  EXPECT_EQ(g->Id, 9001);
  EXPECT_EQ(g->Proc, &Nothing);
  table.Unpin(second);
  EXPECT_EQ(table.FunctionCount(), 0);
}

}  // namespace
}  // namespace kx

// Separate handles on separate threads: every kind of call at once, checked for results
// here and for data races when the suite runs under ThreadSanitizer.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api_support.h"

namespace {

using namespace kxtest;

constexpr int ThreadCount = 6;
constexpr int Rounds = 60;

// Host function: twice its argument; UserData comes from the handle.
void Twice(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  Result->Flags = 1;
  Result->Type = 3;
  const double x = Args[0].Payload.Float;
  Result->Payload.Float = 2 * x;
}

// A host variable H whose value is the callback data: each thread installs its own.
int16_t FindHostVariable(const char* Name, uint8_t* Type, int32_t* Data, int32_t) {
  if (std::strcmp(Name, "H") != 0) return 5;
  *Type = 0;
  *Data = 0;
  return 1;
}
int16_t GetHostVariable(const char*, TExprValue* Value, int32_t, int32_t CallbackData) {
  Value->Flags = 1;
  Value->Type = 0;
  Value->Payload.Integer = CallbackData;
  return 1;
}

thread_local int FunctionsSeen = 0;
void CountFunction(const char*, uint8_t, const char*, uint8_t, int32_t) { ++FunctionsSeen; }

// What one thread finds wrong; kept per thread and checked on the main thread, since
// GoogleTest's assertions are not for other threads.
struct TFindings {
  std::vector<std::string> Faults;
  void Expect(bool Holds, const std::string& What) {
    if (!Holds) Faults.push_back(What);
  }
};

double FloatResult(int32_t Handle, int16_t* Status) {
  double x = 0;
  *Status = KXGETFLOATRESULT(Handle, &x);
  return x;
}

void Worker(int Id, TFindings& Out) {
  const std::string tag = std::to_string(Id);
  const std::string constant = "C" + tag;
  const std::string function = "TWICE" + tag;
  // A handle kept for the whole run and evaluated between other threads' compilations.
  THandle keptHandle;
  const int32_t kept = keptHandle.Id;
  Out.Expect(KXADDVARIABLE(kept, "X", 3) == Ok, "add X");
  Out.Expect(KXSETEXPRESSION(kept, "SQRT(X) + SHARED + LENGTH('abc')") == Ok, "compile kept");
  for (int round = 0; round < Rounds; ++round) {
    int16_t status = 0;
    KXSETFLOATVARIABLE(kept, "X", 16.0 * round * round);
    const double keptValue = FloatResult(kept, &status);
    Out.Expect(status == Ok && keptValue == 4.0 * round + 10 + 3, "kept formula");

    // Constants and host functions of this thread's own names, used and removed again.
    Out.Expect(KXADDNUMERICCONSTANT(constant.c_str(), Id + round) == Ok, "add constant");
    const int16_t id = KXREGISTERFUNCTION(function.c_str(), 3, "F", 1, &Twice);
    Out.Expect(id >= 9000, "register " + function);
    {
      THandle handle(Id);
      const int32_t h = handle.Id;
      const std::string formula = function + "(" + constant + ") + MAX(1, 2, SHARED)";
      Out.Expect(KXSETEXPRESSION(h, formula.c_str()) == Ok, "compile " + formula);
      const double x = FloatResult(h, &status);
      Out.Expect(status == Ok && x == 2.0 * (Id + round) + 10, "evaluate " + formula);
      char text[256] = {};
      Out.Expect(KXGETCONSTASSTRING(constant.c_str(), text, 255) == Ok &&
                     std::string(text) == std::to_string(Id + round),
                 "constant text");
      // Variables, peeking and text forms on the handle.
      Out.Expect(KXADDVARIABLE(h, "S", 4) == Ok, "add S");
      Out.Expect(KXSETSTRINGVARIABLE(h, "S", tag.c_str()) == Ok, "set S");
      Out.Expect(KXGETVARASSTRING(h, "S", text, 255) == Ok && tag == text, "read S");
      TExprValue peeked;
      Out.Expect(KXPEEKVARIABLE(h, 0, text, 255, &peeked) == Ok, "peek");
      KXFREEVALUE(&peeked);
      Out.Expect(KXSETEXPRESSION(h, "UPPER(S + 'x') + STR(RAND(10) < 10)") == Ok, "strings");
      Out.Expect(KXEVALUATE(h, text, 255) == Ok && std::string(text) == tag + "XTRUE",
                 "string result");
      Out.Expect(KXSETEXPRESSION(h, "YEAR({1/2/2003} + ROUND(RAND() * 10, 0))") == Ok, "dates");
      int32_t year = 0;
      Out.Expect(KXGETINTEGERRESULT(h, &year) == Ok && year == 2003, "date result");
      // Formulas declared from formulas, records, re-parsing, error positions.
      Out.Expect(KXPARSEADDVARIABLE(h, "P", "LENGTH('abcd') * 2") == Ok, "parse-add variable");
      const std::string parsed = "PC" + tag;
      Out.Expect(KXPARSEADDCONSTANT(parsed.c_str(), "SQRT(16)") == Ok, "parse-add constant");
      Out.Expect(KXSETEXPRESSION(h, ("P + " + parsed).c_str()) == Ok, "parsed names");
      TExprValue value;
      Out.Expect(KXEVALUATEPRIM(h, &value) == Ok && value.Type == 3 &&
                     value.Payload.Float == 12.0,
                 "record result");
      TExprValue copy = KXCOPYVALUE(&value);
      KXFREEVALUE(&copy);
      KXFREEVALUE(&value);
      Out.Expect(KXREPARSEEXPRESSION(h) == Ok && KXGETRETURNTYPE(h) == 3, "reparse");
      Out.Expect(KXGETEXPRESSION(h, text, 255) == Ok && text == "P + " + parsed, "text back");
      Out.Expect(KXFREECONSTANT(parsed.c_str()) == Ok, "free parsed constant");
      Out.Expect(KXSETEXPRESSION(h, "1 +") != Ok, "failing compile");
      int16_t position = 0;
      Out.Expect(KXGETERRORPOS(h, &position) == Ok && position > 0, "error position");
      Out.Expect(KXFREEVARIABLE(h, "P") == Ok && KXFREEVARIABLELIST(h) == Ok, "free variables");
      // The host's own variables, through callbacks of this handle.
      Out.Expect(KXSETVARIABLECALLBACKS(h, &FindHostVariable, &GetHostVariable, nullptr,
                                        Id * 100 + round) == Ok,
                 "callbacks");
      Out.Expect(KXSETEXPRESSION(h, "H + 1") == Ok, "host variable");
      int32_t n = 0;
      Out.Expect(KXGETINTEGERRESULT(h, &n) == Ok && n == Id * 100 + round + 1, "host value");
    }
    uint8_t type = 0;
    char text[256] = {};
    Out.Expect(KXEVALEXPRESSION("PI * 2 > 6", &type, text, 255) == Ok, "one-shot");
    FunctionsSeen = 0;
    Out.Expect(KXENUMFUNCTIONS(&CountFunction, 0) == Ok && FunctionsSeen >= 117, "enumerate");
    uint8_t minArgs = 0;
    char signature[32] = {};
    Out.Expect(KXGETFUNCTIONPROTO("ROUND", 0, signature, &minArgs) == Ok, "prototype");
    Out.Expect(KXGETFUNCTIONCOUNT() >= 117, "function count");
    Out.Expect(KXUNREGISTERFUNCTION(id) == Ok, "unregister");
    Out.Expect(KXFREECONSTANT(constant.c_str()) == Ok, "free constant");
    unsigned char* s = KXCREATESTRING("12/24/2026");
    double day = 0;
    KXSTRINGTODATE(s, &day);
    unsigned char back[256];
    KXDATETOPASSTRING(back, day);
    Out.Expect(PasText(back) == "12/24/26", "date helpers");
    TExprValue holder{};
    holder.Flags = 1;
    holder.Type = 4;
    holder.Payload.String = s;
    KXFREEVALUE(&holder);
  }
}

// Enumerations while other threads register and unregister: each walk sees every
// built-in.
void Enumerator(std::atomic<bool>& Stop, TFindings& Out) {
  while (!Stop.load()) {
    FunctionsSeen = 0;
    Out.Expect(KXENUMFUNCTIONS(&CountFunction, 0) == Ok && FunctionsSeen >= 117,
               "enumerate while others register");
  }
}

TEST(Threads, SeparateHandlesOnSeparateThreadsMixEveryKindOfCall) {
  ASSERT_EQ(KXADDNUMERICCONSTANT("SHARED", 10), Ok);
  std::vector<TFindings> findings(ThreadCount + 1);
  std::vector<std::thread> threads;
  std::atomic<bool> stop{false};
  threads.emplace_back(Enumerator, std::ref(stop), std::ref(findings[ThreadCount]));
  for (int i = 0; i < ThreadCount; ++i)
    threads.emplace_back(Worker, i, std::ref(findings[static_cast<std::size_t>(i)]));
  for (std::size_t i = 1; i < threads.size(); ++i) threads[i].join();
  stop = true;
  threads[0].join();
  for (const TFindings& f : findings)
    for (const std::string& fault : f.Faults) ADD_FAILURE() << fault;
  EXPECT_EQ(KXFREECONSTANT("SHARED"), Ok);
}

// Handles made and freed on many threads at once are never handed out twice.
TEST(Threads, HandlesMadeAtOnceAreDistinct) {
  constexpr int PerThread = 200;
  std::vector<std::vector<int32_t>> made(ThreadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < ThreadCount; ++t) {
    threads.emplace_back([t, &made] {
      for (int i = 0; i < PerThread; ++i) {
        const int32_t h = KXINITEXPRESSION(t);
        made[static_cast<std::size_t>(t)].push_back(h);
        if (i % 3 == 0) {
          KXFREEEXPRESSION(h);
          made[static_cast<std::size_t>(t)].back() = -1;
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::vector<int32_t> all;
  for (const auto& list : made)
    for (const int32_t h : list)
      if (h >= 0) all.push_back(h);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a handle given twice";
  for (const int32_t h : all) EXPECT_EQ(KXFREEEXPRESSION(h), Ok);
}

// One generator for the process: draws on many threads never repeat a state, so the
// values taken together are as many distinct ones as draws (2^-24 steps: repeats within
// a few thousand draws would mean two threads read the same state).
TEST(Threads, RandIsOneSharedSequence) {
  constexpr int PerThread = 500;
  std::vector<std::vector<double>> drawn(ThreadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < ThreadCount; ++t) {
    threads.emplace_back([t, &drawn] {
      THandle handle;
      const int32_t h = handle.Id;
      if (KXSETEXPRESSION(h, "RAND()") != Ok) return;
      for (int i = 0; i < PerThread; ++i) {
        double x = -1;
        KXGETFLOATRESULT(h, &x);
        drawn[static_cast<std::size_t>(t)].push_back(x);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::vector<double> all;
  for (const auto& list : drawn) all.insert(all.end(), list.begin(), list.end());
  ASSERT_EQ(all.size(), static_cast<std::size_t>(ThreadCount * PerThread));
  std::sort(all.begin(), all.end());
  EXPECT_GT(std::unique(all.begin(), all.end()) - all.begin(), ThreadCount * PerThread - 5);
}

}  // namespace

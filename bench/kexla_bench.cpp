// Evaluation and compile speed of Kexla through its C interface, beside muparser and the
// same formulas as native C++ (the physical limit). Variables change every iteration so
// nothing folds away.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <atomic>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formulas.h"
#include "kxeval.h"
#include "peers.h"

// Measures evaluation, compilation, by-name stores and growth with formula length, one registered
// benchmark per case. An evaluation benchmark over a, b and c prepares its engine untimed, then in
// each iteration feeds it a row from TInputs, evaluates and steps to the next row. TKexlaFormula
// owns the Kexla handle and the variable addresses for those cases. This process-wide allocation
// count is read before and after some loops to report allocations per evaluation. main must
// register everything before Google Benchmark runs.
extern std::atomic<long> BenchAllocations;

namespace {

// Inputs walk a small cycle of positive values so every formula stays defined.
struct TInputs {
  double A = 1.25, B = 2.5, C = 3.75;
  void Step() {
    // Counts from 1.25 to 9.0 in exact binary steps, then starts again: 63 values for A, 27 for B
    // and 15 for C, so a full row repeats only after 945 steps.
    A = A < 9.0 ? A + 0.125 : 1.25;
    B = B < 9.0 ? B + 0.25 : 2.5;
    C = C < 9.0 ? C + 0.375 : 3.75;
  }
};

// One handle with Float variables a, b, c and a compiled formula.
class TKexlaFormula {
 public:
  explicit TKexlaFormula(const char* Text) : Handle(KXINITEXPRESSION(0)) {
    for (const char* name : {"a", "b", "c"}) KXADDVARIABLE(Handle, name, KX_FLOAT);
    uint8_t type = 0;
    void* address = nullptr;
    // The addresses are taken once, before the compile, and written through after it, so they must
    // stay valid for the life of the handle.
    KXGETVARPTR(Handle, "a", &type, &address);
    A = static_cast<double*>(address);
    KXGETVARPTR(Handle, "b", &type, &address);
    B = static_cast<double*>(address);
    KXGETVARPTR(Handle, "c", &type, &address);
    C = static_cast<double*>(address);
    Status = KXSETEXPRESSION(Handle, Text);
  }
  ~TKexlaFormula() { KXFREEEXPRESSION(Handle); }
  int32_t Handle;
  int16_t Status;
  double *A = nullptr, *B = nullptr, *C = nullptr;
};

// Reads either result type as a double so callers share one path; Status is 1 on success.
double EvaluateKexla(int32_t Handle, bool IsBoolean, int16_t& Status) {
  if (IsBoolean) {
    int16_t b = 0;
    Status = KXGETBOOLEANRESULT(Handle, &b);
    return b;
  }
  double x = 0;
  Status = KXGETFLOATRESULT(Handle, &x);
  return x;
}

void KexlaPointer(benchmark::State& State, const TFormula* F) {
  TKexlaFormula k(F->Text);
  if (k.Status != 1 || k.A == nullptr) { State.SkipWithError("formula did not compile"); return; }
  TInputs in;
  int16_t status = 1;
  // Taken after the handle is built and the formula compiled, so only allocations from here on
  // count.
  const long before = BenchAllocations.load();
  for (auto _ : State) {
    *k.A = in.A; *k.B = in.B; *k.C = in.C;
    benchmark::DoNotOptimize(EvaluateKexla(k.Handle, F->IsBoolean, status));
    in.Step();
  }
  if (status != 1) State.SkipWithError("evaluation failed");
  const double allocations = static_cast<double>(BenchAllocations.load() - before);
  State.counters["allocs/eval"] = allocations / static_cast<double>(State.iterations());
}

// The pointer path while the host rounds upward: every call saves the host's
// floating-point environment, runs under the library's own and restores the host's.
void KexlaPointerHostModes(benchmark::State& State, const TFormula* F) {
  std::fesetround(FE_UPWARD);
  KexlaPointer(State, F);
  // The rounding mode belongs to the thread and outlives this function, so later benchmarks would
  // otherwise also round upward.
  std::fesetround(FE_TONEAREST);
}

void KexlaByName(benchmark::State& State, const TFormula* F) {
  TKexlaFormula k(F->Text);
  if (k.Status != 1) { State.SkipWithError("formula did not compile"); return; }
  TInputs in;
  int16_t status = 1;
  for (auto _ : State) {
    KXSETFLOATVARIABLE(k.Handle, "a", in.A);
    KXSETFLOATVARIABLE(k.Handle, "b", in.B);
    KXSETFLOATVARIABLE(k.Handle, "c", in.C);
    benchmark::DoNotOptimize(EvaluateKexla(k.Handle, F->IsBoolean, status));
    in.Step();
  }
  if (status != 1) State.SkipWithError("evaluation failed");
}

void MuParserEval(benchmark::State& State, const TFormula* F) {
  mu::Parser p;
  double a = 0, b = 0, c = 0;
  // muparser keeps these addresses, so the loop only has to write the doubles for the next Eval to
  // see them.
  p.DefineVar("a", &a);
  p.DefineVar("b", &b);
  p.DefineVar("c", &c);
  p.SetExpr(F->Text);
  TInputs in;
  for (auto _ : State) {
    a = in.A; b = in.B; c = in.C;
    benchmark::DoNotOptimize(p.Eval());
    in.Step();
  }
}

#if defined(KX_WITH_EXPRTK) || defined(KX_WITH_TINYEXPR)
// A peer that was given to the build; formulas it cannot read are skipped.
template <kxbench::TPeerFormula* (*Make)(const char*, double*, double*, double*)>
void PeerEval(benchmark::State& State, const TFormula* F) {
  double a = 0, b = 0, c = 0;
  std::unique_ptr<kxbench::TPeerFormula> formula(Make(F->Text, &a, &b, &c));
  if (!formula) {
    State.SkipWithError("the peer cannot read the formula");
    return;
  }
  TInputs in;
  for (auto _ : State) {
    a = in.A; b = in.B; c = in.C;
    benchmark::DoNotOptimize(formula->Eval());
    in.Step();
  }
}
#endif

void NativeEval(benchmark::State& State, const TFormula* F) {
  TInputs in;
  // fn is a std::function, so the native time includes its indirect call as well as the
  // arithmetic.
  const auto& fn = F->Native;
  for (auto _ : State) {
    benchmark::DoNotOptimize(fn(in.A, in.B, in.C));
    in.Step();
  }
}

void KexlaCompile(benchmark::State& State, const std::string& Text) {
  // The handle and its variables are reused, so each iteration times only replacing the compiled
  // formula; "1" is just a valid start.
  TKexlaFormula k("1");
  for (auto _ : State) {
    if (KXSETEXPRESSION(k.Handle, Text.c_str()) != 1) {
      State.SkipWithError("compile failed");
      break;
    }
  }
}

void MuParserCompile(benchmark::State& State, const std::string& Text) {
  double a = 1.25, b = 2.5, c = 3.75;
  for (auto _ : State) {
    // Unlike KexlaCompile, the parser is built anew each time, so its construction and the
    // variable definitions are timed too.
    mu::Parser p;
    p.DefineVar("a", &a);
    p.DefineVar("b", &b);
    p.DefineVar("c", &c);
    p.SetExpr(Text);
    // muparser leaves building its bytecode to the first Eval, so without this call most of the
    // compile would go unmeasured.
    benchmark::DoNotOptimize(p.Eval());
  }
}

// Formulas without a peer: strings, dates and finance, evaluated through KXEVALUATEPRIM.
void KexlaTyped(benchmark::State& State, const char* Text) {
  int32_t h = KXINITEXPRESSION(0);
  KXADDVARIABLE(h, "S", KX_STRING);
  KXSETSTRINGVARIABLE(h, "S", "formula");
  KXADDVARIABLE(h, "D", KX_DATE);
  KXSETDATEVARIABLE(h, "D", 728652.0);
  // There is no return here: after SkipWithError the timed loop runs zero times, and control still
  // reaches the call that frees the handle.
  if (KXSETEXPRESSION(h, Text) != 1) { State.SkipWithError("formula did not compile"); }
  TExprValue v;
  const long before = BenchAllocations.load();
  for (auto _ : State) {
    if (KXEVALUATEPRIM(h, &v) != 1) { State.SkipWithError("evaluation failed"); break; }
    // v is overwritten by the next evaluation, so each result is released first; that release is
    // part of the time.
    KXFREEVALUE(&v);
  }
  // String results are allocated: the count shows the counter sees the library's own.
  const double allocations = static_cast<double>(BenchAllocations.load() - before);
  State.counters["allocs/eval"] = allocations / static_cast<double>(State.iterations());
  KXFREEEXPRESSION(h);
}

// A flat sum of the three variables, Length characters long.
std::string LongFormula(std::size_t Length) {
  std::string text = "a";
  const char* terms[] = {"+b", "*c", "-a", "+1.5"};
  // Stopping unless the longest term, four characters, still fits keeps the text within Length. It
  // can fall a little short: for 1000 it ends at 997.
  for (std::size_t i = 0; text.size() + 4 <= Length; ++i) text += terms[i % 4];
  return text;
}

void KexlaLongEval(benchmark::State& State, std::size_t Length) {
  // The temporary string lives until the constructor returns, which is long enough for the compile
  // to read it.
  TKexlaFormula k(LongFormula(Length).c_str());
  if (k.Status != 1) { State.SkipWithError("formula did not compile"); return; }
  int16_t status = 1;
  TInputs in;
  for (auto _ : State) {
    *k.A = in.A; *k.B = in.B; *k.C = in.C;
    benchmark::DoNotOptimize(EvaluateKexla(k.Handle, false, status));
    in.Step();
  }
}

// By-name stores on a handle with Count variables: the store looks the name up each time.
void KexlaStoreByName(benchmark::State& State, int Count) {
  int32_t h = KXINITEXPRESSION(0);
  std::vector<std::string> names;
  for (int i = 0; i < Count; ++i) {
    names.push_back("V" + std::to_string(i));
    KXADDVARIABLE(h, names.back().c_str(), KX_FLOAT);
  }
  std::size_t i = 0;
  double x = 0;
  for (auto _ : State) {
    KXSETFLOATVARIABLE(h, names[i].c_str(), x);
    // 7 shares no factor with 10, 100 or 1000, so the walk visits every name, but not in order:
    // with ten it goes 0, 7, 4, 1, 8 and so on.
    i = (i + 7) % names.size();
    x += 1.0;
  }
  KXFREEEXPRESSION(h);
}

void RegisterAll() {
  // The benchmarks run after this function returns; &f stays valid because Formulas returns a
  // static list.
  for (const TFormula& f : Formulas()) {
    const std::string n = f.Name;
    benchmark::RegisterBenchmark(("eval/" + n + "/kexla_ptr").c_str(), KexlaPointer, &f);
    benchmark::RegisterBenchmark(("eval/" + n + "/kexla_name").c_str(), KexlaByName, &f);
    // Covers both result readers: linear returns a Float and compare a Boolean.
    if (n == "linear" || n == "compare")
      benchmark::RegisterBenchmark(("eval/" + n + "/kexla_ptr_hostmodes").c_str(),
                                   KexlaPointerHostModes, &f);
    benchmark::RegisterBenchmark(("eval/" + n + "/muparser").c_str(), MuParserEval, &f);
    benchmark::RegisterBenchmark(("eval/" + n + "/native").c_str(), NativeEval, &f);
#if defined(KX_WITH_EXPRTK)
    benchmark::RegisterBenchmark(("eval/" + n + "/exprtk").c_str(),
                                 PeerEval<kxbench::NewExprtkFormula>, &f);
#endif
#if defined(KX_WITH_TINYEXPR)
    benchmark::RegisterBenchmark(("eval/" + n + "/tinyexpr").c_str(),
                                 PeerEval<kxbench::NewTinyexprFormula>, &f);
#endif
    benchmark::RegisterBenchmark(("compile/" + n + "/kexla").c_str(), KexlaCompile,
                                 std::string(f.Text));
    benchmark::RegisterBenchmark(("compile/" + n + "/muparser").c_str(), MuParserCompile,
                                 std::string(f.Text));
  }
  benchmark::RegisterBenchmark("typed/string/kexla", KexlaTyped, "MID(S, 2, 3) + 'x'");
  benchmark::RegisterBenchmark("typed/date/kexla", KexlaTyped, "YEAR(D) * 12 + MONTH(D)");
  benchmark::RegisterBenchmark("typed/irr/kexla", KexlaTyped, "IRR(-0.1, -100, 30, 40, 50)");
  // The compiler takes formulas of up to 32767 characters (error positions are 16-bit):
  // the longest series is 32K.
  for (std::size_t length : {1000u, 8000u, 32000u}) {
    const std::string n = std::to_string(length / 1000) + "K";
    // The generated text is a temporary, so it is passed as a string that the registration copies,
    // not as a pointer.
    benchmark::RegisterBenchmark(("scale/compile/" + n).c_str(), KexlaCompile, LongFormula(length));
    benchmark::RegisterBenchmark(("scale/eval/" + n).c_str(), KexlaLongEval, length);
  }
  for (int count : {10, 100, 1000})
    benchmark::RegisterBenchmark(("scale/store/" + std::to_string(count)).c_str(),
                                 KexlaStoreByName, count);
}

}  // namespace

int main(int argc, char** argv) {
  RegisterAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

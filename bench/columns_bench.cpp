// Evaluating a formula over columns of rows: Kexla's column call beside Kexla one row at
// a time on the pointer path, a peer parser one call per row (when built with it), and
// the formula as native C++. Every iteration runs the same block of rows; the ratios
// script divides by the row count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formulas.h"
#include "kxeval.h"
#include "peers.h"

namespace {

constexpr int Rows = 4096;

// Positive values, a different row every time, so every formula stays defined.
struct TColumns {
  std::vector<double> A, B, C, Out;
  std::vector<uint8_t> Truth;
  std::vector<int16_t> Statuses;
  TColumns() : A(Rows), B(Rows), C(Rows), Out(Rows), Truth(Rows), Statuses(Rows) {
    for (int i = 0; i < Rows; ++i) {
      A[i] = 1.25 + 0.125 * (i % 61);
      B[i] = 2.5 + 0.25 * (i % 27);
      C[i] = 3.75 + 0.375 * (i % 14);
    }
  }
};

// A handle with Float variables a, b, c, the formula compiled.
struct TKexla {
  explicit TKexla(const char* Text) : Handle(KXINITEXPRESSION(0)) {
    for (const char* name : {"a", "b", "c"}) KXADDVARIABLE(Handle, name, KX_FLOAT);
    Status = KXSETEXPRESSION(Handle, Text);
  }
  ~TKexla() { KXFREEEXPRESSION(Handle); }
  double* Address(const char* Name) const {
    uint8_t type = 0;
    void* address = nullptr;
    KXGETVARPTR(Handle, Name, &type, &address);
    return static_cast<double*>(address);
  }
  int32_t Handle;
  int16_t Status;
};

void KexlaColumns(benchmark::State& State, const TFormula* F) {
  TColumns columns;
  TKexla k(F->Text);
  KXBINDCOLUMN(k.Handle, "a", KX_FLOAT, columns.A.data(), 0);
  KXBINDCOLUMN(k.Handle, "b", KX_FLOAT, columns.B.data(), 0);
  KXBINDCOLUMN(k.Handle, "c", KX_FLOAT, columns.C.data(), 0);
  void* out = F->IsBoolean ? static_cast<void*>(columns.Truth.data()) : columns.Out.data();
  const uint8_t type = F->IsBoolean ? KX_BOOLEAN : KX_FLOAT;
  int32_t failed = 0;
  for (auto _ : State) {
    failed += KXEVALUATECOLUMNS(k.Handle, 0, Rows, type, out, 0, columns.Statuses.data());
    benchmark::ClobberMemory();
  }
  if (k.Status != 1 || failed != 0) State.SkipWithError("evaluation failed");
}

void KexlaPointer(benchmark::State& State, const TFormula* F) {
  TColumns columns;
  TKexla k(F->Text);
  double *a = k.Address("a"), *b = k.Address("b"), *c = k.Address("c");
  int16_t status = 1;
  for (auto _ : State) {
    for (int i = 0; i < Rows; ++i) {
      *a = columns.A[i];
      *b = columns.B[i];
      *c = columns.C[i];
      if (F->IsBoolean) {
        int16_t truth = 0;
        status = KXGETBOOLEANRESULT(k.Handle, &truth);
        columns.Truth[i] = static_cast<uint8_t>(truth);
      } else {
        status = KXGETFLOATRESULT(k.Handle, &columns.Out[i]);
      }
    }
    benchmark::ClobberMemory();
  }
  if (k.Status != 1 || status != 1) State.SkipWithError("evaluation failed");
}

void Native(benchmark::State& State, const TFormula* F) {
  TColumns columns;
  for (auto _ : State) {
    for (int i = 0; i < Rows; ++i) columns.Out[i] = F->Native(columns.A[i], columns.B[i], columns.C[i]);
    benchmark::ClobberMemory();
  }
}

#if defined(KX_WITH_EXPRTK)
void ExprTk(benchmark::State& State, const TFormula* F) {
  TColumns columns;
  double a = 0, b = 0, c = 0;
  std::unique_ptr<kxbench::TPeerFormula> peer(kxbench::NewExprtkFormula(F->Text, &a, &b, &c));
  if (peer == nullptr) {
    State.SkipWithError("formula did not compile");
    return;
  }
  for (auto _ : State) {
    for (int i = 0; i < Rows; ++i) {
      a = columns.A[i];
      b = columns.B[i];
      c = columns.C[i];
      columns.Out[i] = peer->Eval();
    }
    benchmark::ClobberMemory();
  }
}
#endif

int Register() {
  for (const TFormula& f : Formulas()) {
    const std::string n = f.Name;
    benchmark::RegisterBenchmark(("columns/" + n + "/kexla_columns").c_str(), KexlaColumns, &f);
    benchmark::RegisterBenchmark(("columns/" + n + "/kexla_ptr").c_str(), KexlaPointer, &f);
#if defined(KX_WITH_EXPRTK)
    benchmark::RegisterBenchmark(("columns/" + n + "/exprtk").c_str(), ExprTk, &f);
#endif
    benchmark::RegisterBenchmark(("columns/" + n + "/native").c_str(), Native, &f);
  }
  return 0;
}
const int Registered = Register();

}  // namespace

BENCHMARK_MAIN();

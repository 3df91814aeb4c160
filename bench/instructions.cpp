// Runs one formula N times on one engine, for callgrind to count instructions per
// evaluation (bench/instructions.sh). Each engine's loop is a function of its own, named
// Loop..., so a count can be limited to it; the Kexla loops call the exported functions,
// so a count can also be limited to those.
//
// Usage: kexla_instructions ENGINE FORMULA N, ENGINE one of kexla_ptr, kexla_name,
// kexla_ptr_hostmodes (the host rounds upward), muparser, exprtk, tinyexpr, native
// (native knows "a*b+c" and "a < b").
#include <muParser.h>

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kxeval.h"
#include "peers.h"

namespace {

double A = 1.25, B = 2.5, C = 3.75;

// A new row every evaluation, as in the benchmark.
inline void Step() {
  A = A < 9.0 ? A + 0.125 : 1.25;
  B = B < 9.0 ? B + 0.25 : 2.5;
  C = C < 9.0 ? C + 0.375 : 3.75;
}

// The result through the typed reader the benchmark uses.
inline double Read(int32_t H, bool Boolean) {
  if (Boolean) {
    int16_t b = 0;
    KXGETBOOLEANRESULT(H, &b);
    return b;
  }
  double x = 0;
  KXGETFLOATRESULT(H, &x);
  return x;
}

__attribute__((noinline)) double LoopKexlaPointer(int32_t H, bool Boolean, double* Pa,
                                                  double* Pb, double* Pc, long N) {
  double sum = 0;
  for (long i = 0; i < N; ++i) {
    *Pa = A, *Pb = B, *Pc = C;
    sum += Read(H, Boolean);
    Step();
  }
  return sum;
}

__attribute__((noinline)) double LoopKexlaByName(int32_t H, bool Boolean, long N) {
  double sum = 0;
  for (long i = 0; i < N; ++i) {
    KXSETFLOATVARIABLE(H, "a", A);
    KXSETFLOATVARIABLE(H, "b", B);
    KXSETFLOATVARIABLE(H, "c", C);
    sum += Read(H, Boolean);
    Step();
  }
  return sum;
}

__attribute__((noinline)) double LoopMuparser(mu::Parser& P, long N) {
  double sum = 0;
  for (long i = 0; i < N; ++i) {
    sum += P.Eval();
    Step();
  }
  return sum;
}

#if defined(KX_WITH_EXPRTK) || defined(KX_WITH_TINYEXPR)
__attribute__((noinline)) double LoopPeer(kxbench::TPeerFormula& F, long N) {
  double sum = 0;
  for (long i = 0; i < N; ++i) {
    sum += F.Eval();
    Step();
  }
  return sum;
}
#endif

__attribute__((noinline)) double LoopNative(bool Compare, long N) {
  double sum = 0;
  for (long i = 0; i < N; ++i) {
    const double a = A, b = B, c = C;
    __asm__ __volatile__("" : : "x"(a), "x"(b), "x"(c));
    sum += Compare ? (a < b ? 1.0 : 0.0) : a * b + c;
    Step();
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s ENGINE FORMULA N\n", argv[0]);
    return 2;
  }
  const std::string engine = argv[1], formula = argv[2];
  const long n = std::atol(argv[3]);
  const bool boolean = formula.find('<') != std::string::npos;
  double sum = 0;
  if (engine == "kexla_ptr_hostmodes") std::fesetround(FE_UPWARD);  // the switched path
  if (engine == "kexla_ptr" || engine == "kexla_name" || engine == "kexla_ptr_hostmodes") {
    const int32_t h = KXINITEXPRESSION(0);
    double* p[3];
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
      uint8_t type = 0;
      void* address = nullptr;
      KXADDVARIABLE(h, names[i], KX_FLOAT);
      KXGETVARPTR(h, names[i], &type, &address);
      p[i] = static_cast<double*>(address);
    }
    if (KXSETEXPRESSION(h, formula.c_str()) != 1) return 1;
    sum = engine != "kexla_name" ? LoopKexlaPointer(h, boolean, p[0], p[1], p[2], n)
                                 : LoopKexlaByName(h, boolean, n);
    KXFREEEXPRESSION(h);
  } else if (engine == "muparser") {
    mu::Parser parser;
    parser.DefineVar("a", &A);
    parser.DefineVar("b", &B);
    parser.DefineVar("c", &C);
    parser.SetExpr(formula);
    sum = LoopMuparser(parser, n);
  } else if (engine == "native") {
    sum = LoopNative(boolean, n);
#if defined(KX_WITH_EXPRTK)
  } else if (engine == "exprtk") {
    std::unique_ptr<kxbench::TPeerFormula> f(
        kxbench::NewExprtkFormula(formula.c_str(), &A, &B, &C));
    if (!f) return 1;
    sum = LoopPeer(*f, n);
#endif
#if defined(KX_WITH_TINYEXPR)
  } else if (engine == "tinyexpr") {
    std::unique_ptr<kxbench::TPeerFormula> f(
        kxbench::NewTinyexprFormula(formula.c_str(), &A, &B, &C));
    if (!f) return 1;
    sum = LoopPeer(*f, n);
#endif
  } else {
    return 3;  // not built in
  }
  std::printf("%g\n", sum);
  return 0;
}

// The correctly rounded elementary functions one by one, beside the system's double and
// long double functions: ns per call (Google Benchmark), and with --verify N the
// misroundings of each against MPFR on N random arguments per function.
//
//   elementary_bench --benchmark_filter=Sin        time the sines
//   elementary_bench --benchmark_filter=fallback   time the exact fallback alone
//   elementary_bench --benchmark_filter='column|loop'  a column at once, and call by call
//   elementary_bench --verify 10000000             count misroundings, 10 million each
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "support/nearest_oracle.h"
#include "value/elementary.h"

namespace {

using kx::TElementary;

// Runs in one of two modes over a shared table of functions. By default main registers timings:
// TimeCalls measures one call at a time and TimeColumn a whole block, both on arguments prepared
// before the clock starts. With --verify, each row is checked in its own thread by
// CountMisroundings against an MPFR oracle, and the exit code reports the outcome. A row pairs an
// enum value with function pointers, and these must name the same mathematical function: column,
// fallback and oracle calls go by the enum, scalar calls by the pointers.
struct TBenchedFunction {
  const char* Name;
  TElementary Function;
  double (*Kexla)(double);
  double (*System)(double);
  long double (*Extended)(long double);
  kx::TArgumentRange Range;  // [0.5, 3), or the part of it inside the domain
};

double SystemSin(double X) { return std::sin(X); }
double SystemCos(double X) { return std::cos(X); }
double SystemTan(double X) { return std::tan(X); }
double SystemAtan(double X) { return std::atan(X); }
double SystemAsin(double X) { return std::asin(X); }
double SystemAcos(double X) { return std::acos(X); }
double SystemExp(double X) { return std::exp(X); }
double SystemLog(double X) { return std::log(X); }
// The long double argument selects the long double overload of std::sin, so no precision is
// dropped before the caller narrows the result.
long double ExtendedSin(long double X) { return std::sin(X); }
long double ExtendedCos(long double X) { return std::cos(X); }
long double ExtendedTan(long double X) { return std::tan(X); }
long double ExtendedAtan(long double X) { return std::atan(X); }
long double ExtendedAsin(long double X) { return std::asin(X); }
long double ExtendedAcos(long double X) { return std::acos(X); }
long double ExtendedExp(long double X) { return std::exp(X); }
long double ExtendedLog(long double X) { return std::log(X); }

constexpr kx::TArgumentRange Everyday = {"[0.5, 3)", 0.5, 3, false, false};
// Arcsine and arccosine are undefined above 1, so their rows stop there instead of at 3.
constexpr kx::TArgumentRange InDomain = {"[0.5, 1)", 0.5, 1, false, false};
// The timing lambdas and the verifying threads keep references to these rows, so the table must
// have static storage.
const TBenchedFunction Functions[] = {
    {"Sin", TElementary::Sin, &kx::NearestSin, &SystemSin, &ExtendedSin, Everyday},
    {"Cos", TElementary::Cos, &kx::NearestCos, &SystemCos, &ExtendedCos, Everyday},
    {"Tan", TElementary::Tan, &kx::NearestTan, &SystemTan, &ExtendedTan, Everyday},
    {"Atan", TElementary::Atan, &kx::NearestAtan, &SystemAtan, &ExtendedAtan, Everyday},
    {"Asin", TElementary::Asin, &kx::NearestAsin, &SystemAsin, &ExtendedAsin, InDomain},
    {"Acos", TElementary::Acos, &kx::NearestAcos, &SystemAcos, &ExtendedAcos, InDomain},
    {"Exp", TElementary::Exp, &kx::NearestExp, &SystemExp, &ExtendedExp, Everyday},
    {"Log", TElementary::Log, &kx::NearestLog, &SystemLog, &ExtendedLog, Everyday},
};

constexpr std::size_t ArgumentCount = 4096;  // a power of two; fits the first-level cache
std::vector<double> Arguments(const kx::TArgumentRange& Range) {
  kx::TArgumentSource source(Range, 42);
  std::vector<double> out(ArgumentCount);
  for (double& x : out) x = source.Next();
  return out;
}

template <class TCall>
void TimeCalls(benchmark::State& State, const kx::TArgumentRange& Range, TCall&& Call) {
  const std::vector<double> args = Arguments(Range);
  std::size_t i = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(Call(args[i]));
    // The mask wraps the index without a division and only works for a power of two: 4095 + 1 =
    // 4096, and 4096 & 4095 = 0.
    i = (i + 1) & (ArgumentCount - 1);
  }
}

template <class TColumn>
void TimeColumn(benchmark::State& State, const kx::TArgumentRange& Range, TColumn&& Column) {
  const std::vector<double> args = Arguments(Range);
  std::vector<double> out(ArgumentCount);
  for (auto _ : State) {
    Column(args.data(), out.data(), ArgumentCount);
    // Exposing the buffer and then clobbering memory makes the compiler treat the results as read,
    // so it cannot drop the column's stores.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // The rate is 4096 times the iterations over the elapsed time, and kInvert turns it into time
  // per element: a block that takes 8192 ns shows 2 ns.
  State.counters["element"] = benchmark::Counter(
      ArgumentCount, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RegisterTimings() {
  for (const TBenchedFunction& f : Functions) {
    const std::string name = f.Name;
    benchmark::RegisterBenchmark((name + "/kexla").c_str(), [&f](benchmark::State& s) {
      TimeCalls(s, f.Range, f.Kexla);
    });
    benchmark::RegisterBenchmark((name + "/double").c_str(), [&f](benchmark::State& s) {
      TimeCalls(s, f.Range, f.System);
    });
    benchmark::RegisterBenchmark((name + "/long_double").c_str(), [&f](benchmark::State& s) {
      TimeCalls(s, f.Range, [&f](double x) { return static_cast<double>(f.Extended(x)); });
    });
    // A whole column of 4096 arguments, by NearestColumn and by a loop of scalar calls:
    // the counter "element" is the time per argument.
    benchmark::RegisterBenchmark((name + "/column").c_str(), [&f](benchmark::State& s) {
      TimeColumn(s, f.Range, [&f](const double* x, double* out, std::size_t n) {
        kx::NearestColumn(f.Function, x, out, n);
      });
    });
    benchmark::RegisterBenchmark((name + "/scalar_loop").c_str(), [&f](benchmark::State& s) {
      TimeColumn(s, f.Range, [&f](const double* x, double* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = f.Kexla(x[i]);
      });
    });
    // The exact fallback alone, as if every argument needed it.
    benchmark::RegisterBenchmark((name + "/fallback").c_str(), [&f](benchmark::State& s) {
      TimeCalls(s, f.Range, [&f](double x) { return kx::SlowNearest(f.Function, x); });
    });
  }
}

struct TMisroundings {
  long Kexla = 0, Column = 0, System = 0, Extended = 0;
};

// Draws arguments in blocks so that the column call sees many at once, then compares all four
// results for each argument with a single oracle value. Each comparison adds 0 or 1 to its count.
TMisroundings CountMisroundings(const TBenchedFunction& F, long Count) {
  kx::TArgumentSource source(F.Range, 2026);
  TMisroundings out;
  std::vector<double> x(ArgumentCount), column(ArgumentCount);
  for (long done = 0; done < Count; done += static_cast<long>(x.size())) {
    // The last block may be short: a Count of 10000 runs as 4096, 4096 and 1808.
    const std::size_t n = static_cast<std::size_t>(std::min<long>(Count - done, static_cast<long>(x.size())));
    for (std::size_t i = 0; i < n; ++i) x[i] = source.Next();
    kx::NearestColumn(F.Function, x.data(), column.data(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const double want = kx::OracleNearest(F.Function, x[i]);
      out.Kexla += !kx::SameDouble(F.Kexla(x[i]), want);
      out.Column += !kx::SameDouble(column[i], want);
      out.System += !kx::SameDouble(F.System(x[i]), want);
      // The long double result is rounded a second time here, so a value close to the midpoint of
      // two doubles can land on the wrong one.
      out.Extended += !kx::SameDouble(static_cast<double>(F.Extended(x[i])), want);
    }
  }
  return out;
}

// One function a thread: MPFR keeps its state per thread.
int Verify(long Count) {
  std::vector<std::future<TMisroundings>> counts;
  for (const TBenchedFunction& f : Functions)
    counts.push_back(std::async(std::launch::async, [&f, Count] { return CountMisroundings(f, Count); }));
  std::printf("| function | range | arguments | kexla wrong | column wrong | double wrong | long double wrong |\n");
  std::printf("|---|---|---:|---:|---:|---:|---:|\n");
  bool exact = true;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // get waits for its thread, so rows print in table order whichever finishes first, and
    // counts[i] matches Functions[i].
    const TMisroundings m = counts[i].get();
    // With ten million arguments the factor is 0.1, so 25 misroundings print as 2.5/M.
    const double perMillion = 1e6 / static_cast<double>(Count);
    std::printf("| %s | %s | %ld | %ld (%.1f/M) | %ld | %ld (%.1f/M) | %ld (%.1f/M) |\n", Functions[i].Name,
                Functions[i].Range.Name, Count, m.Kexla, m.Kexla * perMillion, m.Column, m.System,
                m.System * perMillion, m.Extended, m.Extended * perMillion);
    // Only Kexla's scalar and column results decide the exit code; the system's misroundings are
    // just reported.
    exact = exact && m.Kexla == 0 && m.Column == 0;
  }
  return exact ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // This mode returns before Google Benchmark parses the command line, so --verify never reaches
  // it.
  if (argc == 3 && std::strcmp(argv[1], "--verify") == 0) return Verify(std::atol(argv[2]));
  RegisterTimings();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

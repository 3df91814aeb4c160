// Hosts evaluate on many threads at once: arguments whose rounding the fast kernels
// cannot decide (they take the exact fallback, all of whose state is on the caller's
// stack) give the same results from four threads running together.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include "support/nearest_oracle.h"
#include "value/elementary.h"

namespace kx {
namespace {

struct THardCase {
  TElementary Function;
  double X;
};
const THardCase Cases[] = {
#include "elementary_hard_cases.inc"
    {TElementary::Sin, 0x1.6ac5b262ca1ffp+849}, {TElementary::Cos, 0x1.6ac5b262ca1ffp+849},
    {TElementary::Exp, -745}, {TElementary::Exp, -708.5},
};

double Nearest(TElementary Function, double X) {
  switch (Function) {
    case TElementary::Sin: return NearestSin(X);
    case TElementary::Cos: return NearestCos(X);
    case TElementary::Tan: return NearestTan(X);
    case TElementary::Atan: return NearestAtan(X);
    case TElementary::Asin: return NearestAsin(X);
    case TElementary::Acos: return NearestAcos(X);
    case TElementary::Exp: return NearestExp(X);
    case TElementary::Log: return NearestLog(X);
  }
  return 0;
}

TEST(ElementaryThreads, HardCasesAgreeAcrossThreads) {
  std::vector<double> want;
  for (const THardCase& c : Cases) want.push_back(OracleNearest(c.Function, c.X));
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round)
        for (std::size_t i = 0; i < std::size(Cases); ++i)
          if (!SameDouble(Nearest(Cases[i].Function, Cases[i].X), want[i])) ++wrong;
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kx

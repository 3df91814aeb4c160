// Running a compiled list allocates nothing but string payloads and function results: the
// stack and the argument array are fixed fields. Alone in its executable, since it counts
// every allocation of the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "eval/evaluator.h"
#include "eval/operators.h"

namespace {
long Allocations = 0;
}

void* operator new(std::size_t Size) {
  ++Allocations;
  if (void* p = std::malloc(Size == 0 ? 1 : Size)) return p;
  throw std::bad_alloc();
}
// The replacement pair is malloc and free on purpose; GCC cannot see that they match.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* P) noexcept { std::free(P); }
void operator delete(void* P, std::size_t) noexcept { std::free(P); }

namespace kx {
namespace {

void Twice(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeFloat(*Result, 2 * Args[0].Payload.Float);
}

void Variable(void*, TCustomEvaluator&, const TVariableRef&, TExprValue& Value) {
  MakeInteger(Value, 5);
}

TEST(Allocation, NumericRunsAllocateNothing) {
  TCustomEvaluator e;
  e.OnGetVariable = {&Variable, nullptr};
  TExprValue v;
  auto args = std::make_unique<TParamlist>();
  auto argument = std::make_unique<TCustomEvaluator>();
  MakeFloat(v, 1.5);
  argument->AddConstant(v);
  args->Add(std::move(argument));
  e.AddCall(&Twice, std::move(args), TValueType::Float);  // TWICE(1.5) + X * 2 ^ 3
  e.AddVariable(TValueType::Integer, "X", 0, false);
  MakeInteger(v, 2);
  e.AddConstant(v);
  MakeInteger(v, 3);
  e.AddConstant(v);
  e.AddOperator(OpPower);
  e.AddOperator(OpMultiply);
  e.AddOperator(OpAdd);
  e.Execute();  // the first run lowers the list once
  const long before = Allocations;
  double sum = 0;
  for (int i = 0; i < 100; ++i) sum += e.Execute().Get().Payload.Float;
  EXPECT_EQ(Allocations, before);
  EXPECT_EQ(sum, 100 * 43.0);
}

// A numeric formula over variables read straight from their records runs on doubles.
TExprValue Cell;
const TExprValue* CellStorage(void*, const TVariableRef&) { return &Cell; }

TEST(Allocation, FormulasOnBoundVariablesAllocateNothing) {
  MakeFloat(Cell, 0.5);
  TCustomEvaluator e;
  e.OnGetVariable = {&Variable, nullptr, &CellStorage};
  TExprValue v;
  e.AddVariable(TValueType::Float, "A", 0, false);  // A * 4 - A / 2 > 1
  MakeInteger(v, 4);
  e.AddConstant(v);
  e.AddOperator(OpMultiply);
  e.AddVariable(TValueType::Float, "A", 0, false);
  MakeInteger(v, 2);
  e.AddConstant(v);
  e.AddOperator(OpDivide);
  e.AddOperator(OpSubtract);
  MakeInteger(v, 1);
  e.AddConstant(v);
  e.AddOperator(OpGreater);
  e.Execute();  // the first run lowers the list once
  const long before = Allocations;
  int trues = 0;
  for (int i = 0; i < 100; ++i) {
    Cell.Payload.Float = i * 0.01;
    trues += e.Execute().Get().Payload.Boolean;
  }
  EXPECT_EQ(Allocations, before);
  EXPECT_EQ(trues, 71);  // 3.5 A > 1 from A = 0.29 on
}

}  // namespace
}  // namespace kx

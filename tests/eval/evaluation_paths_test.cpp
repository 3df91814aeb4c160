// The stack machine takes short cuts (pushes fused into operators, variables read from
// their bound records, numeric formulas run on doubles). Each must give exactly what the
// general rules give: the same status, the same ten bytes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "eval/evaluator.h"
#include "eval/operators.h"
#include "support/unit_support.h"
#include "value/status.h"

namespace kx {
namespace {

// A status and, on success, the record as text that shows every byte that matters.
struct TOutcome {
  int16_t Status = StatusOk;
  std::string Bytes;
  bool operator==(const TOutcome& Other) const {
    return Status == Other.Status && Bytes == Other.Bytes;
  }
};

std::string BytesOf(const TExprValue& Value) {
  std::string text = std::to_string(Value.Flags) + "/" + std::to_string(Value.Type) + ":";
  if (TypeOf(Value) == TValueType::String)
    return text + std::string(TPasView(Value.Payload.String).View());
  for (const uint8_t byte : Value.Payload.Raw) text += std::to_string(byte) + ",";
  return text;
}

std::ostream& operator<<(std::ostream& Stream, const TOutcome& Outcome) {
  return Stream << Outcome.Status << " " << Outcome.Bytes;
}

TOutcome Outcome(TCustomEvaluator& E) {
  TOutcome outcome;
  outcome.Status = StatusOf([&] { outcome.Bytes = BytesOf(E.Execute().Get()); });
  if (outcome.Status != StatusOk) outcome.Bytes.clear();
  return outcome;
}

TOutcome Reference(uint8_t Code, const TExprValue& Left, const TExprValue& Right) {
  TOutcome outcome;
  outcome.Status = StatusOf([&] { outcome.Bytes = BytesOf(ApplyBinary(Code, Left, Right).Get()); });
  if (outcome.Status != StatusOk) outcome.Bytes.clear();
  return outcome;
}

TOwnedValue Integer(int32_t N) { TOwnedValue v; MakeInteger(v.Get(), N); return v; }
TOwnedValue Float(double X) { TOwnedValue v; MakeFloat(v.Get(), X); return v; }

// Values at the edges of every fast path: zeros of both signs, the ends of the Integer
// range, products beyond 32 bits, overflow, infinities, NaN, and types that never take
// a short cut.
std::vector<TOwnedValue> Samples() {
  std::vector<TOwnedValue> samples;
  for (const int32_t n : {0, 1, -7, 46341, INT32_MAX, INT32_MIN}) samples.push_back(Integer(n));
  for (const double x : {0.0, -0.0, 2.5, -1e-300, 1e308, DBL_MAX, 5e-324,
                         std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::quiet_NaN()})
    samples.push_back(Float(x));
  TOwnedValue v;
  MakeBoolean(v.Get(), 1);
  samples.push_back(std::move(v));
  MakeDate(v.Get(), 730000.5);
  samples.push_back(std::move(v));
  MakeString(v.Get(), std::string_view("ab"));
  samples.push_back(std::move(v));
  MakeChar(v.Get(), 'b');
  samples.push_back(std::move(v));
  return samples;
}

constexpr uint8_t BinaryCodes[] = {OpAdd, OpSubtract, OpMultiply, OpDivide, OpPower, OpEqual,
                                   OpNotEqual, OpGreater, OpGreaterEqual, OpLess, OpLessEqual,
                                   OpLike, OpAnd, OpOr, OpXor, OpDiv, OpMod};

// Variables named "L" and "R" held in two cells, read through the hook or, when Bound,
// straight from the cells; Calls counts what the hook was asked.
struct TCells {
  TExprValue Left, Right;
  int Calls = 0;
  const TExprValue* Cell(const TVariableRef& Variable) {
    return Variable.Name.View() == "L" ? &Left : &Right;
  }
  static void Get(void* Context, TCustomEvaluator&, const TVariableRef& Variable,
                  TExprValue& Value) {
    auto* cells = static_cast<TCells*>(Context);
    ++cells->Calls;
    CopyValue(Value, *cells->Cell(Variable));
  }
  static const TExprValue* Storage(void* Context, const TVariableRef& Variable) {
    return static_cast<TCells*>(Context)->Cell(Variable);
  }
  void Attach(TCustomEvaluator& E, bool Bound) {
    E.OnGetVariable = {&Get, this, Bound ? &Storage : nullptr};
  }
};

// A function returning the cell named by its user data: declared ANY, so the operators
// must go by what arrives.
TExprValue* CallResult = nullptr;
void Echo(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  CopyValue(*Result, *CallResult);
}

enum TShape { BoundBoth, HookedBoth, ConstantLeft, ConstantRight, FromStack, FromCalls };
constexpr TShape Shapes[] = {BoundBoth, HookedBoth, ConstantLeft, ConstantRight, FromStack,
                             FromCalls};

// L Code R with the operands arriving as Shape says.
void Build(TCustomEvaluator& E, TCells& Cells, TShape Shape, uint8_t Code) {
  Cells.Attach(E, Shape != HookedBoth);
  const auto variable = [&](const char* Name, const TExprValue& Cell) {
    E.AddVariable(TypeOf(Cell), Name, 0, false);
  };
  const auto constant = [&](const TExprValue& Cell) {
    TExprValue copy;  // the instruction takes an owning record over
    CopyValue(copy, Cell);
    E.AddConstant(copy);
  };
  if (Shape == FromCalls) {
    E.AddCall(&Echo, nullptr, TValueType::ANY);
    E.AddVariable(TypeOf(Cells.Right), "R", 0, false);
  } else if (Shape == ConstantLeft) {
    constant(Cells.Left);
    variable("R", Cells.Right);
  } else {
    variable("L", Cells.Left);
    if (Shape == ConstantRight) {
      constant(Cells.Right);
    } else {
      variable("R", Cells.Right);
    }
  }
  if (Shape == FromStack) E.AddOperator(OpPlus);  // unchanged, but no push to fuse
  E.AddOperator(Code);
}

TEST(EvaluationPaths, EveryOperatorGivesWhatTheGeneralRulesGive) {
  const std::vector<TOwnedValue> samples = Samples();
  int compared = 0;
  for (const TShape shape : Shapes) {
    for (const uint8_t code : BinaryCodes) {
      for (const TOwnedValue& left : samples) {
        for (const TOwnedValue& right : samples) {
          TCells cells;
          CopyValue(cells.Left, left.Get());
          CopyValue(cells.Right, right.Get());
          CallResult = &cells.Left;
          const TOutcome expected = Reference(code, left.Get(), right.Get());
          TCustomEvaluator e;
          Build(e, cells, shape, code);
          for (int run = 0; run < 2; ++run) {  // a run leaves nothing behind for the next
            ASSERT_EQ(Outcome(e), expected) << "shape " << shape << " code " << int(code)
                                        << " left " << BytesOf(left.Get()) << " right "
                                        << BytesOf(right.Get());
          }
          FreeValue(cells.Left);
          FreeValue(cells.Right);
          ++compared;
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

// Random formulas over Integer and Float variables and constants: bound to their records
// they run on doubles, through the hook by the general rules; both must agree, also when
// an operation in the middle overflows, divides by zero or meets NaN.
TEST(EvaluationPaths, NumericFormulasAgreeWithTheGeneralRules) {
  const std::vector<TOwnedValue> samples = Samples();
  std::vector<const TOwnedValue*> numbers;
  for (const TOwnedValue& v : samples)
    if (TypeOf(v.Get()) == TValueType::Integer || TypeOf(v.Get()) == TValueType::Float)
      numbers.push_back(&v);
  uint32_t seed = 12345;
  auto next = [&](uint32_t Limit) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % Limit;
  };
  constexpr uint8_t arithmetic[] = {OpAdd, OpSubtract, OpMultiply, OpDivide};
  constexpr uint8_t comparisons[] = {OpEqual, OpNotEqual, OpGreater, OpGreaterEqual, OpLess,
                                     OpLessEqual};
  int numericRuns = 0;
  for (int formula = 0; formula < 3000; ++formula) {
    TCells cells;
    CopyValue(cells.Left, numbers[next(numbers.size())]->Get());
    CopyValue(cells.Right, numbers[next(numbers.size())]->Get());
    TCustomEvaluator bound, hooked;
    cells.Attach(bound, true);
    cells.Attach(hooked, false);
    // A postfix list: operands while fewer than two wait, operators when the dice say.
    int depth = 0;
    const int length = 2 + static_cast<int>(next(14));
    for (int i = 0; i < length || depth > 1; ++i) {
      const bool operand = depth < 2 || (i < length && depth < 15 && next(2) == 0);
      for (TCustomEvaluator* e : {&bound, &hooked}) {
        if (operand) {
          const uint32_t pick = seed % 3;
          if (pick == 0) e->AddConstant(numbers[(seed >> 8) % numbers.size()]->Get());  // scalar
          if (pick == 1) e->AddVariable(TypeOf(cells.Left), "L", 0, false);
          if (pick == 2) e->AddVariable(TypeOf(cells.Right), "R", 0, false);
        } else if (seed % 7 == 0) {
          e->AddOperator(OpNegate);
        } else {
          e->AddOperator(arithmetic[(seed >> 4) % 4]);
        }
      }
      if (operand) ++depth;
      if (!operand && seed % 7 != 0) --depth;
      next(1000);
    }
    if (next(2) == 0) {  // a comparison at the end
      for (TCustomEvaluator* e : {&bound, &hooked}) {
        e->AddVariable(TypeOf(cells.Left), "L", 0, false);
        e->AddOperator(comparisons[seed % 6]);
      }
    }
    const TOutcome general = Outcome(hooked);
    const int callsBefore = cells.Calls;
    ASSERT_EQ(Outcome(bound), general) << DumpInstructions(hooked) << " L " << BytesOf(cells.Left)
                                   << " R " << BytesOf(cells.Right);
    if (cells.Calls == callsBefore) ++numericRuns;  // the bound run never asked the hook
    FreeValue(cells.Left);
    FreeValue(cells.Right);
  }
  EXPECT_GT(numericRuns, 2000);
}

// The prefix signs on an operator's result, which formulas on doubles apply themselves.
TEST(EvaluationPaths, PrefixSignsAgreeWithTheGeneralRules) {
  for (const TOwnedValue& sample : Samples()) {
    for (const uint8_t code : {OpNegate, OpPlus, OpNot}) {
      TCells cells;
      CopyValue(cells.Left, sample.Get());
      MakeInteger(cells.Right, 0);
      TCustomEvaluator bound, hooked;
      cells.Attach(bound, true);
      cells.Attach(hooked, false);
      for (TCustomEvaluator* e : {&bound, &hooked}) {
        e->AddVariable(TypeOf(cells.Left), "L", 0, false);
        e->AddVariable(TValueType::Integer, "R", 0, false);
        e->AddOperator(OpSubtract);
        e->AddOperator(code);
      }
      EXPECT_EQ(Outcome(bound), Outcome(hooked)) << BytesOf(sample.Get()) << " " << int(code);
      FreeValue(cells.Left);
    }
  }
}

TEST(EvaluationPaths, BoundVariablesFollowTheirRecordAndTheHooks) {
  TCells cells;
  MakeFloat(cells.Left, 2);
  MakeFloat(cells.Right, 3);
  TCustomEvaluator e;
  cells.Attach(e, true);
  e.AddVariable(TValueType::Float, "L", 0, false);
  e.AddVariable(TValueType::Float, "R", 0, false);
  e.AddOperator(OpMultiply);
  EXPECT_EQ(Outcome(e).Bytes, BytesOf(Float(6).Get()));
  cells.Right.Payload.Float = 4;  // a host writing through the variable's address
  EXPECT_EQ(Outcome(e).Bytes, BytesOf(Float(8).Get()));
  EXPECT_EQ(cells.Calls, 0);
  // A dropped variable is left as NoValue: "Missing variable", as the hook would say.
  InitValue(cells.Right, TValueType::NoValue);
  EXPECT_EQ(Outcome(e).Status, StatusMissingVariable);
  MakeFloat(cells.Right, 5);
  // Hooks replaced after the first run: the next run asks the new ones.
  TCells other;
  MakeFloat(other.Left, 10);
  MakeFloat(other.Right, 10);
  other.Attach(e, false);
  EXPECT_EQ(Outcome(e).Bytes, BytesOf(Float(100).Get()));
  EXPECT_EQ(other.Calls, 2);
  other.Attach(e, true);
  EXPECT_EQ(Outcome(e).Bytes, BytesOf(Float(100).Get()));
  EXPECT_EQ(other.Calls, 2);
}

TEST(EvaluationPaths, BracketedVariablesUseTheirOwnHook) {
  TCells plain, bracketed;
  MakeInteger(plain.Right, 1);
  MakeInteger(bracketed.Right, 40);
  TCustomEvaluator e;
  plain.Attach(e, true);
  e.OnGetBracketVariable = {&TCells::Get, &bracketed, &TCells::Storage};
  e.AddVariable(TValueType::Integer, "R", 0, false);
  e.AddVariable(TValueType::Integer, "[R]", 0, true);
  e.AddOperator(OpAdd);
  EXPECT_EQ(Outcome(e).Bytes, BytesOf(Integer(41).Get()));
  e.OnGetBracketVariable = {&TCells::Get, &plain, nullptr};  // now through the hook
  EXPECT_EQ(Outcome(e).Bytes, BytesOf(Integer(2).Get()));
  EXPECT_EQ(plain.Calls, 1);
}

// A constant converted in place after its step was made, and an assignment made of the
// list's last variable: the steps follow the list.
TEST(EvaluationPaths, StepsFollowChangesToTheList) {
  TCustomEvaluator e;
  TExprValue v;
  MakeInteger(v, 2);
  e.AddConstant(v);
  e.AddConversion(TValueType::Float);
  EXPECT_EQ(Outcome(e).Bytes, BytesOf(Float(2).Get()).replace(0, 1, "5"));  // ConstantMark kept

  struct TTarget {
    std::string Stored;
    static void Set(void* Context, TCustomEvaluator&, const TVariableRef&, TExprValue& Value) {
      static_cast<TTarget*>(Context)->Stored = BytesOf(Value);
    }
  } target;
  TCells cells;
  MakeFloat(cells.Left, 1.5);
  TCustomEvaluator a;
  cells.Attach(a, true);
  a.OnSetVariable = {&TTarget::Set, &target};
  a.AddVariable(TValueType::Float, "X", 0, false);
  a.MakeAssignment();
  a.AddVariable(TValueType::Float, "L", 0, false);
  a.AddVariable(TValueType::Float, "L", 0, false);
  a.AddOperator(OpAdd);
  EXPECT_EQ(Outcome(a).Bytes, BytesOf(Float(3).Get()));
  EXPECT_EQ(target.Stored, BytesOf(Float(3).Get()));
}

}  // namespace
}  // namespace kx

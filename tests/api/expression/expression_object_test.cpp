// The expression object as C++ code uses it: failures passed on with RaiseErrors, the
// OnError hook, and the own variables that compiled formulas refer to and keep alive.
#include "api/expression/custom_expression.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/expression/session.h"
#include "api/startup.h"
#include "eval/evaluator.h"

namespace kx {
namespace {

class ExpressionObject : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartLibrary(); }
};

struct TErrorLog {
  std::vector<int16_t> Codes;
  static void Record(void* Context, TCustomExpression&, int16_t Code) {
    static_cast<TErrorLog*>(Context)->Codes.push_back(Code);
  }
};

TEST_F(ExpressionObject, RaiseErrorsPassesCompileFailuresOn) {
  TCustomExpression expression;
  ASSERT_TRUE(expression.RaiseErrors);
  expression.SetExpression("2*3");
  ASSERT_TRUE(expression.HoldsText());
  try {
    expression.SetExpression("(1");
    FAIL() << "no failure passed on";
  } catch (const EKXParserError& error) {
    EXPECT_EQ(error.Code, StatusParenthesisExpected);
    EXPECT_EQ(expression.ErrorPos, error.Position);
  }
  EXPECT_EQ(expression.Status, StatusParenthesisExpected);
  EXPECT_FALSE(expression.HoldsText());
  // A failure without a position of its own is placed before the token being read.
  EXPECT_THROW(expression.SetExpression("1+"), EExpressionError);
  EXPECT_EQ(expression.Status, StatusMissingOperand);
  EXPECT_EQ(expression.ErrorPos, 2);
  // No variables without an owner that resolves them.
  EXPECT_THROW(expression.SetExpression("X"), EKXParserError);
  EXPECT_EQ(expression.Status, StatusUnknownIdentifier);
}

TEST_F(ExpressionObject, RaiseErrorsPassesEvaluationFailuresOnAndKeepsTheFormula) {
  TCustomExpression expression;
  expression.SetExpression("1 / 0");
  EXPECT_THROW(expression.Evaluate(), EKXException);
  EXPECT_EQ(expression.Status, StatusDivisionByZero);
  EXPECT_EQ(expression.GetText(), "1 / 0");
  EXPECT_THROW(expression.SetStatus(StatusOutOfRange), EKXException);
  EXPECT_EQ(expression.Status, StatusOutOfRange);
  expression.RaiseErrors = false;
  expression.SetStatus(StatusOutOfRange);
  expression.SetStatus(StatusOk);
  EXPECT_EQ(expression.Status, StatusOk);
}

TEST_F(ExpressionObject, OnErrorHearsEveryRecordedFailureWhenNothingIsRaised) {
  TCustomExpression expression;
  TErrorLog log;
  expression.RaiseErrors = false;
  expression.OnError = {&TErrorLog::Record, &log};
  expression.SetExpression("1 +");
  expression.SetExpression("8 / 0");
  EXPECT_EQ(expression.Evaluate().Get().Type, static_cast<uint8_t>(TValueType::NoValue));
  expression.SetExpression(nullptr);  // clearing records nothing
  EXPECT_EQ(log.Codes, (std::vector<int16_t>{StatusMissingOperand, StatusDivisionByZero}));
  // A list that does not type: the answer is NoValue, the code recorded and reported.
  expression.Evaluator->AddConstant([] { TExprValue v; MakeInteger(v, 1); return v; }());
  expression.Evaluator->AddConstant([] { TExprValue v; MakeInteger(v, 2); return v; }());
  EXPECT_EQ(expression.GetResultType(), TValueType::NoValue);
  EXPECT_EQ(expression.Status, StatusMissingOperator);
  EXPECT_EQ(log.Codes.back(), StatusMissingOperator);
  expression.RaiseErrors = true;
  EXPECT_THROW(expression.GetResultType(), EExpressionError);
}

TEST_F(ExpressionObject, OwnVariablesCompileAsOwnReferencesThatKeepTheirRecord) {
  TSession session(0);
  EXPECT_FALSE(session.RaiseErrors);
  TBufParser parser;
  session.InstallHooks(parser);  // every list its compilations make comes from the session
  ASSERT_TRUE(static_cast<bool>(parser.OnCreateList));
  ASSERT_EQ(session.NewVariable("A", static_cast<uint8_t>(TValueType::Integer)), StatusOk);
  ASSERT_EQ(session.NewVariable("B", static_cast<uint8_t>(TValueType::Integer)), StatusOk);
  session.SetExpression("b + a + MAX(a, 1)");
  ASSERT_EQ(session.Status, StatusOk);
  EXPECT_EQ(DumpInstructions(*session.Evaluator), "B A + MAX(A (F), 1.0) +");
  const TInstruction* first = session.Evaluator->Instruction(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Variable.Kind, TVariableKind::Own);
  EXPECT_EQ(first->Variable.VarData, 0);
  const TSessionVar* b = session.FindOwnVariable("B");
  EXPECT_EQ(first->Variable.Own.get(), b);
  // Dropped, the record lives on in the formula, marked, and the formula fails on it.
  ASSERT_EQ(session.DropVariable("B"), StatusOk);
  EXPECT_EQ(first->Variable.Own.get(), b);
  EXPECT_TRUE(first->Variable.Own->Dropped);
  EXPECT_EQ(session.Evaluate().Get().Type, static_cast<uint8_t>(TValueType::NoValue));
  EXPECT_EQ(session.Status, StatusMissingVariable);
}

}  // namespace
}  // namespace kx

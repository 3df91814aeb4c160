// Start-up and shut-down as unit-test executables drive them (without the shared object).
#include <gtest/gtest.h>

#include <memory>

#include "api/expression/session.h"
#include "api/handle_table.h"
#include "api/startup.h"
#include "eval/numeric_calls.h"
#include "functions/random.h"
#include "symbols/routines.h"
#include "symbols/symbol_table.h"
#include "value/conversions.h"

namespace kx {
namespace {

void Nothing(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t) {}

TEST(Startup, RunsOncePerLoadAndAgainAfterShutdown) {
  StartLibrary();
  ASSERT_NE(SymbolTable, nullptr);
  const uint16_t functions = SymbolTable->FunctionCount();
  EXPECT_GT(functions, 100);
  EXPECT_EQ(DateFailValue, 36160.0);
  TExprValue truth;
  ASSERT_TRUE(SymbolTable->FindConstant("TRUE", truth));
  EXPECT_EQ(RegisterHostFunction("HOST", TValueType::Float, "", 0, &Nothing), FirstHostId);
  StartLibrary();  // a second call registers nothing twice
  EXPECT_EQ(SymbolTable->FunctionCount(), functions + 1);

  const int32_t slot = AllocateHandle();
  ASSERT_EQ(slot, 0);
  StoreHandle(slot, std::make_unique<TSession>(0));
  StopLibrary();  // destroys the expression still held, then the tables
  EXPECT_EQ(SymbolTable, nullptr);
  EXPECT_EQ(SharedRandom, nullptr);
  EXPECT_EQ(LogicalTexts, nullptr);
  EXPECT_EQ(NumericForms, nullptr);
  EXPECT_EQ(HandleSlotCount(), 0);

  // A new start is a fresh library: the built-ins alone, host ids from the first again.
  StartLibrary();
  ASSERT_NE(SymbolTable, nullptr);
  EXPECT_EQ(SymbolTable->FunctionCount(), functions);
  EXPECT_EQ(HandleSlotCount(), 0);
  EXPECT_EQ(RegisterHostFunction("HOST", TValueType::Float, "", 0, &Nothing), FirstHostId);
  StopLibrary();
}

}  // namespace
}  // namespace kx

// Start-up and shut-down as unit-test executables drive them (without the shared object).
#include <gtest/gtest.h>

#include <memory>

#include "api/expression/session.h"
#include "api/handle_table.h"
#include "api/startup.h"
#include "symbols/symbol_table.h"
#include "value/conversions.h"

namespace kx {
namespace {

TEST(Startup, RunsOncePerLoadAndAgainAfterShutdown) {
  StartLibrary();
  ASSERT_NE(SymbolTable, nullptr);
  const uint16_t functions = SymbolTable->FunctionCount();
  EXPECT_GT(functions, 100);
  EXPECT_EQ(DateFailValue, 36160.0);
  TExprValue truth;
  ASSERT_TRUE(SymbolTable->FindConstant("TRUE", truth));
  StartLibrary();  // a second call registers nothing twice
  EXPECT_EQ(SymbolTable->FunctionCount(), functions);

  const int32_t slot = AllocateHandle();
  ASSERT_EQ(slot, 0);
  StoreHandle(slot, std::make_unique<TSession>(0));
  StopLibrary();  // destroys the expression still held, then the tables
  EXPECT_EQ(SymbolTable, nullptr);
  EXPECT_EQ(HandleSlotCount(), 0);

  StartLibrary();
  ASSERT_NE(SymbolTable, nullptr);
  EXPECT_EQ(SymbolTable->FunctionCount(), functions);
  EXPECT_EQ(HandleSlotCount(), 0);
  StopLibrary();
}

}  // namespace
}  // namespace kx

// Host ids come back as 16-bit signed results: once they would no longer fit, registration
// is refused instead of handing out a negative id. The counter belongs to the table, so a
// fresh table starts again at the first host id.
#include <gtest/gtest.h>

#include "symbols/routines.h"
#include "symbols/symbol_table.h"
#include "value/status.h"

namespace kx {
namespace {

void Nothing(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t) {}

TEST(HostIds, RunningOutIsRefused) {
  TSymTab table;
  SymbolTable = &table;
  ASSERT_EQ(RegisterFunction(7100, "SIN", TValueType::Float, "f", 1, &Nothing), StatusOk);
  const int16_t first = RegisterHostFunction("FIRST", TValueType::Float, "", 0, &Nothing);
  ASSERT_EQ(first, static_cast<int16_t>(FirstHostId));
  int refusedAsDuplicate = 0;
  int16_t status = StatusDuplicateIdentifier;
  while (status == StatusDuplicateIdentifier && refusedAsDuplicate < 40000) {
    status = RegisterHostFunction("SIN", TValueType::Float, "", 0, &Nothing);
    if (status == StatusDuplicateIdentifier) ++refusedAsDuplicate;
  }
  EXPECT_EQ(status, StatusOutOfRange);
  EXPECT_EQ(refusedAsDuplicate, INT16_MAX - FirstHostId);  // ids 9001 .. 32767
  EXPECT_EQ(RegisterHostFunction("LAST", TValueType::Float, "", 0, &Nothing), StatusOutOfRange);
  EXPECT_EQ(SymbolTable->FindFunction("LAST"), nullptr);
  SymbolTable = nullptr;
  TSymTab fresh;
  uint16_t id = 0;
  ASSERT_TRUE(fresh.TakeHostId(id));
  EXPECT_EQ(id, FirstHostId);
}

}  // namespace
}  // namespace kx

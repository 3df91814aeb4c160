// Evaluating a numeric formula allocates nothing: not through the pointer path, not with
// host variables, not with function calls. Alone in its executable, since it counts every
// allocation of the process.
#include <gtest/gtest.h>

#include "api/api_support.h"

long AllocationsMade();

namespace kxtest {
namespace {

int16_t HostGet(const char*, TExprValue* Value, int32_t, int32_t) {
  Value->Payload.Float = 0.5;
  return Ok;
}
int16_t HostFind(const char*, uint8_t* Type, int32_t* Data, int32_t) {
  *Type = KX_FLOAT;
  *Data = 0;
  return Ok;
}

TEST(EvaluationAllocations, NumericFormulasAllocateNothing) {
  THandle own, host;
  ASSERT_EQ(KXADDVARIABLE(own.Id, "A", KX_FLOAT), Ok);
  ASSERT_EQ(KXADDVARIABLE(own.Id, "I", KX_INTEGER), Ok);
  uint8_t type = 0;
  void* address = nullptr;
  ASSERT_EQ(KXGETVARPTR(own.Id, "A", &type, &address), Ok);
  double* a = static_cast<double*>(address);
  ASSERT_EQ(KXSETVARIABLECALLBACKS(host.Id, &HostFind, &HostGet, nullptr, 0), Ok);
  struct TCase { int32_t Handle; const char* Formula; };
  for (const TCase& c : {TCase{own.Id, "1 + A * (2 + A * (3 + A * (4 + A * 5)))"},
                         TCase{own.Id, "A / (I + 1) + SQRT(A) * MAX(A, I, 2)"},
                         TCase{host.Id, "X * Y + ABS(X - 1) / 3"}}) {
    const long compiling = AllocationsMade();
    ASSERT_EQ(KXSETEXPRESSION(c.Handle, c.Formula), Ok) << c.Formula;
    if (AllocationsMade() == compiling) GTEST_SKIP() << "allocations are not counted here";
    double x = 0;
    ASSERT_EQ(KXGETFLOATRESULT(c.Handle, &x), Ok) << c.Formula;  // a first run may settle in
    const long before = AllocationsMade();
    for (int i = 0; i < 1000; ++i) {
      *a = i * 0.25;
      ASSERT_EQ(KXGETFLOATRESULT(c.Handle, &x), Ok) << c.Formula;
      TExprValue v;
      ASSERT_EQ(KXEVALUATEPRIM(c.Handle, &v), Ok) << c.Formula;
      KXFREEVALUE(&v);
    }
    EXPECT_EQ(AllocationsMade(), before) << c.Formula;
  }
}

}  // namespace
}  // namespace kxtest

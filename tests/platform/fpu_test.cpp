// The floating-point fault flags: faults of double (SSE) and long double (x87) work are
// raised as their failure kinds and then cleared; underflow and inexact never fault.
#include "value/float_faults.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "support/unit_support.h"

namespace kx {
namespace {

volatile double Zero = 0, Tiny = DBL_MIN, One = 1;
volatile long double Huge = LDBL_MAX;

TEST(FloatFaults, EachKindIsRaisedOnceThenCleared) {
  struct TCase { const char* Name; void (*Compute)(); int16_t Status; };
  const TCase cases[] = {
      {"0/0 in double", [] { Zero = Zero / Zero; }, StatusUndefinedFloat},
      {"1/0 in double", [] { One = One / Zero; }, StatusDivisionByZero},
      {"overflow in long double", [] { Huge = Huge * 2; }, StatusFloatOverflow},
      {"underflow and inexact", [] { Tiny = Tiny * Tiny; }, StatusOk},
  };
  for (const TCase& c : cases) {
    Zero = 0, Tiny = DBL_MIN, One = 1, Huge = LDBL_MAX;
    ClearFloatFaults();
    c.Compute();
    EXPECT_EQ(StatusOf([] { RaiseFloatFaults(); }), c.Status) << c.Name;
    EXPECT_EQ(PendingFloatFaults(), 0) << c.Name;
    EXPECT_EQ(StatusOf([] { RaiseFloatFaults(); }), StatusOk) << c.Name;
  }
}

TEST(FloatFaults, ClearingForgetsEarlierFaultsAndInvalidComesFirst) {
  Zero = 0;
  One = One / Zero;  // a fault left over from before the computation
  ClearFloatFaults();
  EXPECT_EQ(PendingFloatFaults(), 0);
  One = One / Zero;
  Zero = Zero / Zero;
  EXPECT_EQ(StatusOf([] { RaiseFloatFaults(); }), StatusUndefinedFloat);
}

}  // namespace
}  // namespace kx

// The rules of Integer, Float, Date and Boolean operands. Faults are found from the
// values: only a result that is not finite asks the flags; a NaN compared is decided here.
#include <cmath>

#include "eval/operator_rules.h"
#include "value/conversions.h"
#include "value/float_faults.h"
#include "value/power.h"
#include "value/status.h"

namespace kx {

namespace {

TOwnedValue Integer(int32_t N) { TOwnedValue v; MakeInteger(v.Get(), N); return v; }
TOwnedValue Float(double X) { TOwnedValue v; MakeFloat(v.Get(), X); return v; }
TOwnedValue Boolean(bool B) { TOwnedValue v; MakeBoolean(v.Get(), B ? 1 : 0); return v; }
TOwnedValue Date(double X) { TOwnedValue v; MakeDate(v.Get(), X); return v; }

// + - * / of doubles, or the comparison, with the fault the arithmetic raised.
double CheckedArithmetic(uint8_t Code, double L, double R) {
  const double x = FloatArithmetic(Code, L, R);
  if (IsFiniteValue(x)) return x;
  return ProbeFloatFaults(L, R, [Code](double A, double B) { return FloatArithmetic(Code, A, B); });
}
bool CheckedComparison(uint8_t Code, double L, double R) {
  // An ordered comparison with NaN is an invalid operation. Some compilers compare so
  // that the processor raises the flag, others do not: so it is not left to them.
  if (std::isunordered(L, R) && Code != OpEqual && Code != OpNotEqual) throw EInvalidOp();
  return Compared(Code, L, R);
}

}  // namespace

TOwnedValue ApplyIntegerBinary(uint8_t Code, int32_t Left, int32_t Right) {
  switch (Code) {
    // Formed in floating point, so a product beyond 32 bits is not wrapped first.
    case OpMultiply: return Float(static_cast<double>(Left) * static_cast<double>(Right));
    case OpDivide:
      if (Right == 0) throw EKXException(StatusDivisionByZero);
      return Float(static_cast<double>(Left) / static_cast<double>(Right));
    case OpPower: return Float(Power(Left, Right));
    case OpDiv: case OpMod:
      if (Right == 0) throw EDivByZero();
      return Integer(IntegerArithmetic(Code, Left, Right));
    default:
      if (IsComparison(Code)) return Boolean(Compared(Code, Left, Right));
      return Integer(IntegerArithmetic(Code, Left, Right));
  }
}

TOwnedValue ApplyFloatBinary(uint8_t Code, double Left, double Right) {
  switch (Code) {
    case OpMod:
      return ApplyIntegerBinary(OpMod, TruncateToInteger(Left), TruncateToInteger(Right));
    case OpPower: return Float(Power(Left, Right));
    case OpDivide:
      if (Right == 0) throw EKXException(StatusDivisionByZero);
      return Float(CheckedArithmetic(Code, Left, Right));
    default:
      if (IsComparison(Code)) return Boolean(CheckedComparison(Code, Left, Right));
      return Float(CheckedArithmetic(Code, Left, Right));
  }
}

TOwnedValue ApplyDateBinary(uint8_t Code, double Left, double Right) {
  if (IsComparison(Code)) return Boolean(CheckedComparison(Code, Left, Right));
  return Date(CheckedArithmetic(Code, Left, Right));
}

TOwnedValue ApplyBooleanBinary(uint8_t Code, uint8_t Left, uint8_t Right) {
  switch (Code) {
    case OpAdd: case OpOr: return Boolean(Left != 0 || Right != 0);
    case OpAnd: return Boolean(Left != 0 && Right != 0);
    case OpXor: {
      TOwnedValue v;
      MakeBoolean(v.Get(), static_cast<uint8_t>(Left ^ Right));
      return v;
    }
    case OpEqual: case OpNotEqual: return Boolean(Compared(Code, Left, Right));
    default:  // ordered: true > false
      return Boolean(Compared(Code, static_cast<int8_t>(Left), static_cast<int8_t>(Right)));
  }
}

}  // namespace kx

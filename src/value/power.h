// The power function shared by the ^ operator and the numeric built-ins. It works through
// a reduced-precision real: a 40-bit significand (implicit leading 1), magnitudes from
// 2^-128 to just under 2^127 (about 2.9e-39 to 1.7e38), rounding to nearest, ties away
// from zero. Results therefore carry about 12 significant digits.
#pragma once

namespace kx {

// Base ^ Exponent. Exponent 0 gives 1; base 0 gives 0 for a positive exponent and a
// division by zero (EZeroDivide, status 14) for a negative one. A negative base with a
// whole-number exponent gives the sign (-1)^Exponent; with any other exponent the sign
// of the base carries over ((-8) ^ (1/3) = -2). A negative exponent takes the reciprocal
// of |Base| ^ |Exponent|. An operand or intermediate beyond the reduced range throws
// EOverflow (22); one below it becomes 0 (and its reciprocal EZeroDivide, 14); a NaN
// operand throws EInvalidOp (25).
double Power(double Base, double Exponent);

// X rounded to the reduced format; throws EOverflow beyond its range, EInvalidOp for NaN.
long double RoundReduced(long double X);

}  // namespace kx

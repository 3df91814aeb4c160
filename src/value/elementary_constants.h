// The constants the elementary kernels share with their column forms.
#pragma once

#include <cstdint>

namespace kx {

// ln 2/256 as a part of 34 bits (k times it is exact for every k used) and the rest.
constexpr double Ln2By256High = 0x1.62e42fef80000p-9;
constexpr double Ln2By256Low = 0x1.1cf79abc9e3b4p-44;
constexpr double InverseLn2By256 = 0x1.71547652b82fep+8;
// ln 2 as a part of 42 bits (e times it is exact) and the rest.
constexpr double Ln2High = 0x1.62e42fefa3800p-1;
constexpr double Ln2Low = 0x1.ef35793c76730p-45;
constexpr uint64_t SqrtHalfBits = 0x3fe6a09e667f3bcd;  // sqrt(1/2)

// The short evaluation of e^x serves |x| < 708 (a normal result); its error is below
// 2^-62.4 of the result (see elementary_exp_log.h).
constexpr double ExpShortBound = 0x1p-62;
constexpr uint64_t ExpShortLimitBits = 0x4086200000000000;  // 708

// pi/2 in three parts for the reduction of the circular functions (k times the first
// two is exact), and 2/pi.
constexpr double TwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double HalfPi1 = 0x1.921fb54400000p+0;  // 33 bits
constexpr double HalfPi2 = 0x1.0b4611a600000p-34;  // 33 bits
constexpr double HalfPi3 = 0x1.3198a2e037073p-69;
// The bound of the sine and cosine kernels (see elementary_trig.h).
constexpr double SinCosBound = 0x1p-66;

}  // namespace kx

// The fixed-point text of STR with decimals.
#pragma once

#include <cstdint>
#include <string>

namespace kx {

// X reduced to 18 significant digits, rounded at min(D, 18) decimals where D is the low
// byte of Decimals; the point is always '.'. From 1e36 on the text is scientific
// ("d.ddddddddddddddddd" "E" sign and four exponent digits). D = 255 (decimals -1) asks
// for the shortest text: trailing zeros of the digits go, then a bare '.'.
std::string FixedText(double X, int32_t Decimals);

}  // namespace kx

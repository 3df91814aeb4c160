// The constant tables of the elementary functions (generated, see elementary_tables.cpp).
#pragma once

#include <cstdint>

namespace kx {

struct TConstantPair {  // a real number as Hi + Lo, Hi the nearest double to it
  double Hi;
  double Lo;
};

// 2^(j/256), j = 0 … 255.
extern const TConstantPair ExpTable[256];

// For a significand m in [sqrt(1/2), sqrt(2)) and j = m*256 rounded: the double C nearest
// 256/j, so m*C is within 2^-8.5 of 1, and -ln C.
constexpr int LogTableFirst = 181;
constexpr int LogTableSize = 182;
struct TLogRow {
  double C;
  TConstantPair MinusLogC;
};
extern const TLogRow LogTable[LogTableSize];

// sin and cos of i/128, i = 0 … 102 (a reduced angle is at most pi/4, a little beyond).
constexpr int SinCosTableSize = 103;
struct TSinCosRow {
  TConstantPair Sin;
  TConstantPair Cos;
};
extern const TSinCosRow SinCosTable[SinCosTableSize];
extern const TConstantPair TanTable[SinCosTableSize];  // tan(i/128)

// arctan(i/128), i = 0 … 128.
constexpr int AtanTableSize = 129;
extern const TConstantPair AtanTable[AtanTableSize];

// arcsin(c + h) = A0 + A1 h + A[0] h^2 + … + A[7] h^9 near c = j/128, j = 0 … 91 (up to
// sqrt(1/2); beyond, the series is taken at sqrt((1 - a)/2)).
constexpr int AsinSeriesTableSize = 92;
struct TAsinSeriesRow {
  TConstantPair A0;
  TConstantPair A1;
  double A[8];
};
extern const TAsinSeriesRow AsinSeriesTable[AsinSeriesTableSize];

// The binary digits of 2/pi after the point, 64 a word, most significant first: enough
// for the reduction of every finite double.
constexpr int TwoOverPiChunks = 24;
extern const uint64_t TwoOverPiBits[TwoOverPiChunks];

}  // namespace kx

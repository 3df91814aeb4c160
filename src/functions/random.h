// The library's one random-number generator: the universal generator of Marsaglia, Zaman
// and Tsang, whose every value is a multiple of 2^-24.
#pragma once

#include <cstdint>

namespace kx {

class TRandom {
 public:
  // Seeds above 31328 and 30081 are clamped to those limits, not wrapped.
  TRandom(uint16_t IJ, uint16_t KL);
  long double Next();  // 0 <= u < 1
  long double NextScaled(int32_t N);
  // Hi - Lo wraps in 32 bits, as the generator's callers have always seen it do.
  long double NextBetween(int32_t Lo, int32_t Hi);

 private:
  long double U[98];  // U[1] .. U[97]; U[0] unused so the indexes read as the algorithm's
  long double C, CD, CM;
  uint8_t I97, J97;
};

// A generator seeded from the millisecond tick counter and a time-of-day seeded generator,
// so the sequence differs from one load to the next: how start-up makes the shared one.
TRandom SeededRandom();

// The shared generator: a part of the library state, which points this at it while the
// library runs; nullptr before start-up and after shut-down.
extern TRandom* SharedRandom;

// One draw of the shared sequence by RAND's argument count (0: [0, 1); 1: [0, N); 2:
// [Lo, Hi)), under the generator's lock: threads share one sequence and never see the
// same draw twice. 0 without a generator (no formula can call RAND before start-up).
long double DrawShared(int ArgCount, int32_t N, int32_t Hi);

}  // namespace kx

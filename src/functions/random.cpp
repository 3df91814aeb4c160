// The library's one random-number generator.
#include "functions/random.h"

#include <mutex>
#include <random>

#include "platform/clock.h"

namespace kx {

TRandom* SharedRandom = nullptr;

namespace {

// Constant-initialised, so no allocation can fail for it, and nothing to destroy: it
// outlives static destructors, as the library state does.
std::mutex RandomMutex;
std::mutex& RandomLock() { return RandomMutex; }

// The second seed: the local time of day in milliseconds.
uint32_t TimeOfDaySeed() {
  const TLocalDateTime now = LocalDateTime();
  return now.Hour * 3600000u + now.Minute * 60000u + now.Second * 1000u + now.Hundredths * 10u;
}

}  // namespace

TRandom::TRandom(uint16_t IJ, uint16_t KL) {
  if (IJ > 31328) IJ = 31328;
  if (KL > 30081) KL = 30081;
  // With the clamped seeds no intermediate value exceeds 178 * 178, so 16 bits suffice.
  uint16_t i = static_cast<uint16_t>((IJ / 177) % 177 + 2);
  uint16_t j = static_cast<uint16_t>(IJ % 177 + 2);
  uint16_t k = static_cast<uint16_t>((KL / 169) % 178 + 1);
  uint16_t l = static_cast<uint16_t>(KL % 169);
  U[0] = 0;
  for (int n = 1; n <= 97; ++n) {
    long double s = 0, t = 0.5L;
    for (int bit = 0; bit < 24; ++bit) {
      const uint16_t m = static_cast<uint16_t>((((i * j) % 179) * k) % 179);
      i = j;
      j = k;
      k = m;
      l = static_cast<uint16_t>((53 * l + 1) % 169);
      if ((l * m) % 64 >= 32) s += t;
      t *= 0.5L;
    }
    U[n] = s;
  }
  C = 362436.0L / 16777216.0L;
  CD = 7654321.0L / 16777216.0L;
  CM = 16777213.0L / 16777216.0L;
  I97 = 97;
  J97 = 33;
}

long double TRandom::Next() {
  long double u = U[I97] - U[J97];
  if (u < 0) u += 1;
  U[I97] = u;
  if (--I97 == 0) I97 = 97;
  if (--J97 == 0) J97 = 97;
  C -= CD;
  if (C < 0) C += CM;
  u -= C;
  if (u < 0) u += 1;
  return u;
}

long double TRandom::NextScaled(int32_t N) { return Next() * N; }

long double TRandom::NextBetween(int32_t Lo, int32_t Hi) {
  const int32_t span =
      static_cast<int32_t>(static_cast<uint32_t>(Hi) - static_cast<uint32_t>(Lo));
  return Next() * span + Lo;
}

// Two clocks that advance independently, so successive loads see different sequences.
TRandom SeededRandom() {
  const int32_t ticks = static_cast<int32_t>(TickCount());
  const uint16_t ij = static_cast<uint16_t>(ticks % 65534);
  std::minstd_rand general(static_cast<std::minstd_rand::result_type>(TimeOfDaySeed()));
  const uint16_t kl = static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 65529)(general));
  return TRandom(ij, kl);
}

long double DrawShared(int ArgCount, int32_t N, int32_t Hi) {
  const std::lock_guard<std::mutex> lock(RandomLock());
  if (SharedRandom == nullptr) return 0;
  if (ArgCount == 0) return SharedRandom->Next();
  if (ArgCount == 1) return SharedRandom->NextScaled(N);
  return SharedRandom->NextBetween(N, Hi);
}

}  // namespace kx

// The exact fallback of the elementary functions: the function evaluated once more in a
// binary floating-point format of 256 bits (four 64-bit words, products in 128 bits),
// by argument reduction and Taylor series, then rounded once to double, subnormals
// included.
//
// Error: every operation truncates, at most 2^-255 of its result. Per function the
// roundings add up to below 2^-236 of the result (the largest sums are exp's ten
// squarings, which double the error each, and the reduction of x by k ln 2 for k up to
// 1075); a sine's argument reduction keeps 268 bits of the smallest remainder any double
// leaves (about 2^-62 of a quarter turn). The rounding is decided with a margin of
// 2^-224, far inside the hardest cases known for double arguments, which lie about 2^-126
// or more from a midpoint; so every argument is decided.
//
// Integer arithmetic only, all on the stack: reentrant, no allocation, and no
// floating-point flag beyond inexact (the few double operations only seed iterations).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "value/elementary.h"
#include "value/elementary_tables.h"

namespace kx {
namespace {

using TDoubleWord = unsigned __int128;
constexpr int Words = 4;
constexpr int Bits = 64 * Words;

// ±M 2^(Exponent - 256), M a 256-bit integer (most significant word first) whose top bit
// is set; zero is M = 0.
struct TWide {
  uint64_t M[Words];
  int Exponent;
  bool Negative;
};

bool IsZero(const TWide& A) { return A.M[0] == 0; }

// The integer of N words B (most significant first) times 2^(Exponent - 64 N), truncated
// to 256 significant bits.
TWide FromWords(const uint64_t* B, int N, int Exponent, bool Negative) {
  TWide w{};
  int first = 0;
  while (first < N && B[first] == 0) ++first;
  if (first == N) return w;
  const int lead = __builtin_clzll(B[first]);
  w.Exponent = Exponent - 64 * first - lead;
  w.Negative = Negative;
  for (int i = 0; i < Words; ++i) {
    const int j = first + i;
    const uint64_t hi = j < N ? B[j] : 0;
    const uint64_t lo = j + 1 < N ? B[j + 1] : 0;
    w.M[i] = lead == 0 ? hi : (hi << lead) | (lo >> (64 - lead));
  }
  return w;
}

TWide FromDouble(double X) {
  uint64_t bits;
  std::memcpy(&bits, &X, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7ff);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  if (biased != 0) m |= uint64_t{1} << 52;
  const int e = biased == 0 ? -1074 : biased - 1075;  // |X| = m 2^e
  return FromWords(&m, 1, e + 64, bits >> 63);
}

TWide Negated(TWide A) {
  if (!IsZero(A)) A.Negative = !A.Negative;
  return A;
}

TWide Scaled(TWide A, int Power) {  // A 2^Power
  if (!IsZero(A)) A.Exponent += Power;
  return A;
}

// Seeds the iterations of the reciprocal and the root (A of moderate size).
double Approximate(const TWide& A) {
  const double a = std::ldexp(static_cast<double>(A.M[0]), A.Exponent - 64);
  return A.Negative ? -a : a;
}

bool MagnitudeAtLeast(const TWide& A, const TWide& B) {
  if (IsZero(B)) return true;
  if (IsZero(A)) return false;
  if (A.Exponent != B.Exponent) return A.Exponent > B.Exponent;
  for (int i = 0; i < Words; ++i)
    if (A.M[i] != B.M[i]) return A.M[i] > B.M[i];
  return true;
}

// The larger magnitude in six words (a carry word above, a guard word below), the
// smaller shifted to its place, then the sum or difference of the two.
TWide Add(const TWide& X, const TWide& Y) {
  const bool xLarger = MagnitudeAtLeast(X, Y);
  const TWide& a = xLarger ? X : Y;
  const TWide& b = xLarger ? Y : X;
  if (IsZero(b)) return a;
  constexpr int N = Words + 2;
  uint64_t s[N] = {};
  uint64_t t[N] = {};
  for (int i = 0; i < Words; ++i) s[i + 1] = a.M[i];
  const int d = a.Exponent - b.Exponent;
  if (d < 64 * (Words + 1)) {
    const int word = d / 64;
    const int bit = d % 64;
    for (int i = 0; i < Words; ++i) {
      const int j = i + 1 + word;
      if (j < N) t[j] |= bit == 0 ? b.M[i] : b.M[i] >> bit;
      if (bit != 0 && j + 1 < N) t[j + 1] |= b.M[i] << (64 - bit);
    }
  }
  if (a.Negative == b.Negative) {
    uint64_t carry = 0;
    for (int i = N - 1; i >= 0; --i) {
      const TDoubleWord sum = static_cast<TDoubleWord>(s[i]) + t[i] + carry;
      s[i] = static_cast<uint64_t>(sum);
      carry = static_cast<uint64_t>(sum >> 64);
    }
  } else {
    uint64_t borrow = 0;
    for (int i = N - 1; i >= 0; --i) {
      const uint64_t x = s[i];
      const uint64_t y = t[i];
      s[i] = x - y - borrow;
      borrow = (x < y) || (x - y < borrow);
    }
  }
  return FromWords(s, N, a.Exponent + 64, a.Negative);
}

TWide Subtract(const TWide& X, const TWide& Y) { return Add(X, Negated(Y)); }

TWide Multiply(const TWide& A, const TWide& B) {
  if (IsZero(A) || IsZero(B)) return TWide{};
  uint64_t p[2 * Words] = {};
  for (int i = Words - 1; i >= 0; --i) {
    uint64_t carry = 0;
    for (int j = Words - 1; j >= 0; --j) {
      const TDoubleWord t = static_cast<TDoubleWord>(A.M[i]) * B.M[j] + p[i + j + 1] + carry;
      p[i + j + 1] = static_cast<uint64_t>(t);
      carry = static_cast<uint64_t>(t >> 64);
    }
    p[i] = carry;
  }
  return FromWords(p, 2 * Words, A.Exponent + B.Exponent, A.Negative != B.Negative);
}

TWide DivideBySmall(const TWide& A, uint64_t D) {
  uint64_t q[Words + 1];
  TDoubleWord rest = 0;
  for (int i = 0; i <= Words; ++i) {
    const TDoubleWord n = (rest << 64) | (i < Words ? A.M[i] : 0);
    q[i] = static_cast<uint64_t>(n / D);
    rest = n % D;
  }
  return FromWords(q, Words + 1, A.Exponent, A.Negative);
}

constexpr TWide One = {{uint64_t{1} << 63, 0, 0, 0}, 1, false};
// pi/2 and ln 2 rounded to 256 bits.
constexpr TWide HalfPi = {{0xc90fdaa22168c234u, 0xc4c6628b80dc1cd1u, 0x29024e088a67cc74u, 0x020bbea63b139b22u},
                          1, false};
constexpr TWide Ln2 = {{0xb17217f7d1cf79abu, 0xc9e3b39803f2f6afu, 0x40f343267298b62du, 0x8a0d175b8baafa2cu},
                       0, false};

// 1/D by Newton's iteration y + y(1 - D y) from a double: 53, 106, 212 bits, then the
// format's precision.
TWide Reciprocal(const TWide& D) {
  TWide y = FromDouble(1 / Approximate(D));
  for (int i = 0; i < 4; ++i) y = Add(y, Multiply(y, Subtract(One, Multiply(D, y))));
  return y;
}

TWide Divide(const TWide& N, const TWide& D) { return Multiply(N, Reciprocal(D)); }

// sqrt A for A > 0: the inverse root by y + y(1 - A y^2)/2, then A y.
TWide SquareRoot(const TWide& A) {
  TWide y = FromDouble(1 / std::sqrt(Approximate(A)));
  for (int i = 0; i < 4; ++i)
    y = Add(y, Scaled(Multiply(y, Subtract(One, Multiply(A, Multiply(y, y)))), -1));
  return Multiply(A, y);
}

// A term below 2^-262 of the sum's leading term ends a series.
bool Negligible(const TWide& Term, const TWide& Lead) {
  return IsZero(Term) || Term.Exponent < Lead.Exponent - 262;
}

// The rounding decision: the value is within 2^-224 of itself (relative), so it rounds
// like its approximation unless that lies within 2^32 units of the 256-bit significand
// from the midpoint between two doubles.
constexpr int DecisionMargin = 32;

struct TRounded {
  double Value;
  bool Decided;
};

TRounded Rounded(const TWide& Y) {
  if (IsZero(Y)) return {Y.Negative ? -0.0 : 0.0, true};
  const uint64_t sign = static_cast<uint64_t>(Y.Negative) << 63;
  const int e = Y.Exponent;  // |Y| in [2^(e-1), 2^e)
  uint64_t bits;
  if (e > 1024) {
    bits = uint64_t{0x7ff} << 52;
  } else if (e + 1074 < 0) {  // below half the least subnormal
    bits = 0;
  } else {
    const int kept = e + 1074 < 53 ? e + 1074 : 53;  // significant bits of the double
    const int dropped = Bits - kept;                 // 203 … 256
    uint64_t q = kept == 0 ? 0 : Y.M[0] >> (64 - kept);
    // The dropped bits less half a unit of the double, as a magnitude.
    uint64_t r[Words];
    std::memcpy(r, Y.M, sizeof r);
    if (kept != 0) r[0] &= ~uint64_t{0} >> kept;
    const uint64_t half = uint64_t{1} << (dropped - 1 - 192);
    const bool above = r[0] > half || (r[0] == half && (r[1] | r[2] | r[3]) != 0);
    uint64_t d[Words];
    uint64_t borrow = 0;
    for (int i = Words - 1; i >= 0; --i) {
      const uint64_t x = above ? r[i] : (i == 0 ? half : 0);
      const uint64_t y = above ? (i == 0 ? half : 0) : r[i];
      d[i] = x - y - borrow;
      borrow = (x < y) || (x - y < borrow);
    }
    const bool decided = (d[0] | d[1] | d[2]) != 0 || d[3] > (uint64_t{1} << DecisionMargin);
    if (above) ++q;
    // A normal result: the exponent field plus the significand with its leading bit (a
    // carry out of the significand moves to the next binade by itself). A subnormal one
    // is its count of least subnormals.
    bits = e >= -1021 ? (static_cast<uint64_t>(e + 1021) << 52) + q : q;
    double value;
    bits |= sign;
    std::memcpy(&value, &bits, sizeof value);
    return {value, decided};
  }
  bits |= sign;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return {value, true};
}

TWide ExpWide(double X) {
  // x = k ln 2 + r with |r| <= ln 2/2 (and a little); e^r = (e^(r/2^10))^(2^10).
  const double kd = std::nearbyint(X * 0x1.71547652b82fep+0);
  const TWide r = Scaled(Subtract(FromDouble(X), Multiply(FromDouble(kd), Ln2)), -10);
  TWide sum = One;
  TWide term = One;
  for (uint64_t n = 1; !Negligible(term, One); ++n) {
    term = DivideBySmall(Multiply(term, r), n);
    sum = Add(sum, term);
  }
  for (int i = 0; i < 10; ++i) sum = Multiply(sum, sum);
  return Scaled(sum, static_cast<int>(kd));
}

// ln x = e ln 2 + ln f with x = f 2^e, f in [sqrt(1/2), sqrt(2)); ln f = 2 artanh z with
// z = (f - 1)/(f + 1), |z| <= 0.172, by its series z + z^3/3 + ….
TWide LogWide(double X) {
  TWide f = FromDouble(X);
  int e = f.Exponent;
  f.Exponent = 0;  // in [1/2, 1)
  if (f.M[0] < 0xb504f333f9de6484u) {  // below sqrt(1/2)
    f.Exponent = 1;
    --e;
  }
  const TWide z = Divide(Subtract(f, One), Add(f, One));
  TWide sum = z;
  if (!IsZero(z)) {
    const TWide z2 = Multiply(z, z);
    TWide power = z;
    for (uint64_t k = 1; !Negligible(power, z); ++k) {
      power = Multiply(power, z2);
      sum = Add(sum, DivideBySmall(power, 2 * k + 1));
    }
  }
  const TWide logE = e == 0 ? TWide{} : Multiply(FromDouble(e), Ln2);
  return Add(Scaled(sum, 1), logE);
}

// x - k pi/2 for |x| >= 1/2 from the bits of 2/pi (Payne and Hanek): x = m 2^e times
// seven words of 2/pi, starting at the first whose product is not a multiple of 4. The
// words left out change x 2/pi by less than 2^-330.
struct TReducedWide {
  TWide R;
  int Quadrant;
};
TReducedWide ReduceWide(double X) {
  if (std::fabs(X) < 0.5) return {FromDouble(X), 0};
  constexpr int K = 7;
  uint64_t bits;
  std::memcpy(&bits, &X, sizeof bits);
  const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
  const int e = static_cast<int>((bits >> 52) & 0x7ff) - 1075;  // |x| = m 2^e, e >= -53
  const int j0 = e >= 2 ? (e - 2) / 64 : 0;
  uint64_t p[K + 1];  // m times words j0 … j0+K-1, most significant first
  uint64_t carry = 0;
  for (int i = K - 1; i >= 0; --i) {
    const TDoubleWord t = static_cast<TDoubleWord>(m) * TwoOverPiBits[j0 + i] + carry;
    p[i + 1] = static_cast<uint64_t>(t);
    carry = static_cast<uint64_t>(t >> 64);
  }
  p[0] = carry;
  // x 2/pi = p 2^-u: the units bit is bit u of p, counted from the least significant.
  const int u = 64 * (j0 + K) - e;
  const auto bitOf = [&p](int b) { return static_cast<int>((p[K - b / 64] >> (b % 64)) & 1); };
  int quadrant = bitOf(u) | bitOf(u + 1) << 1;
  const bool roundsUp = bitOf(u - 1);  // the fraction is a half or more: take f - 1
  for (int i = 0; i < K - u / 64; ++i) p[i] = 0;
  p[K - u / 64] &= (uint64_t{1} << (u % 64)) - 1;
  if (roundsUp) {
    ++quadrant;
    uint64_t borrow = 0;  // 2^u - f: the negation, masked to u bits
    for (int i = K; i >= 0; --i) {
      const uint64_t y = p[i];
      p[i] = 0 - y - borrow;
      borrow = y != 0 || borrow != 0;
    }
    for (int i = 0; i < K - u / 64; ++i) p[i] = 0;
    p[K - u / 64] &= (uint64_t{1} << (u % 64)) - 1;
  }
  TWide r = Multiply(FromWords(p, K + 1, 64 * (K + 1) - u, roundsUp), HalfPi);
  if (X < 0) {
    r = Negated(r);
    quadrant = -quadrant;
  }
  return {r, quadrant & 3};
}

// sin r (Cosine false) or cos r for |r| <= pi/4 by their Taylor series.
TWide SinOrCosSeries(const TWide& R, bool Cosine) {
  const TWide r2 = Multiply(R, R);
  TWide term = Cosine ? One : R;
  TWide sum = term;
  for (uint64_t n = Cosine ? 0 : 1; !Negligible(term, sum); n += 2) {
    term = Negated(DivideBySmall(Multiply(term, r2), (n + 1) * (n + 2)));
    sum = Add(sum, term);
  }
  return sum;
}

// sin(x + Shift pi/2).
TWide ShiftedSinWide(double X, int Shift) {
  const TReducedWide reduced = ReduceWide(X);
  const int quadrant = (reduced.Quadrant + Shift) & 3;
  const TWide y = SinOrCosSeries(reduced.R, quadrant & 1);
  return quadrant & 2 ? Negated(y) : y;
}

TWide TanWide(double X) {
  const TReducedWide reduced = ReduceWide(X);
  const TWide s = SinOrCosSeries(reduced.R, false);
  const TWide c = SinOrCosSeries(reduced.R, true);
  return reduced.Quadrant & 1 ? Negated(Divide(c, s)) : Divide(s, c);
}

// arctan t for t >= 0: beyond 1 as pi/2 - arctan(1/t); then three halvings of the angle,
// t / (1 + sqrt(1 + t^2)), bring t below tan(pi/32), and the series t - t^3/3 + ….
TWide AtanWide(TWide T) {
  const bool inverted = !MagnitudeAtLeast(One, T);
  if (inverted) T = Reciprocal(T);
  if (IsZero(T)) return inverted ? HalfPi : T;
  for (int i = 0; i < 3; ++i) T = Divide(T, Add(One, SquareRoot(Add(One, Multiply(T, T)))));
  const TWide t2 = Multiply(T, T);
  TWide sum = T;
  TWide power = T;
  for (uint64_t k = 1; !Negligible(power, T); ++k) {
    power = Negated(Multiply(power, t2));
    sum = Add(sum, DivideBySmall(power, 2 * k + 1));
  }
  sum = Scaled(sum, 3);
  return inverted ? Subtract(HalfPi, sum) : sum;
}

// arcsin x = arctan(x / sqrt((1 - x)(1 + x))), the factors exact.
TWide AsinWide(double X) {
  const TWide x = FromDouble(std::fabs(X));
  TWide y = x.Exponent == 1 && x.M[0] == uint64_t{1} << 63 && (x.M[1] | x.M[2] | x.M[3]) == 0
                ? HalfPi  // |x| = 1
                : AtanWide(Divide(x, SquareRoot(Multiply(Subtract(One, x), Add(One, x)))));
  return X < 0 ? Negated(y) : y;
}

// arccos x = 2 arctan sqrt((1 - x)/(1 + x)): no cancellation near 1 or -1.
TWide AcosWide(double X) {
  if (X == -1) return Scaled(HalfPi, 1);
  const TWide x = FromDouble(X);
  const TWide q = Divide(Subtract(One, x), Add(One, x));
  return IsZero(q) ? q : Scaled(AtanWide(SquareRoot(q)), 1);
}

TWide Evaluate(TElementary Function, double X) {
  switch (Function) {
    case TElementary::Sin: return ShiftedSinWide(X, 0);
    case TElementary::Cos: return ShiftedSinWide(X, 1);
    case TElementary::Tan: return TanWide(X);
    case TElementary::Atan: {
      const TWide y = AtanWide(FromDouble(std::fabs(X)));
      return X < 0 ? Negated(y) : y;
    }
    case TElementary::Asin: return AsinWide(X);
    case TElementary::Acos: return AcosWide(X);
    case TElementary::Exp: return ExpWide(X);
    case TElementary::Log: return LogWide(X);
  }
  return TWide{};
}

}  // namespace

double SlowNearest(TElementary Function, double X) { return Rounded(Evaluate(Function, X)).Value; }

bool SlowNearestDecides(TElementary Function, double X) { return Rounded(Evaluate(Function, X)).Decided; }

}  // namespace kx

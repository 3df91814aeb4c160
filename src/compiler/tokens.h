// Sets of token codes, for the parser's terminators; the codes are symbols/token_codes.h's.
#pragma once

#include <cstdint>

#include "symbols/token_codes.h"

namespace kx {

// A set of token codes (the terminators of an expression).
class TTokenSet {
 public:
  constexpr TTokenSet() = default;
  constexpr TTokenSet(uint8_t A) : Bits{Bit(A, 0), Bit(A, 1), Bit(A, 2), Bit(A, 3)} {}
  constexpr TTokenSet(uint8_t A, uint8_t B)
      : Bits{Bit(A, 0) | Bit(B, 0), Bit(A, 1) | Bit(B, 1), Bit(A, 2) | Bit(B, 2),
             Bit(A, 3) | Bit(B, 3)} {}
  constexpr bool Contains(uint8_t Token) const {
    return (Bits[Token / 64] >> (Token % 64) & 1u) != 0;
  }
  void Remove(uint8_t Token) { Bits[Token / 64] &= ~(uint64_t{1} << (Token % 64)); }
  constexpr bool operator==(const TTokenSet& Other) const {
    return Bits[0] == Other.Bits[0] && Bits[1] == Other.Bits[1] && Bits[2] == Other.Bits[2] &&
           Bits[3] == Other.Bits[3];
  }

 private:
  static constexpr uint64_t Bit(uint8_t Token, int Word) {
    return Token / 64 == Word ? uint64_t{1} << (Token % 64) : 0;
  }
  uint64_t Bits[4] = {0, 0, 0, 0};
};

}  // namespace kx

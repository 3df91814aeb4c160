// Token codes of the formula language, shared by the tokenizer, the parser and the hooks.
#pragma once

#include <cstdint>

#include "symbols/symbol_table.h"  // the keyword codes the symbol table classifies as

namespace kx {

// Codes a hook may also return; the parser rejects those it has no use for with 7.
constexpr uint8_t TokenNone = 1;  // initial value; from a symbol scan: invalid character
constexpr uint8_t TokenEnd = 3, TokenComma = 5, TokenColon = 6, TokenOpen = 8, TokenClose = 9,
                  TokenCloseBracket = 11, TokenPlus = 12, TokenMinus = 13, TokenMultiply = 14,
                  TokenDivide = 15, TokenPower = 16, TokenEqual = 17, TokenNotEqual = 18,
                  TokenGreater = 19, TokenGreaterEqual = 20, TokenLess = 21,
                  TokenLessEqual = 22, TokenNegate = 25, TokenUnaryPlus = 26,
                  TokenAssign = 33, TokenTrue = 34, TokenFalse = 35, TokenUnresolved = 36,
                  TokenVariable = 37, TokenBracketed = 39, TokenReal = 41, TokenInteger = 42,
                  TokenString = 43, TokenDate = 44, TokenHash = 47, TokenCloseBrace = 50,
                  TokenSemicolon = 51;
// TokenLike 23, TokenNot 24, TokenAnd 28, TokenOr 29, TokenXor 30, TokenDiv 31, TokenMod 32,
// TokenConstant 38 and TokenFunction 52 come with the symbol table.
static_assert(TokenLike == 23 && TokenNot == 24 && TokenAnd == 28 && TokenOr == 29 &&
                  TokenXor == 30 && TokenDiv == 31 && TokenMod == 32 && TokenConstant == 38 &&
                  TokenFunction == 52,
              "keyword codes are part of the token table");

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

// Token codes of the formula language: the tokenizer's and parser's, the hooks' (a hook may
// return them) and the symbol table's (keywords classify as theirs). A leaf: it includes no
// project header, so every layer can name a token.
#pragma once

#include <cstdint>

namespace kx {

// The parser rejects with 7 the codes a hook returns that it has no use for.
constexpr uint8_t TokenNone = 1;  // initial value; from a symbol scan: invalid character
constexpr uint8_t TokenEnd = 3, TokenComma = 5, TokenColon = 6, TokenOpen = 8, TokenClose = 9,
                  TokenCloseBracket = 11, TokenPlus = 12, TokenMinus = 13, TokenMultiply = 14,
                  TokenDivide = 15, TokenPower = 16, TokenEqual = 17, TokenNotEqual = 18,
                  TokenGreater = 19, TokenGreaterEqual = 20, TokenLess = 21,
                  TokenLessEqual = 22, TokenLike = 23, TokenNot = 24, TokenNegate = 25,
                  TokenUnaryPlus = 26, TokenAnd = 28, TokenOr = 29, TokenXor = 30,
                  TokenDiv = 31, TokenMod = 32, TokenAssign = 33, TokenTrue = 34,
                  TokenFalse = 35, TokenUnresolved = 36, TokenVariable = 37,
                  TokenConstant = 38, TokenBracketed = 39, TokenReal = 41, TokenInteger = 42,
                  TokenString = 43, TokenDate = 44, TokenHash = 47, TokenCloseBrace = 50,
                  TokenSemicolon = 51, TokenFunction = 52;

}  // namespace kx

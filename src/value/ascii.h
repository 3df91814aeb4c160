// The character classes of the language: decimal digits are the ASCII ones only, and names
// and comparisons fold only the ASCII letters, so a byte of the upper half of the character
// set is never changed.
#pragma once

namespace kx {

constexpr bool IsDigit(char C) { return C >= '0' && C <= '9'; }

constexpr char AsciiUpper(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; }
constexpr char AsciiLower(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

}  // namespace kx

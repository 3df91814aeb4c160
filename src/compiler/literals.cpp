// Number and date literal values.
#include "compiler/literals.h"

#include <cmath>
#include <string>

#include "value/ascii.h"
#include "value/conversions.h"

namespace kx {

namespace {

bool DecimalValue(std::string_view Text, double& Value) {
  // Only the shape the number scanner produces is a literal; strtod alone would also take
  // hexadecimal, "inf" and leading blanks.
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < Text.size() && IsDigit(Text[i])) ++i, ++digits;
  if (i < Text.size() && Text[i] == '.') {
    ++i;
    while (i < Text.size() && IsDigit(Text[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < Text.size() && (Text[i] == 'E' || Text[i] == 'e')) {
    ++i;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) ++i;
    std::size_t exponentDigits = 0;
    while (i < Text.size() && IsDigit(Text[i])) ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  if (i != Text.size()) return false;
  return ReadPlainNumber(std::string(Text), Value);
}

// "1E-9999" reads as 0.0 but is no whole number: only a zero written as such is one.
bool IsZeroMantissa(std::string_view Text) {
  for (const char c : Text) {
    if (c == 'E') break;
    if (c >= '1' && c <= '9') return false;
  }
  return true;
}

}  // namespace

bool NumberLiteralValue(std::string_view Text, bool Whole, TExprValue& Value) {
  double number = 0;
  if (!DecimalValue(Text, number)) return false;
  // A whole number within 32 bits is an Integer; anything else ("1E-3", "1E10") stays
  // exact as a Float rather than being truncated.
  if (Whole && std::trunc(number) == number && number >= -2147483648.0 &&
      number <= 2147483647.0 && (number != 0 || IsZeroMantissa(Text))) {
    MakeInteger(Value, static_cast<int32_t>(number));
  } else {
    MakeFloat(Value, number);
  }
  return true;
}

bool DateLiteralValue(std::string_view Text, TExprValue& Value) {
  double day = 0;
  const bool read =
      Text.find(' ') != std::string_view::npos ? ReadDateTime(Text, day) : ReadDate(Text, day);
  if (read) MakeDate(Value, day);
  return read;
}

}  // namespace kx

// Values of number and date literals. The tokenizer reads a literal it scans once and keeps
// its value; the parser reads only the text of a literal token that a hook made.
#pragma once

#include <string_view>

#include "value/value.h"

namespace kx {

// Text is digits with an optional "." and an optional exponent, read with "." as the
// decimal point whatever the locale. Value becomes an Integer when Whole (the text has no
// decimal point) and the number is whole and fits 32 bits, a Float otherwise. False when
// the text is not such a number or does not fit a double; a value too small for a double
// reads as zero.
bool NumberLiteralValue(std::string_view Text, bool Whole, TExprValue& Value);

// Value becomes the Date of a date literal's contents: a date in the short date format, or
// a date and a time when the text holds a blank. False when it does not convert.
bool DateLiteralValue(std::string_view Text, TExprValue& Value);

}  // namespace kx

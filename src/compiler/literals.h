// Values of number and date literals, shared by the tokenizer (which checks them) and the
// parser (which emits them).
#pragma once

#include <string_view>

namespace kx {

// Text is digits with an optional "." and an optional exponent, read with "." as the
// decimal point whatever the locale. False when it is not such a number or does not fit a
// double; a value too small for a double reads as zero.
bool DecimalValue(std::string_view Text, double& Value);

// The day count of a date literal's contents: a date in the short date format, or a date
// and a time when the text holds a blank. False when it does not convert.
bool DateLiteralValue(std::string_view Text, double& Value);

}  // namespace kx

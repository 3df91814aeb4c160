// Number and date literal values.
#include "compiler/literals.h"

#include <string>

#include "value/ascii.h"
#include "value/conversions.h"
#include "value/status.h"
#include "value/value.h"

namespace kx {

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

bool DateLiteralValue(std::string_view Text, double& Value) {
  try {
    TOwnedValue converted;
    if (Text.find(' ') != std::string_view::npos) {
      TOwnedValue text;
      MakeString(text.Get(), Text);
      Value = ToDate(text.Get());  // date and time
      return true;
    }
    TextToValue(converted.Get(), TValueType::Date, Text);
    Value = converted.Get().Payload.Float;
    return true;
  } catch (const EConvertError&) {
  } catch (const EMathError&) {
  } catch (const EIntError&) {
  }
  return false;
}

}  // namespace kx

// Numbers as text and text as numbers. Independent of the process's locale: only the
// regional settings read at start-up decide the decimal separator.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "platform/regional.h"
#include "value/ascii.h"
#include "value/conversions.h"
#include "value/status.h"

namespace kx {

namespace {

constexpr int SignificantDigits = 15;
// The number rule reads no further than this.
constexpr std::size_t NumberTextLength = 63;

int HexDigit(char C) {
  if (IsDigit(C)) return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// strtod under the C locale, whatever locale the host process has set.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return c;
}

}  // namespace

std::string FloatToText(double X) {
  if (std::isnan(X)) return "NAN";
  if (std::isinf(X)) return X < 0 ? "-INF" : "INF";
  if (X == 0) return "0";  // -0.0 too
  char buffer[40];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, X,
                                     std::chars_format::scientific, SignificantDigits - 1);
  const std::string_view form(buffer, static_cast<std::size_t>(written.ptr - buffer));
  // form is "[-]d.ddddddddddddddde[+-]x..."
  std::string digits;
  std::size_t i = form[0] == '-' ? 1 : 0;
  for (; i < form.size() && form[i] != 'e'; ++i)
    if (IsDigit(form[i])) digits += form[i];
  int exponent = 0;
  std::from_chars(form.data() + i + 1 + (form[i + 1] == '+' ? 1 : 0), form.data() + form.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const char separator = RegionalSettings().DecimalSeparator;
  const int e = exponent + 1;  // digits before the decimal point in positional notation
  std::string text = X < 0 ? "-" : "";
  if (e >= -3 && e <= SignificantDigits) {
    if (e >= 1) {
      const std::size_t whole = static_cast<std::size_t>(e);
      if (digits.size() <= whole) {
        text += digits;
        text.append(whole - digits.size(), '0');
      } else {
        text.append(digits, 0, whole);
        text += separator;
        text.append(digits, whole, std::string::npos);
      }
    } else {
      text += '0';
      text += separator;
      text.append(static_cast<std::size_t>(-e), '0');
      text += digits;
    }
  } else {
    text += digits[0];
    if (digits.size() > 1) {
      text += separator;
      text.append(digits, 1, std::string::npos);
    }
    text += 'E';
    text += std::to_string(exponent);
  }
  return text;
}

int32_t TextToInteger(std::string_view Text) {
  std::size_t i = 0;
  while (i < Text.size() && Text[i] == ' ') ++i;
  bool negative = false;
  if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
  const bool hex = i < Text.size() && Text[i] == '$';
  if (hex) ++i;
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t magnitude = 0;
  std::size_t digits = 0;
  for (; i < Text.size(); ++i, ++digits) {
    const int digit = hex ? HexDigit(Text[i]) : (IsDigit(Text[i]) ? Text[i] - '0' : -1);
    if (digit < 0) throw EConvertError();
    magnitude = magnitude * (hex ? 16 : 10) + digit;
    if (magnitude > limit) throw EConvertError();
  }
  if (digits == 0) throw EConvertError();
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double TextToFloat(std::string_view Text) {
  const std::string_view text = Text.substr(0, NumberTextLength);
  const char separator = RegionalSettings().DecimalSeparator;
  std::string plain;  // the number in the C locale's form
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
  std::size_t digits = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) plain += text[i];
  if (i < text.size() && text[i] == separator) {
    plain += '.';
    for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits) plain += text[i];
  }
  if (digits == 0) throw EConvertError();
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
    std::size_t exponentDigits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++exponentDigits) plain += text[i];
    if (exponentDigits == 0) throw EConvertError();
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) throw EConvertError();

  double value;
  if (!ReadPlainNumber(plain, value)) throw EConvertError();
  return value;
}

bool ReadPlainNumber(const std::string& Text, double& Value) {
  const locale_t c = CLocale();
  if (c == static_cast<locale_t>(0)) return false;
  const double value = strtod_l(Text.c_str(), nullptr, c);
  // Overflow is out of range; underflow to a tiny or zero value never fails.
  if (std::isinf(value)) return false;
  Value = value;
  return true;
}

int32_t TruncateToInteger(double X) {
  // Truncation keeps everything strictly between these; NaN fails both tests.
  if (!(X > -2147483649.0 && X < 2147483648.0)) throw EInvalidOp();
  return static_cast<int32_t>(X);
}

}  // namespace kx

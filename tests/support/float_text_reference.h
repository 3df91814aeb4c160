// The straightforward text of a double the library's faster one must equal byte for
// byte: the standard library's exact 15-digit scientific form, rearranged as strings.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/regional.h"

namespace kx {

// Formats X once in scientific form, then separates the significant digits from the exponent and
// lays them out again in plain or E notation. NaN, the infinities and both zeros return before
// that, so the later steps see a finite nonzero value.
inline std::string ReferenceFloatText(double X) {
  if (std::isnan(X)) return "NAN";
  if (std::isinf(X)) return X < 0 ? "-INF" : "INF";
  if (X == 0) return "0";
  char buffer[40];
  const auto written =
      std::to_chars(buffer, buffer + sizeof buffer, X, std::chars_format::scientific, 14);
  const std::string_view form(buffer, static_cast<std::size_t>(written.ptr - buffer));
  std::string digits;
  std::size_t i = form[0] == '-' ? 1 : 0;
  for (; i < form.size() && form[i] != 'e'; ++i)
    if (form[i] >= '0' && form[i] <= '9') digits += form[i];
  int exponent = 0;
  // from_chars accepts a minus sign but no plus, so a plus after the e is stepped over.
  std::from_chars(form.data() + i + 1 + (form[i + 1] == '+' ? 1 : 0), form.data() + form.size(),
                  exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  const char separator = RegionalSettings().DecimalSeparator;
  const int e = exponent + 1;
  std::string text = X < 0 ? "-" : "";
  // e counts the digits before the separator: 150 has digits 15 and e = 3, so one zero is
  // appended. 0.0001 has e = -3 and stays plain; 0.00001 becomes 1E-5 and 1e15 becomes 1E15.
  if (e >= -3 && e <= 15) {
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

}  // namespace kx

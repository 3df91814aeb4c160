// The fixed-point text of STR with decimals.
#include "functions/fixed_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "value/ascii.h"

namespace kx {
namespace {

constexpr int SignificantDigits = 18;
constexpr int MaxDecimals = 18;
constexpr int ScientificExponent = 36;

struct TDecimal {
  char Digits[SignificantDigits];  // '0'..'9', the first one non-zero unless the value is 0
  int Exponent;                    // place of Digits[0]: 10^Exponent
  // The digit at place 10^Place; zero outside the 18 significant ones.
  int At(int Place) const {
    const int index = Exponent - Place;
    return index >= 0 && index < SignificantDigits ? Digits[index] - '0' : 0;
  }
};

// The C library rounds the exact binary value to nearest, ties to even.
TDecimal Reduce(double Magnitude) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", SignificantDigits - 1, Magnitude);
  TDecimal d{};
  int count = 0;
  const char* p = text;
  for (; *p != 'e' && *p != '\0'; ++p)
    if (IsDigit(*p) && count < SignificantDigits) d.Digits[count++] = *p;
  while (count < SignificantDigits) d.Digits[count++] = '0';
  d.Exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  return d;
}

std::string Scientific(bool Negative, const TDecimal& D, bool Shortest) {
  std::string mantissa(1, D.Digits[0]);
  mantissa += '.';
  mantissa.append(D.Digits + 1, SignificantDigits - 1);
  // Only the mantissa loses its zeros: the exponent keeps all four digits.
  if (Shortest) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%04d", D.Exponent < 0 ? '-' : '+',
                std::abs(D.Exponent));
  return (Negative ? "-" : "") + mantissa + exponent;
}

}  // namespace

std::string FixedText(double X, int32_t Decimals) {
  if (std::isnan(X)) return "NAN";
  if (std::isinf(X)) return X < 0 ? "-INF" : "INF";
  const int byte = static_cast<int>(static_cast<uint32_t>(Decimals) & 0xFF);
  const bool shortest = byte == 255;
  const int decimals = byte < MaxDecimals ? byte : MaxDecimals;
  const bool negative = X < 0;
  const TDecimal d = Reduce(std::fabs(X));
  if (d.Exponent >= ScientificExponent) return Scientific(negative, d, shortest);

  // Kept places run from the highest integer place down to 10^-decimals; one spare
  // position in front takes a carry.
  const int top = d.Exponent > 0 ? d.Exponent : 0;
  std::string kept(1, '0');
  for (int place = top; place >= -decimals; --place) kept += static_cast<char>('0' + d.At(place));
  if (d.At(-decimals - 1) >= 5) {
    std::size_t i = kept.size();
    while (kept[--i] == '9') kept[i] = '0';
    ++kept[i];
  }
  const std::size_t integerDigits = kept.size() - decimals;
  std::size_t first = 0;
  while (first + 1 < integerDigits && kept[first] == '0') ++first;

  std::string text = negative ? "-" : "";
  text.append(kept, first, integerDigits - first);
  if (decimals > 0) {
    text += '.';
    text.append(kept, integerDigits, decimals);
  }
  if (shortest) {
    while (text.back() == '0' && text.find('.') != std::string::npos) text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

}  // namespace kx

// Numbers as text and text as numbers. Independent of the process's locale: only the
// regional settings read at start-up decide the decimal separator.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

// A positive double rounded to SignificantDigits significant digits: Digits[0, Count)
// without trailing zeros (Count at least 1), the first digit standing for 10^Exponent.
struct TDecimalDigits {
  char Digits[SignificantDigits];
  int Count;
  int Exponent;
};

// The powers of ten a double holds exactly.
constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int LargestExactPower = 22;

// Two decimal digits for each number below 100.
constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the Count low decimal digits of N (Count even) ending before End.
void WritePairs(uint32_t N, char* End, int Count) {
  for (; Count > 0; Count -= 2, N /= 100) {
    End -= 2;
    std::memcpy(End, DigitPairs + 2 * (N % 100), 2);
  }
}

// D's digits from N, an integer of SignificantDigits digits, trailing zeros dropped.
void SetDigits(uint64_t N, int Exponent, TDecimalDigits& D) {
  const uint32_t high = static_cast<uint32_t>(N / 100000000);  // 7 digits
  WritePairs(static_cast<uint32_t>(N % 100000000), D.Digits + SignificantDigits, 8);
  WritePairs(high % 1000000, D.Digits + 7, 6);
  D.Digits[0] = static_cast<char>('0' + high / 1000000);
  int count = SignificantDigits;
  while (D.Digits[count - 1] == '0') --count;  // the first digit is not 0
  D.Count = count;
  D.Exponent = Exponent;
}

// Rounds A by scaling it with one exact power of ten into [10^14, 10^15) and rounding that
// to an integer; false where this does not apply (A beyond the exact powers' reach, a
// subnormal, an exact tie), and RoundExactly decides.
// The scaled value is hi + a rest, known exactly or by its sign: times 10^k the fma gives
// the product's rounding error exactly; divided by 10^k it gives the exact remainder
// A - hi * 10^k, whose sign is the sign of the rest. hi is below 2^50, so a multiple of
// 1/8 or finer, and the rest is at most half of hi's unit in the last place: hi's fraction
// alone decides unless it is exactly one half; then the rest's sign does, and a rest of
// zero is a tie. A is at least 2^binary, so 10^floor(binary log10 2) is at most A and the
// decade is that one or the next.
bool RoundScaled(double A, TDecimalDigits& D) {
  uint64_t bits;
  std::memcpy(&bits, &A, sizeof bits);
  const int binary = static_cast<int>(bits >> 52) - 1023;  // A in [2^binary, 2^(binary + 1))
  if (binary < -30 || binary > 125) return false;  // beyond the exact powers, subnormals too
  int decade = static_cast<int>(binary * 0.30102999566398120 + 100) - 100;  // floor
  const double top = ExactPowersOfTen[SignificantDigits];
  for (int pass = 0; pass < 2; ++pass, ++decade) {
    const int k = SignificantDigits - 1 - decade;  // scale by 10^k
    if (k > LargestExactPower || -k > LargestExactPower) return false;
    double hi, rest;
    if (k >= 0) {
      const double power = ExactPowersOfTen[k];
      hi = A * power;
      rest = std::fma(A, power, -hi);
    } else {
      const double power = ExactPowersOfTen[-k];
      hi = A / power;
      rest = std::fma(-hi, power, A);
    }
    if (hi > top || (hi == top && rest >= 0)) continue;  // the next decade
    uint64_t whole = static_cast<uint64_t>(hi);  // hi is positive: its floor
    const double fraction = hi - static_cast<double>(whole);
    if (fraction == 0.5 && rest == 0) return false;
    if (fraction > 0.5 || (fraction == 0.5 && rest > 0)) ++whole;
    if (whole == 1000000000000000) {  // rounding carried into a new digit
      D.Digits[0] = '1';
      D.Count = 1;
      D.Exponent = decade + 1;
    } else {
      SetDigits(whole, decade, D);
    }
    return true;
  }
  return false;
}

// Rounds A through the exact conversion of the standard library.
void RoundExactly(double A, TDecimalDigits& D) {
  char form[32];
  const auto written = std::to_chars(form, form + sizeof form, A, std::chars_format::scientific,
                                     SignificantDigits - 1);
  // form is "d.ddddddddddddddde[+-]x..."
  uint64_t n = static_cast<uint64_t>(form[0] - '0');
  for (int i = 2; i <= SignificantDigits; ++i) n = n * 10 + static_cast<uint64_t>(form[i] - '0');
  const char* exponent = form + SignificantDigits + 2;
  if (*exponent == '+') ++exponent;
  int e = 0;
  std::from_chars(exponent, written.ptr, e);
  SetDigits(n, e, D);
}

char* Copy(char* Out, const char* Text, int Count) {
  std::memcpy(Out, Text, static_cast<std::size_t>(Count));
  return Out + Count;
}

char* Fill(char* Out, char C, int Count) {
  std::memset(Out, C, static_cast<std::size_t>(Count));
  return Out + Count;
}

std::size_t Put(char* Out, std::string_view Text) {
  std::memcpy(Out, Text.data(), Text.size());
  return Text.size();
}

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

std::size_t WriteFloatText(double X, char* Out) {
  if (std::isnan(X)) return Put(Out, "NAN");
  if (std::isinf(X)) return Put(Out, X < 0 ? "-INF" : "INF");
  char* p = Out;
  if (X == 0) {  // -0.0 too
    *p = '0';
    return 1;
  }
  if (X < 0) *p++ = '-';
  TDecimalDigits d;
  if (!RoundScaled(std::fabs(X), d)) RoundExactly(std::fabs(X), d);

  const char separator = RegionalSettings().DecimalSeparator;
  const int e = d.Exponent + 1;  // digits before the decimal point in positional notation
  if (e >= -3 && e <= SignificantDigits) {
    if (e >= 1) {
      if (d.Count <= e) {
        p = Copy(p, d.Digits, d.Count);
        p = Fill(p, '0', e - d.Count);
      } else {
        p = Copy(p, d.Digits, e);
        *p++ = separator;
        p = Copy(p, d.Digits + e, d.Count - e);
      }
    } else {
      *p++ = '0';
      *p++ = separator;
      p = Fill(p, '0', -e);
      p = Copy(p, d.Digits, d.Count);
    }
  } else {
    *p++ = d.Digits[0];
    if (d.Count > 1) {
      *p++ = separator;
      p = Copy(p, d.Digits + 1, d.Count - 1);
    }
    *p++ = 'E';
    p = std::to_chars(p, Out + FloatTextRoom, d.Exponent).ptr;
  }
  return static_cast<std::size_t>(p - Out);
}

std::string FloatToText(double X) {
  char text[FloatTextRoom];
  return std::string(text, WriteFloatText(X, text));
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

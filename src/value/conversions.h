// Conversions between value types and between values and their text forms, under the
// regional settings read at start-up. Failures raise EConvertError (status 32).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "value/value.h"

namespace kx {

// The texts of the two logical values: the built-in words until Load reads them from the
// string table (at most 10 characters each; a missing text keeps its word).
struct TLogicalTexts {
  std::string True = "TRUE";
  std::string False = "FALSE";
  void Load();
};
// The texts in effect: the library state's while the library runs (start-up points this
// at them and shut-down clears it), the built-in words while it is null.
extern const TLogicalTexts* LogicalTexts;
std::string_view TrueText();
std::string_view FalseText();

// Text form of a value, at most 255 characters.
std::string ValueToText(const TExprValue& Value);
// Value becomes a value of Type parsed from Text (it starts as InitValue of Type).
void TextToValue(TExprValue& Value, TValueType Type, std::string_view Text);
// Replaces Value by a value of Type: computed first, then the old payload is released.
void ConvertValue(TExprValue& Value, TValueType Type);

int32_t ToInteger(const TExprValue& Value);
uint8_t ToBoolean(const TExprValue& Value);
double ToFloat(const TExprValue& Value);
double ToDate(const TExprValue& Value);
uint8_t ToChar(const TExprValue& Value);

uint8_t TextToBoolean(std::string_view Text);
// The short date of X, then a blank and the long time when X has a fractional part;
// never a time alone.
std::string DateToText(double X);

// The single rules behind the conversions above; each raises EConvertError.
int32_t TextToInteger(std::string_view Text);  // blanks, sign, decimal or $hex digits
double TextToFloat(std::string_view Text);     // the first 63 characters, locale separator
double TextToDate(std::string_view Text);      // date only, fraction 0
double TextToTime(std::string_view Text);      // time of day only, day count 0
double TextToDateTime(std::string_view Text);  // a date, optionally followed by a time
// The date and date-and-time rules without the failure: false where the two above raise
// EConvertError, and Date is then left as it was.
bool ReadDate(std::string_view Text, double& Date);
bool ReadDateTime(std::string_view Text, double& DateTime);

// The 15-significant-digit general format, with the locale's decimal separator.
std::string FloatToText(double X);
// Room for any FloatToText text.
constexpr std::size_t FloatTextRoom = 32;
// FloatToText's text into Out, which has FloatTextRoom characters of room (no NUL
// follows); its length.
std::size_t WriteFloatText(double X, char* Out);
// The date part of X in the short date format (day count 0 or less shows zeros), and the
// time of day of X in the long time format. A day count outside the signed 32-bit range
// raises EInvalidOp.
std::string ShortDateText(double X);
std::string LongTimeText(double X);

// Text, already of the shape digits, an optional "." and an optional exponent after "e",
// read with "." as the decimal point whatever the process's locale. False when it is
// beyond the double range (or the C locale cannot be had); a value too small reads as 0.
bool ReadPlainNumber(const std::string& Text, double& Value);

// X truncated toward zero, the one truncation to 32 bits; NaN or a result that does not
// fit is an invalid operation (EInvalidOp, status 25), never undefined behaviour.
int32_t TruncateToInteger(double X);

}  // namespace kx

// Conversions between value types and between values and their text forms, under the
// regional settings read at start-up. Failures raise EConvertError (status 32).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "value/value.h"

namespace kx {

// The texts of the two logical values; replaced from the string table at start-up.
extern std::string TrueText;
extern std::string FalseText;
void LoadBooleanTexts();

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
std::string DateToText(double X);
bool IsDateText(std::string_view Text);

}  // namespace kx

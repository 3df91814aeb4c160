// Values as text, text as values, and conversions between value types.
#include "value/conversions.h"

#include <cmath>
#include <cstring>

#include "resources/string_table.h"
#include "value/ascii.h"
#include "value/status.h"

namespace kx {

// Each conversion switches on the type tag of its source and reads the matching payload field,
// passing text on to the parsing rules. ConvertValue pairs such a reader with a Make function for
// the target type, while TextToValue builds a value straight from text. The words for the logical
// values come through one shared pointer, read afresh at every use, so what Boolean text looks
// like depends on whether the library is running.
const TLogicalTexts* LogicalTexts = nullptr;

namespace {

constexpr std::size_t BooleanTextLength = 10;

// PChar text up to its terminator, at most 255 characters, without reading past them.
std::string_view PCharView(const char* Text) {
  // strnlen may not be given a null pointer, so null reads as empty text here.
  if (Text == nullptr) return {};
  return std::string_view(Text, strnlen(Text, MaxStringLength));
}

std::string DateValueText(double X) {
  // The whole part decides: 1.75 shows a date and a time, 0.75 only 18:00 in the long time format.
  // NaN fails the test and is refused by LongTimeText.
  if (std::trunc(X) > 0) return DateToText(X);
  return LongTimeText(X);  // time values and dates not after day 0
}

// The view borrows the payload's characters, so it must not outlive Value's string.
std::string_view StringText(const TExprValue& Value) {
  return TPasView(Value.Payload.String).View();
}

}  // namespace

void TLogicalTexts::Load() {
  // A missing resource keeps the built-in word rather than making every Boolean empty.
  const std::string_view trueText = ResourceText(TrueTextId);
  const std::string_view falseText = ResourceText(FalseTextId);
  // assign copies the characters, and a text of 12 is cut to its first 10.
  if (!trueText.empty()) True.assign(trueText.substr(0, BooleanTextLength));
  if (!falseText.empty()) False.assign(falseText.substr(0, BooleanTextLength));
}

// The view points into the loaded texts, so a later Load or the end of those texts invalidates it.
std::string_view TrueText() {
  return LogicalTexts != nullptr ? std::string_view(LogicalTexts->True) : std::string_view("TRUE");
}
std::string_view FalseText() {
  return LogicalTexts != nullptr ? std::string_view(LogicalTexts->False)
                                 : std::string_view("FALSE");
}

std::string ValueToText(const TExprValue& Value) {
  switch (TypeOf(Value)) {
    case TValueType::Integer: return std::to_string(Value.Payload.Integer);
    case TValueType::Boolean:
      return std::string(Value.Payload.Boolean != 0 ? TrueText() : FalseText());
    // Always one character, even for code 0, so ToChar gets the same code back.
    case TValueType::Char: return std::string(1, static_cast<char>(Value.Payload.Char));
    case TValueType::Float: return FloatToText(Value.Payload.Float);
    case TValueType::String: return std::string(StringText(Value));
    case TValueType::PChar: return std::string(PCharView(Value.Payload.PChar));
    case TValueType::Date: return DateValueText(Value.Payload.Float);
    // Shown as a number: 1 gives "1", where a Boolean gives the word.
    case TValueType::BOOL: return std::to_string(Value.Payload.BOOL);
    default: return {};
  }
}

void TextToValue(TExprValue& Value, TValueType Type, std::string_view Text) {
  // If a parser below raises, Value stays as InitValue left it.
  InitValue(Value, Type);
  switch (Type) {
    case TValueType::Integer: Value.Payload.Integer = TextToInteger(Text); break;
    case TValueType::Boolean: Value.Payload.Boolean = TextToBoolean(Text); break;
    case TValueType::Char:
      Value.Payload.Char = Text.empty() ? 0 : static_cast<uint8_t>(Text[0]);
      break;
    case TValueType::Float: Value.Payload.Float = TextToFloat(Text); break;
    case TValueType::String: Value.Payload.String = NewPasString(Text); break;
    case TValueType::PChar: {
      // One byte more than the text, for the terminator. The array comes from new[], so its
      // release must use delete[].
      char* buffer = new char[Text.size() + 1];
      std::memcpy(buffer, Text.data(), Text.size());
      buffer[Text.size()] = '\0';
      Value.Payload.PChar = buffer;
      break;
    }
    case TValueType::Date: Value.Payload.Float = TextToDate(Text); break;
    case TValueType::BOOL:
      // Keeps the low 16 bits: -1 becomes 65535 and 65536 becomes 0.
      Value.Payload.BOOL = static_cast<uint16_t>(static_cast<uint32_t>(TextToInteger(Text)));
      break;
    default: break;
  }
}

int32_t ToInteger(const TExprValue& Value) {
  switch (TypeOf(Value)) {
    case TValueType::Integer: return Value.Payload.Integer;
    // The byte is read as signed, so 255 gives -1 while 1 stays 1; ToFloat does the same.
    case TValueType::Boolean: return static_cast<int8_t>(Value.Payload.Boolean);
    case TValueType::Char: return Value.Payload.Char;
    case TValueType::Float: case TValueType::Date: return TruncateToInteger(Value.Payload.Float);
    case TValueType::String:
      return Value.Payload.String == nullptr ? 0 : TextToInteger(StringText(Value));
    case TValueType::BOOL: return Value.Payload.BOOL;
    // PChar text ends here too: it gives 0 and is not parsed.
    default: return 0;
  }
}

uint8_t ToBoolean(const TExprValue& Value) {
  switch (TypeOf(Value)) {
    case TValueType::Integer: return Value.Payload.Integer != 0;
    case TValueType::Boolean: return Value.Payload.Boolean;
    case TValueType::Float: return Value.Payload.Float != 0;  // NaN reads as true
    case TValueType::BOOL: return Value.Payload.BOOL != 0;
    // Char, Date and both text types have no truth value here; only TextToBoolean reads text as
    // one.
    default: throw EConvertError();
  }
}

double ToFloat(const TExprValue& Value) {
  switch (TypeOf(Value)) {
    case TValueType::Integer: return Value.Payload.Integer;
    case TValueType::Boolean: return static_cast<int8_t>(Value.Payload.Boolean);
    case TValueType::Char: return Value.Payload.Char;
    case TValueType::Float: case TValueType::Date: return Value.Payload.Float;
    case TValueType::String:
      return Value.Payload.String == nullptr ? 0.0 : TextToFloat(StringText(Value));
    case TValueType::BOOL: return Value.Payload.BOOL;
    default: return 0.0;
  }
}

double ToDate(const TExprValue& Value) {
  switch (TypeOf(Value)) {
    case TValueType::Integer: return Value.Payload.Integer;
    case TValueType::Float: case TValueType::Date: return Value.Payload.Float;
    case TValueType::String:
      // A null string is an error here, although ToInteger and ToFloat read it as 0.
      if (Value.Payload.String == nullptr) throw EConvertError();
      return TextToDateTime(StringText(Value));
    default: return 0.0;
  }
}

uint8_t ToChar(const TExprValue& Value) {
  // Takes the first character of the text form, not a character code: Integer 65 gives "6", not
  // "A".
  const std::string text = ValueToText(Value);
  return text.empty() ? 0 : static_cast<uint8_t>(text[0]);
}

uint8_t TextToBoolean(std::string_view Text) {
  const std::string_view truth = TrueText();
  // Also guards the [0] accesses below.
  if (Text.empty() || truth.empty()) return 0;
  std::string upper(Text);
  for (char& c : upper) c = AsciiUpper(c);
  // The first letter is enough: with the word "TRUE", "t" and "Tomorrow" give 1, "yes" and "1"
  // give 0.
  return upper == truth || upper[0] == truth[0];
}

void ConvertValue(TExprValue& Value, TValueType Type) {
  // Built apart from Value, so a conversion that raises leaves Value and its payload untouched.
  TExprValue converted;
  switch (Type) {
    case TValueType::Integer: MakeInteger(converted, ToInteger(Value)); break;
    case TValueType::Boolean: MakeBoolean(converted, ToBoolean(Value)); break;
    case TValueType::Char: MakeChar(converted, ToChar(Value)); break;
    case TValueType::Float: MakeFloat(converted, ToFloat(Value)); break;
    case TValueType::String: MakeString(converted, ValueToText(Value)); break;
    case TValueType::Date: MakeDate(converted, ToDate(Value)); break;
    // Goes through ToBoolean, so Integer 5 arrives as 1 and a String raises; TextToValue keeps the
    // number instead.
    case TValueType::BOOL: MakeBOOL(converted, ToBoolean(Value)); break;
    default: throw EConvertError();
  }
  // Only now, because the conversions above still read the old payload. The assignment then hands
  // over converted's payload, which must not be freed here as well.
  FreeValue(Value);
  Value = converted;
}

}  // namespace kx

// Built-in functions: conversions between numbers, characters and text, and CHOOSE.
#include <string>
#include <string_view>

#include "functions/builtin_table.h"
#include "functions/builtins.h"
#include "functions/fixed_text.h"
#include "functions/group_rows.h"
#include "value/conversions.h"
#include "value/status.h"

namespace kx {
namespace {

// The text of any value as the library writes values (ValueToText), with STR's own rules:
// numbers take the fixed-point form when decimals are given, a BOOL reads as a truth value
// (its low byte), a date as its date alone, and pointers, objects and classes have none.
std::string TextOf(const TExprValue& Value, const TExprValue* Decimals) {
  switch (TypeOf(Value)) {
    case TValueType::Integer:
      if (Decimals != nullptr) return FixedText(Value.Payload.Integer, Decimals->Payload.Integer);
      break;
    case TValueType::Float:
      if (Decimals != nullptr) return FixedText(Value.Payload.Float, Decimals->Payload.Integer);
      break;
    case TValueType::BOOL:
      return std::string(Value.Payload.Raw[0] != 0 ? TrueText() : FalseText());
    case TValueType::Date: return DateToText(Value.Payload.Float);
    case TValueType::Boolean: case TValueType::Char: case TValueType::String: break;
    default: return std::string();
  }
  return ValueToText(Value);
}

void StrProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeString(*Result, TextOf(Args[0], ArgCount >= 2 ? &Args[1] : nullptr));
}

void CodeProc(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, Args[0].Payload.Char);
}

void CharProc(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const char c = static_cast<char>(static_cast<uint32_t>(Args[0].Payload.Integer) & 0xFF);
  MakeString(*Result, std::string_view(&c, 1));  // CHAR(0) is one NUL character, not ""
}

void ValProc(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  TextToValue(*Result, TValueType::Float, TPasView(Args[0].Payload.String).View());
}

void IsOddProc(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeBoolean(*Result, static_cast<uint8_t>(Args[0].Payload.Integer & 1));
}

void IsEvenProc(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeBoolean(*Result, static_cast<uint8_t>((Args[0].Payload.Integer & 1) ^ 1));
}

// All choices have been evaluated already; the chosen one is copied so the result owns
// its string whatever the argument's ownership.
void ChooseProc(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t* Status,
                int32_t) {
  const int16_t n = ArgCount >= 2 ? Low16(Args[0]) : 0;
  if (n < 1 || n >= ArgCount) {
    *Status = StatusOutOfRange;
    return;
  }
  CopyValue(*Result, Args[n]);
}

// Row order is registration order: never sort.
constexpr TBuiltinRow MiscRows[] = {
    {BuiltinStr, TValueType::String, "ai", 1, &StrProc},
    {BuiltinAsc, TValueType::Integer, "c", 1, &CodeProc},
    {BuiltinCode, TValueType::Integer, "c", 1, &CodeProc},
    {BuiltinChar, TValueType::String, "i", 1, &CharProc},
    {BuiltinVal, TValueType::Float, "s", 1, &ValProc},
    {BuiltinIsodd, TValueType::Boolean, "i", 1, &IsOddProc},
    {BuiltinIseven, TValueType::Boolean, "i", 1, &IsEvenProc},
    {BuiltinChoose, TValueType::ANY, "iaaaaaaaaaaaaaaa", 2, &ChooseProc},
};

}  // namespace

TRowSpan MiscTableRows() { return RowsOf(MiscRows); }

void RegisterMiscFunctions() { RegisterRows(MiscRows); }

}  // namespace kx

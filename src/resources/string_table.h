// The compiled-in string table: status messages, built-in function names (7000 upward),
// keyword and logical-constant names (7500 to 7508), month and weekday names.
#pragma once

#include <cstdint>
#include <string_view>

namespace kx {

// Numbers of texts other code reads by name.
constexpr uint16_t FirstFunctionNameId = 7000;
constexpr uint16_t LastFunctionNameId = 7121;
constexpr uint16_t TrueTextId = 7507;
constexpr uint16_t FalseTextId = 7508;
constexpr uint16_t FirstMonthNameId = 65488;    // January .. December
constexpr uint16_t FirstWeekdayNameId = 65511;  // Sunday .. Saturday

// The text numbered Id, or an empty view when the table has none. Texts are at most
// 255 characters and live as long as the library.
std::string_view ResourceText(uint16_t Id);

// The message of a status code (read as unsigned); empty for codes without one.
inline std::string_view ErrorMessage(int16_t Code) {
  return ResourceText(static_cast<uint16_t>(Code));
}

}  // namespace kx

// The string table, compiled in.
#include "resources/string_table.h"

namespace kx {

std::string_view ResourceText(uint16_t) { return {}; }

}  // namespace kx

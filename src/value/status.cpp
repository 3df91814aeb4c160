// The exception that carries a status code, with its message.
#include "value/status.h"

#include "resources/string_table.h"

namespace kx {

EKXException::EKXException(int16_t CodeValue) : Code(CodeValue) {
  std::string_view text = ErrorMessage(CodeValue);
  Message.assign(text.substr(0, 90));
}

}  // namespace kx

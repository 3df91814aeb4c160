// Text across the exported boundary.
#include "api/boundary.h"

#include <cstring>

#include "value/value.h"

namespace kx {

void CopyToBuffer(char* Buffer, uint16_t MaxLen, std::string_view Text) noexcept {
  if (Buffer == nullptr) return;
  const std::size_t length = Text.size() < MaxLen ? Text.size() : MaxLen;
  if (length > 0) std::memcpy(Buffer, Text.data(), length);
  Buffer[length] = '\0';
}

void CopyToPasBuffer(unsigned char* Result, std::string_view Text) noexcept {
  if (Result == nullptr) return;
  const std::size_t length = Text.size() < MaxStringLength ? Text.size() : MaxStringLength;
  Result[0] = static_cast<unsigned char>(length);
  if (length > 0) std::memcpy(Result + 1, Text.data(), length);
}

std::string_view HostText(const char* Text, std::size_t Limit) noexcept {
  return Text == nullptr ? std::string_view() : std::string_view(Text, strnlen(Text, Limit));
}

}  // namespace kx

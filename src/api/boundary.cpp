// Failures and text across the exported boundary.
#include "api/boundary.h"

#include <cstring>

#include "value/value.h"

namespace kx {

int16_t StatusOfCurrentException() noexcept {
  try {
    throw;
  } catch (const EKXException& e) {
    return e.Code;
  } catch (const EConvertError&) {
    return StatusConversionError;
  } catch (const EDomainError&) {
    return StatusDomainError;
  } catch (const EInvalidOp&) {
    return StatusUndefinedFloat;
  } catch (const EOverflow&) {
    return StatusFloatOverflow;
  } catch (const EUnderflow&) {
    return StatusFloatUnderflow;
  } catch (const EZeroDivide&) {
    return StatusDivisionByZero;
  } catch (const EMathError&) {
    return StatusFloatError;
  } catch (const EDivByZero&) {
    return StatusDivisionByZero;
  } catch (const ERangeError&) {
    return StatusOutOfRange;
  } catch (const EIntOverflow&) {
    return StatusIntegerOverflow;
  } catch (...) {
    // Exhausted memory, and any failure without a kind above (a standard library's
    // length_error, an exception a host callback let through), has no code of its own: the
    // host learns that the operation was given up, never a floating-point error it did not
    // cause.
    return StatusFormulaTooComplex;
  }
}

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

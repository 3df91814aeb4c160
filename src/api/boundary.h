// The exported boundary: the one place where failures become status codes, and the one
// way text leaves the library into a host's buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fpu.h"
#include "value/status.h"

namespace kx {

// The failure-to-code table, most specific kind first. Call only inside a catch block:
// only the boundary and the expression object, which records a status by design, do.
int16_t StatusOfCurrentException() noexcept;

// Every export returns through here, so no exception unwinds into a host frame, even
// when a host callback re-enters the library during an evaluation; and every export runs
// under the library's own floating-point environment.
template <class TBody>
int16_t Guarded(TBody&& Body) noexcept {
  const TFloatEnvironment environment;
  try {
    return Body();
  } catch (...) {
    return StatusOfCurrentException();
  }
}

// For exports without a status: a failure gives the documented fallback.
template <class TResult, class TBody>
TResult GuardedOr(TResult Fallback, TBody&& Body) noexcept {
  const TFloatEnvironment environment;
  try {
    return Body();
  } catch (...) {
    return Fallback;
  }
}

// Writes at most MaxLen characters of Text and a NUL, so Buffer needs MaxLen + 1 bytes;
// a null Buffer receives nothing.
void CopyToBuffer(char* Buffer, uint16_t MaxLen, std::string_view Text) noexcept;

// Writes Text, cut to 255 characters, as a length-prefixed string into a 256-byte
// buffer; a null Result receives nothing.
void CopyToPasBuffer(unsigned char* Result, std::string_view Text) noexcept;

// A host's NUL-terminated text as a view of at most Limit characters (only those are
// read); null reads as empty.
std::string_view HostText(const char* Text, std::size_t Limit = SIZE_MAX) noexcept;

}  // namespace kx

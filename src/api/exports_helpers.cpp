// Exported helpers over library strings and dates. None reports a status: each gives its
// result or its fallback (the empty string, DateFailValue).
#include <string_view>

#include "api/boundary.h"
#include "api/startup.h"
#include "kxeval.h"
#include "value/conversions.h"
#include "value/value.h"

namespace {

// The date rule over at most 255 characters; DateFailValue for anything that is no date.
double DateOrFallback(std::string_view Text) noexcept {
  return kx::GuardedOr(kx::DateFailValue, [&] {
    if (!kx::EnsureStarted()) return kx::DateFailValue;  // the regional settings are unread
    const std::string_view text = Text.substr(0, kx::MaxStringLength);
    double date = kx::DateFailValue;
    kx::ReadDate(text, date);  // leaves the fallback where the text is no date
    return date;
  });
}

unsigned char* NewLibraryString(std::string_view Text) noexcept {
  // The shared empty string is handed out as it is: hosts only ever read it or give it
  // back inside a record, and the library never releases it.
  return kx::GuardedOr(const_cast<unsigned char*>(kx::SharedEmptyString), [&] {
    return const_cast<unsigned char*>(kx::NewPasString(Text));
  });
}

}  // namespace

extern "C" KX_API void KXSTRNCPY(char* Dest, const unsigned char* Source, uint16_t MaxLen) {
  if (Dest == nullptr) return;
  if (Source == nullptr && MaxLen == 0) return;
  kx::CopyToBuffer(Dest, MaxLen, kx::TPasView(Source).View());
}

extern "C" KX_API unsigned char* KXCREATESTRING(const char* Text) {
  return NewLibraryString(kx::HostText(Text, kx::MaxStringLength));
}

extern "C" KX_API unsigned char* KXSTRINGFROMLPZ(const char* Text) { return KXCREATESTRING(Text); }

extern "C" KX_API unsigned char* KXSTRINGFROMPAS(const unsigned char* S) {
  return NewLibraryString(kx::TPasView(S).View());
}

extern "C" KX_API void KXSTRINGTOPASSTRING(unsigned char* Result, const unsigned char* S) {
  kx::CopyToPasBuffer(Result, kx::TPasView(S).View());
}

extern "C" KX_API void KXLPZTODATE(const char* Text, double* Date) {
  if (Date == nullptr) return;
  if (Text == nullptr) {
    *Date = kx::DateFailValue;
    return;
  }
  *Date = DateOrFallback(kx::HostText(Text, kx::MaxStringLength));
}

extern "C" KX_API void KXSTRINGTODATE(const unsigned char* S, double* Date) {
  if (Date == nullptr) return;
  *Date = S == nullptr ? kx::DateFailValue : DateOrFallback(kx::TPasView(S).View());
}

extern "C" KX_API double KXPASSTRINGTODATE(const unsigned char* S) {
  return S == nullptr ? kx::DateFailValue : DateOrFallback(kx::TPasView(S).View());
}

extern "C" KX_API void KXDATETOPASSTRING(unsigned char* Result, double X) {
  if (Result == nullptr) return;
  Result[0] = 0;  // the fallback when the date cannot be written
  kx::GuardedOr(0, [&] {
    if (!kx::EnsureStarted()) return 0;
    kx::CopyToPasBuffer(Result, kx::ShortDateText(X));
    return 0;
  });
}

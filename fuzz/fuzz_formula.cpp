// Fuzzes formula text: compile on a handle with variables and host callbacks, read the
// type, evaluate in every result form; and the one-shot evaluation of the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_host.h"

namespace {

// The names of a text agree with compiling it: a formula that compiles names nothing
// unknown, and one that fails for another reason than a name nobody knows (5, or 10 from
// the host's refusal of HP) fails the same way at the same place.
void CheckReferences(int32_t Handle, const std::string& Text, int16_t Compiled) {
  int16_t compiledPos = -1, count = 0, position = 0;
  KXGETERRORPOS(Handle, &compiledPos);
  KXReference records[64];
  const int16_t status =
      KXGETTEXTREFERENCES(Handle, Text.c_str(), records, 64, &count, &position);
  if (Compiled == 1) {
    if (status != 1) __builtin_trap();
    for (int i = 0; i < count && i < 64; ++i)
      if (records[i].Kind == KX_REF_UNKNOWN ||
          (records[i].Kind == KX_REF_BRACKETED && records[i].Type == KX_NOVALUE))
        __builtin_trap();
  } else if (Compiled != 5 && Compiled != 10) {
    if (status != Compiled || position != compiledPos || count != 0) __builtin_trap();
  }
  KXGETTEXTREFERENCES(KX_NO_HANDLE, Text.c_str(), records, 3, &count, &position);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const int32_t handle = [] {
    fuzzhost::RegisterFunctions();
    return fuzzhost::MakeHandle();
  }();
  const std::string text(reinterpret_cast<const char*>(Data), Size);  // stops at a NUL
  char buffer[300];
  const int16_t compiled = KXSETEXPRESSION(handle, text.c_str());
  CheckReferences(handle, text, compiled);
  if (compiled == 1) {
    KXGETRETURNTYPE(handle);
    KXEVALUATE(handle, buffer, 255);
    KXEVALUATE(handle, nullptr, 0);
    TExprValue v;
    if (KXEVALUATEPRIM(handle, &v) == 1) KXFREEVALUE(&v);
    double x;
    int32_t n;
    int16_t b;
    KXGETFLOATRESULT(handle, &x);
    KXGETINTEGERRESULT(handle, &n);
    KXGETBOOLEANRESULT(handle, &b);
    KXGETDATERESULT(handle, &x);
    KXGETSTRINGRESULT(handle, buffer, 3);
    KXGETEXPRESSION(handle, buffer, 255);
    KXREPARSEEXPRESSION(handle);
  }
  int16_t pos;
  KXGETERRORPOS(handle, &pos);
  uint8_t type;
  KXEVALEXPRESSION(text.c_str(), &type, buffer, 255);
  // Put the shared variables back so each input starts from the same state.
  KXSETINTEGERVARIABLE(handle, "I", 3);
  KXSETFLOATVARIABLE(handle, "F", 0.5);
  KXSETSTRINGVARIABLE(handle, "S", "abc");
  KXSETDATEVARIABLE(handle, "D", 728652.75);
  KXSETBOOLEANVARIABLE(handle, "B", 1);
  return 0;
}

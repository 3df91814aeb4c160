// Fuzzes formula text: compile on a handle with variables and host callbacks, read the
// type, evaluate in every result form; and the one-shot evaluation of the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const int32_t handle = [] {
    fuzzhost::RegisterFunctions();
    return fuzzhost::MakeHandle();
  }();
  const std::string text(reinterpret_cast<const char*>(Data), Size);  // stops at a NUL
  char buffer[300];
  if (KXSETEXPRESSION(handle, text.c_str()) == 1) {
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

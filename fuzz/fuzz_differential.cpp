// Fuzzes the run loop against the general rules: a formula from the formula corpus is
// compiled and evaluated both ways, on handles with the same variables and host, and
// everything a host sees must agree (tests/support/differential.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  const std::string formula = text.c_str();  // stops at a NUL, as the library reads it
  for (const int32_t callbackData : {0, 1, 3}) {
    if (kxdiff::Observe(formula, false, callbackData) != kxdiff::Observe(formula, true, callbackData))
      __builtin_trap();
  }
  return 0;
}

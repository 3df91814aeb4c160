// Text to value and value to text by the library's own rules, through a scratch handle.
#pragma once

#include <cstdint>
#include <string>

#include "kxeval.h"

namespace kexla {

// The interface has no export that formats a value record or parses text as a type, but a
// variable does both: storing a value and reading it back as text, or setting it from
// text. So one scratch handle holds a variable per type and answers in the library's
// words, with its regional settings.
class TProbe {
 public:
  TProbe();
  ~TProbe();
  TProbe(const TProbe&) = delete;
  TProbe& operator=(const TProbe&) = delete;

  // The text form of Value into Text, or the status of why it has none (a date past 9999
  // fails with 25); takes Value over (it is released here).
  int16_t TextOf(TExprValue& Value, std::string& Text);
  // True when Text reads as a value of Type; then Value (when given) receives that
  // value, which the caller releases with KXFREEVALUE.
  bool Parse(const std::string& Text, uint8_t Type, TExprValue* Value);

 private:
  const char* VariableOf(uint8_t Type);  // declares the type's variable on first use
  int32_t Handle;
  bool Declared[KX_ANY + 1] = {};
};

}  // namespace kexla

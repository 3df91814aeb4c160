// Fuzzes the text conversions: variables of every type set from text, the date helpers,
// the string helpers, DATEVALUE, TIMEVALUE and VAL on the text as a string literal, and the
// text as a date literal.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "kxeval.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  static const int32_t handle = [] {
    const int32_t h = KXINITEXPRESSION(0);
    const char* names[] = {"I", "B", "F", "S", "D"};
    const uint8_t types[] = {KX_INTEGER, KX_BOOLEAN, KX_FLOAT, KX_STRING, KX_DATE};
    for (int i = 0; i < 5; ++i) KXADDVARIABLE(h, names[i], types[i]);
    return h;
  }();
  const std::string text(reinterpret_cast<const char*>(Data), Size);
  char buffer[300];
  for (const char* name : {"I", "B", "F", "S", "D"}) {
    KXSETVARFROMSTRING(handle, name, text.c_str());
    KXGETVARASSTRING(handle, name, buffer, 255);
  }
  double date;
  KXLPZTODATE(text.c_str(), &date);
  unsigned char pas[256];
  TExprValue owner = {KX_OWNS_PAYLOAD, KX_STRING, {0}};
  owner.Payload.String = KXSTRINGFROMLPZ(text.c_str());  // a library string: the record frees it
  KXSTRINGTOPASSTRING(pas, owner.Payload.String);
  KXFREEVALUE(&owner);
  owner.Payload.String = KXSTRINGFROMPAS(pas);
  KXSTRNCPY(buffer, owner.Payload.String, static_cast<uint16_t>(Size % 300));
  KXFREEVALUE(&owner);
  owner.Payload.String = KXCREATESTRING(text.c_str());
  KXFREEVALUE(&owner);
  KXSTRINGTODATE(pas, &date);
  KXPASSTRINGTODATE(pas);
  KXDATETOPASSTRING(pas, date);

  // The text as a string literal: quotes doubled, cut where the literal would exceed 255.
  std::string literal;
  for (char c : text.substr(0, text.find('\0'))) {
    if (literal.size() >= 250) break;
    literal += c;
    if (c == '\'') literal += '\'';
  }
  uint8_t type;
  for (const char* fn : {"DATEVALUE", "TIMEVALUE", "VAL"}) {
    const std::string formula = std::string(fn) + "('" + literal + "')";
    KXEVALEXPRESSION(formula.c_str(), &type, buffer, 255);
  }
  // And as a date literal, which has no quotes to double.
  const std::string inner = text.substr(0, std::min(text.find('}'), text.find('\0')));
  KXEVALEXPRESSION(("{" + inner + "}").c_str(), &type, buffer, 255);
  return 0;
}

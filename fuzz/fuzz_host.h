// A small host for the fuzzers: C callbacks for host variables and one host function.
#pragma once

#include <cstdint>
#include <cstring>

#include "kxeval.h"

namespace fuzzhost {

// Host variables HX (Float), HN (Integer) and HS (String); everything else is unknown.
inline int16_t Find(const char* Name, uint8_t* VarType, int32_t* Data, int32_t) {
  if (std::strcmp(Name, "HX") == 0) { *VarType = KX_FLOAT; *Data = 1; return 1; }
  if (std::strcmp(Name, "HN") == 0) { *VarType = KX_INTEGER; *Data = 2; return 1; }
  if (std::strcmp(Name, "HS") == 0) { *VarType = KX_STRING; *Data = 3; return 1; }
  return 5;
}

inline const unsigned char HostText[] = {5, 'h', 'e', 'l', 'l', 'o'};

inline int16_t Get(const char*, TExprValue* Value, int32_t Data, int32_t) {
  std::memset(Value, 0, sizeof *Value);
  switch (Data) {
    case 1: Value->Type = KX_FLOAT; Value->Payload.Float = 2.5; return 1;
    case 2: Value->Type = KX_INTEGER; Value->Payload.Integer = -7; return 1;
    case 3: Value->Type = KX_STRING; Value->Payload.String = HostText; return 1;  // borrowed
    default: return 12;
  }
}

inline int16_t Set(const char*, const TExprValue*, int32_t, int32_t) { return 1; }

// HOSTSUM(I, I...): adds its Integer arguments; fails with 19 on none.
inline void HostSum(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t* Status,
                    int32_t) {
  if (ArgCount == 0) { *Status = 19; return; }
  int64_t sum = 0;
  for (uint8_t i = 0; i < ArgCount; ++i) sum += Args[i].Payload.Integer;
  Result->Payload.Integer = static_cast<int32_t>(sum);
}

// A handle with own variables of each type and the host callbacks installed.
inline int32_t MakeHandle() {
  const int32_t h = KXINITEXPRESSION(42);
  KXADDVARIABLE(h, "I", KX_INTEGER);
  KXADDVARIABLE(h, "F", KX_FLOAT);
  KXADDVARIABLE(h, "S", KX_STRING);
  KXADDVARIABLE(h, "D", KX_DATE);
  KXADDVARIABLE(h, "B", KX_BOOLEAN);
  KXSETINTEGERVARIABLE(h, "I", 3);
  KXSETFLOATVARIABLE(h, "F", 0.5);
  KXSETSTRINGVARIABLE(h, "S", "abc");
  KXSETDATEVARIABLE(h, "D", 728652.75);
  KXSETBOOLEANVARIABLE(h, "B", 1);
  KXSETVARIABLECALLBACKS(h, Find, Get, Set, 7);
  return h;
}

}  // namespace fuzzhost

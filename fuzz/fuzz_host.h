// A small host for the fuzzers: C callbacks for host variables and a few host functions,
// written as a careful host would write them (library strings for owned results).
#pragma once

#include <cstdint>
#include <cstring>

#include "kxeval.h"

namespace fuzzhost {

// Host variables HX (Float), HN (Integer), HS (String) and [HX]; HP answers a type no
// variable may have; everything else is unknown. CallbackData picks how the host answers.
inline int16_t Find(const char* Name, uint8_t* VarType, int32_t* Data, int32_t) {
  if (std::strcmp(Name, "HX") == 0 || std::strcmp(Name, "[HX]") == 0) {
    *VarType = KX_FLOAT;
    *Data = 1;
    return 1;
  }
  if (std::strcmp(Name, "HN") == 0) { *VarType = KX_INTEGER; *Data = 2; return 1; }
  if (std::strcmp(Name, "HS") == 0) { *VarType = KX_STRING; *Data = 3; return 1; }
  if (std::strcmp(Name, "HP") == 0) { *VarType = KX_POINTER; *Data = 4; return 1; }
  return 5;
}

inline const unsigned char HostText[] = {5, 'h', 'e', 'l', 'l', 'o'};

// The usual answer, or with CallbackData 1 to 4: an owned string, a null string, a value
// of the wrong type, a failure.
inline int16_t Get(const char*, TExprValue* Value, int32_t Data, int32_t CallbackData) {
  std::memset(Value, 0, sizeof *Value);
  switch (CallbackData % 5) {
    case 3: Value->Type = KX_BOOLEAN; return 1;
    case 4: return 7;
    default: break;
  }
  switch (Data) {
    case 1: Value->Type = KX_FLOAT; Value->Payload.Float = 2.5; return 1;
    case 2: Value->Type = KX_INTEGER; Value->Payload.Integer = -7; return 1;
    case 3:
      Value->Type = KX_STRING;
      if (CallbackData % 5 == 1) {
        Value->Flags = KX_OWNS_PAYLOAD;
        Value->Payload.String = KXSTRINGFROMLPZ("owned by the library");
      } else if (CallbackData % 5 == 0) {
        Value->Payload.String = HostText;  // borrowed
      }
      return 1;
    default: return 12;
  }
}

inline int16_t Set(const char*, const TExprValue*, int32_t, int32_t CallbackData) {
  return CallbackData % 5 == 4 ? 19 : 1;
}

// HOSTSUM(I, I...): adds its Integer arguments; fails with 19 on none. Like the others it
// checks the types it reads, so it stays sound under whatever signature it is registered.
inline void HostSum(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t* Status,
                    int32_t) {
  if (ArgCount == 0) { *Status = 19; return; }
  int64_t sum = 0;
  for (uint8_t i = 0; i < ArgCount; ++i)
    if (Args[i].Type == KX_INTEGER) sum += Args[i].Payload.Integer;
  Result->Payload.Integer = static_cast<int32_t>(sum);
}

// HOSTCAT(S, S): the two texts joined, as a new library string that the result owns.
inline void HostCat(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  char text[512] = {};
  for (uint8_t i = 0; i < ArgCount && i < 2; ++i) {
    const unsigned char* s = Args[i].Payload.String;
    if (Args[i].Type == KX_STRING && s != nullptr)
      std::strncat(text, reinterpret_cast<const char*>(s + 1), s[0]);
  }
  Result->Payload.String = KXSTRINGFROMLPZ(text);
}

// HOSTANY(A): its argument back, with the argument's own type (an ANY result).
inline void HostAny(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  if (ArgCount > 0) *Result = KXCOPYVALUE(&Args[0]);
}

// HOSTEVAL(S): evaluates its text in one shot, re-entering the library; the status.
inline void HostEval(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  char formula[256] = {};
  if (ArgCount > 0 && Args[0].Type == KX_STRING)
    KXSTRNCPY(formula, Args[0].Payload.String, 255);
  char text[256];
  uint8_t type;
  Result->Payload.Integer = KXEVALEXPRESSION(formula, &type, text, 255);
}

// The host functions every fuzzer may call; registered once per process.
inline void RegisterFunctions() {
  KXREGISTERFUNCTION("HOSTSUM", KX_INTEGER, "iiii", 0, HostSum);
  KXREGISTERFUNCTION("HOSTFN", KX_INTEGER, "ii", 1, HostSum);
  KXREGISTERFUNCTION("HOSTCAT", KX_STRING, "ss", 2, HostCat);
  KXREGISTERFUNCTION("HOSTANY", KX_ANY, "a", 1, HostAny);
  KXREGISTERFUNCTION("HOSTEVAL", KX_INTEGER, "s", 1, HostEval);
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
  KXSETVARIABLECALLBACKS(h, Find, Get, Set, 0);
  return h;
}

}  // namespace fuzzhost

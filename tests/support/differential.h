// Differential runs: a formula compiled and evaluated once with the run loop as it is and
// once with every instruction lowered to the general rules, each on a fresh handle with
// the same own variables, host variables and host functions. Everything a host can see
// is written down: statuses, error positions, the return type, the ten result bytes (a
// string's text rather than its address), the typed readers, and every hook call in
// order. The two texts must be equal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "../../fuzz/fuzz_host.h"
#include "api/startup.h"
#include "eval/evaluator.h"
#include "functions/random.h"
#include "support/pinned_clock.h"
#include "kxeval.h"

namespace kxdiff {

inline std::string* Log = nullptr;

inline int16_t Find(const char* Name, uint8_t* VarType, int32_t* Data, int32_t CallbackData) {
  if (Log != nullptr) *Log += std::string("find ") + Name + ";";
  return fuzzhost::Find(Name, VarType, Data, CallbackData);
}
inline int16_t Get(const char* Name, TExprValue* Value, int32_t Data, int32_t CallbackData) {
  if (Log != nullptr) *Log += std::string("get ") + Name + ";";
  return fuzzhost::Get(Name, Value, Data, CallbackData);
}
inline int16_t Set(const char* Name, const TExprValue* Value, int32_t Data,
                   int32_t CallbackData) {
  if (Log != nullptr) *Log += std::string("set ") + Name + " " + std::to_string(Value->Type) + ";";
  return fuzzhost::Set(Name, Value, Data, CallbackData);
}
// DLOG(x): x back, with its own type, the call written down.
inline void LoggedAny(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t* Status,
                      int32_t UserData) {
  if (Log != nullptr) *Log += "call DLOG " + std::to_string(Args[0].Type) + ";";
  fuzzhost::HostAny(ArgCount, Args, Result, Status, UserData);
}
// DFLOAT(x): a Float from its Float argument, declared Float.
inline void LoggedFloat(uint8_t, TExprValue* Args, TExprValue* Result, int16_t* Status,
                        int32_t) {
  if (Log != nullptr) *Log += "call DFLOAT;";
  double x;
  std::memcpy(&x, &Args[0].Payload.Float, sizeof x);
  if (x < -1000) *Status = 20;
  x = x * 2;
  std::memcpy(&Result->Payload.Float, &x, sizeof x);
}

inline void RegisterFunctions() {
  static const bool once = [] {
    kx::StartLibrary();  // a test executable links the internals without the shared object
    static const kx::TLocalDateTime fixed{2026, 12, 25, 21, 30, 15, 50};
    kx::PinLocalDateTime(&fixed);  // both runs of a formula see the same NOW()
    fuzzhost::RegisterFunctions();
    KXREGISTERFUNCTION("DLOG", KX_ANY, "a", 1, LoggedAny);
    KXREGISTERFUNCTION("DFLOAT", KX_FLOAT, "f", 1, LoggedFloat);
    return true;
  }();
  (void)once;
}

inline std::string Bytes(const TExprValue& V) {
  std::string text = std::to_string(V.Flags) + "/" + std::to_string(V.Type) + ":";
  if (V.Type == KX_STRING || V.Type == KX_PCHAR) {
    const unsigned char* s = V.Payload.String;
    return text + (s == nullptr ? std::string("<null>")
                                : V.Type == KX_STRING
                                      ? std::string(reinterpret_cast<const char*>(s + 1), s[0])
                                      : std::string(V.Payload.PChar));
  }
  for (int i = 0; i < 8; ++i) text += std::to_string(V.Payload.Raw[i]) + ",";
  return text;
}

// Everything a host sees of Text on a fresh handle, lowered as Lowering says.
inline std::string Observe(const std::string& Text, bool GeneralOnly, int32_t CallbackData) {
  RegisterFunctions();
  *kx::SharedRandom = kx::TRandom(1802, 9373);  // and the same RAND() sequence
  kx::GeneralRulesOnly = GeneralOnly;
  std::string log;
  Log = &log;
  const int32_t h = fuzzhost::MakeHandle();
  KXSETVARIABLECALLBACKS(h, Find, Get, Set, CallbackData);
  std::string out = "compile " + std::to_string(KXSETEXPRESSION(h, Text.c_str()));
  int16_t pos = 0;
  KXGETERRORPOS(h, &pos);
  out += " pos " + std::to_string(pos) + " type " + std::to_string(KXGETRETURNTYPE(h));
  for (int run = 0; run < 3; ++run) {
    TExprValue v;
    const int16_t status = KXEVALUATEPRIM(h, &v);
    out += " | " + std::to_string(status) + " " + Bytes(v);
    KXFREEVALUE(&v);
    KXGETERRORPOS(h, &pos);
    out += " pos " + std::to_string(pos);
    double x = 0;
    int32_t n = 0;
    int16_t b = 0;
    char text[300] = {};
    out += " f" + std::to_string(KXGETFLOATRESULT(h, &x));
    out += " i" + std::to_string(KXGETINTEGERRESULT(h, &n));
    out += " b" + std::to_string(KXGETBOOLEANRESULT(h, &b));
    out += " s" + std::to_string(KXGETSTRINGRESULT(h, text, 255));
    char bits[80];
    std::snprintf(bits, sizeof bits, " %a %d %d ", x, n, b);
    out += bits;
    out += text;
  }
  KXFREEEXPRESSION(h);
  kx::GeneralRulesOnly = false;
  Log = nullptr;
  return out + " hooks " + log;
}

}  // namespace kxdiff

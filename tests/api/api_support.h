// What the black-box tests share: the status codes by name, a handle that frees itself,
// one-call ways to run a formula and read its result exactly, and the lists of exports
// that take a handle. Only the public header, the standard library and GoogleTest.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "kxeval.h"

namespace kxtest {

// Named after their messages, as the library names them.
constexpr int16_t Ok = 1, ParenthesisExpected = 2, SyntaxError = 3, AssignmentSyntaxError = 4,
                  UnknownIdentifier = 5, StringTooLong = 6, InvalidToken = 7,
                  InvalidCharacter = 8, ParameterExpected = 9, TypeMismatch = 10,
                  InvalidNumber = 11, MissingVariable = 12, InvalidFunction = 13,
                  DivisionByZero = 14, StackOverflow = 15, UnexpectedEnd = 16,
                  InvalidDate = 17, IdentifierExpected = 18, OutOfRange = 19,
                  DomainError = 20, FloatError = 21, FloatOverflow = 22, FloatUnderflow = 23,
                  IntegerOverflow = 24, UndefinedFloat = 25, VariableExpected = 26,
                  MissingOperator = 27, MissingOperand = 28, ConstantExpected = 29,
                  DuplicateIdentifier = 30, BadSyntax = 31, ConversionError = 32,
                  InvalidType = 33, InvalidHandle = 50, InvalidCallback = 51,
                  FormulaTooComplex = 54;

// Packed members are read by value: the test macros would bind a misaligned reference.
template <class T>
T Read(T Member) { return Member; }

// A length-prefixed string's text; a null pointer shows as "<null>".
inline std::string PasText(const unsigned char* S) {
  return S == nullptr ? "<null>" : std::string(reinterpret_cast<const char*>(S + 1), S[0]);
}

// Frees its handle, so every test leaves the table as it found it.
class THandle {
 public:
  explicit THandle(int32_t UserData = 0) : Id(KXINITEXPRESSION(UserData)) {}
  ~THandle() { Free(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  // Frees it early; a test that freed the slot itself sets Id to -1 instead.
  void Free() {
    if (Id >= 0) KXFREEEXPRESSION(Id);
    Id = -1;
  }
  int32_t Id;
};

// A one-shot evaluation through KXEVALEXPRESSION: status, result type and text.
struct TEvalResult {
  int16_t Status;
  uint8_t Type;
  std::string Text;
};
inline TEvalResult Eval(const char* Formula) {
  char buffer[256] = {};
  uint8_t type = KX_NOVALUE;
  const int16_t status = KXEVALEXPRESSION(Formula, &type, buffer, 255);
  return {status, type, buffer};
}
inline TEvalResult Eval(const std::string& Formula) { return Eval(Formula.c_str()); }

// A formula with the status, type and text a one-shot evaluation should give.
struct TEvalCase {
  const char* Formula;
  int16_t Status;
  uint8_t Type;
  const char* Text;
};
inline void PrintTo(const TEvalCase& c, std::ostream* os) {
  *os << '"' << (c.Formula == nullptr ? "(null)" : c.Formula) << '"';
}

// KXEVALUATE on a handle: the text, or what the buffer held when nothing was written.
inline std::string Evaluated(int32_t Handle, int16_t* Status = nullptr) {
  char buffer[256] = "untouched";
  const int16_t status = KXEVALUATE(Handle, buffer, 255);
  if (Status != nullptr) *Status = status;
  return buffer;
}

// Compiles a formula on a handle and evaluates it once when that succeeds: the first
// failing status, the error position of the compilation and the result as text.
struct TOutcome {
  int16_t Status = 0;
  int16_t Position = 0;
  std::string Text;
};
inline TOutcome Compute(int32_t Handle, const std::string& Formula) {
  TOutcome out;
  out.Status = KXSETEXPRESSION(Handle, Formula.c_str());
  KXGETERRORPOS(Handle, &out.Position);
  if (out.Status != Ok) return out;
  char buffer[256] = {};
  out.Status = KXEVALUATE(Handle, buffer, 255);
  out.Text = buffer;
  return out;
}
inline TOutcome Compute(const std::string& Formula) {
  const THandle handle;
  return Compute(handle.Id, Formula);
}

// One formula compiled and run on a handle of its own, keeping the exact result record:
// the status, the type, the Integer or the Float/Date payload, and the result as text.
struct TRun {
  int16_t Status = 0;
  uint8_t Type = KX_NOVALUE;
  int32_t Integer = 0;
  double Float = 0;  // Float and Date results
  std::string Text;
  // Integer and Date results as one number, for tables that hold both.
  double Number() const { return Type == KX_INTEGER ? Integer : Float; }
};
inline TRun RunFormula(const std::string& Formula) {
  TRun run;
  const THandle handle;
  run.Status = KXSETEXPRESSION(handle.Id, Formula.c_str());
  if (run.Status != Ok) return run;
  TExprValue value;
  run.Status = KXEVALUATEPRIM(handle.Id, &value);
  run.Type = value.Type;
  if (value.Type == KX_INTEGER) run.Integer = value.Payload.Integer;
  if (value.Type == KX_FLOAT || value.Type == KX_DATE) run.Float = value.Payload.Float;
  KXFREEVALUE(&value);
  char buffer[256] = {};
  if (run.Status == Ok) KXEVALUATE(handle.Id, buffer, 255);
  run.Text = buffer;
  return run;
}

// What enumeration shows of a function: result type, canonical signature, minimum.
struct TPrototype {
  uint8_t ResultType;
  std::string Signature;
  uint8_t MinArgs;
  bool operator==(const TPrototype& Other) const {
    return ResultType == Other.ResultType && Signature == Other.Signature &&
           MinArgs == Other.MinArgs;
  }
};
inline std::ostream& operator<<(std::ostream& os, const TPrototype& p) {
  return os << int(p.ResultType) << ' ' << p.Signature << ' ' << int(p.MinArgs);
}

struct TEnumerated {
  TPrototype Prototype;
  int Seen = 0;  // how often the walk visited the name
};
// Every function KXENUMFUNCTIONS visits, by name; the status of the walk.
inline int16_t EnumerateFunctions(std::map<std::string, TEnumerated>& Into) {
  // The callback has no context pointer of its own to write through.
  static std::map<std::string, TEnumerated>* into = nullptr;
  into = &Into;
  Into.clear();
  const KXEnumCallback collect = [](const char* Name, uint8_t ResultType, const char* Signature,
                                    uint8_t MinArgs, int32_t) {
    TEnumerated& entry = (*into)[Name];
    entry = {{ResultType, Signature == nullptr ? "" : Signature, MinArgs}, entry.Seen + 1};
  };
  const int16_t status = KXENUMFUNCTIONS(collect, 0);
  into = nullptr;
  return status;
}

// Each named function is enumerated with exactly its expected prototype.
inline void ExpectPrototypes(const std::map<std::string, TPrototype>& Expected) {
  std::map<std::string, TEnumerated> enumerated;
  ASSERT_EQ(EnumerateFunctions(enumerated), Ok);
  for (const auto& [name, prototype] : Expected) {
    const auto found = enumerated.find(name);
    ASSERT_NE(found, enumerated.end()) << name;
    EXPECT_EQ(found->second.Prototype, prototype) << name;
  }
}

// Out parameters for the exports that take a handle. On a handle that names no
// expression none of them may be written.
struct THandleCallOutputs {
  THandleCallOutputs() { std::memset(&Value, 0, sizeof Value); }
  char Text[8] = "x";
  TExprValue Value;
  double Number = 0;
  int32_t Integer = 0;
  int16_t Boolean = 0;
  uint8_t Type = 99;
  void* Address = nullptr;
};
using THandleCall = std::function<int16_t(int32_t)>;

// Every formula and result export, as a call on a handle.
inline std::vector<THandleCall> FormulaCalls(THandleCallOutputs& Out) {
  return {
      [&](int32_t h) { return KXSETEXPRESSION(h, "1"); },
      [&](int32_t h) { return KXREPARSEEXPRESSION(h); },
      [&](int32_t h) { return KXGETEXPRESSION(h, Out.Text, 7); },
      [&](int32_t h) { return KXCLEAREXPRESSION(h); },
      [&](int32_t h) { return KXGETRETURNTYPE(h); },
      [&](int32_t h) { return KXEVALUATE(h, Out.Text, 7); },
      [&](int32_t h) { return KXEVALUATEPRIM(h, &Out.Value); },
      [&](int32_t h) { return KXGETSTRINGRESULT(h, Out.Text, 7); },
      [&](int32_t h) { return KXGETFLOATRESULT(h, &Out.Number); },
      [&](int32_t h) { return KXGETBOOLEANRESULT(h, &Out.Boolean); },
      [&](int32_t h) { return KXGETINTEGERRESULT(h, &Out.Integer); },
      [&](int32_t h) { return KXGETDATERESULT(h, &Out.Number); },
  };
}

// Every variable export that returns a status, as a call on a handle.
inline std::vector<THandleCall> VariableCalls(THandleCallOutputs& Out) {
  return {
      [&](int32_t h) { return KXADDVARIABLE(h, "V", KX_INTEGER); },
      [&](int32_t h) { return KXPARSEADDVARIABLE(h, "V", "1"); },
      [&](int32_t h) { return KXSETVARIABLEPRIM(h, "V", &Out.Value); },
      [&](int32_t h) { return KXSETVARFROMSTRING(h, "V", "1"); },
      [&](int32_t h) { return KXSETSTRINGVARIABLE(h, "V", "1"); },
      [&](int32_t h) { return KXSETINTEGERVARIABLE(h, "V", 1); },
      [&](int32_t h) { return KXSETFLOATVARIABLE(h, "V", 1); },
      [&](int32_t h) { return KXSETBOOLEANVARIABLE(h, "V", 1); },
      [&](int32_t h) { return KXSETDATEVARIABLE(h, "V", 1); },
      [&](int32_t h) { return KXGETVARIABLEPRIM(h, "V", &Out.Value); },
      [&](int32_t h) { return KXGETVARASSTRING(h, "V", Out.Text, 7); },
      [&](int32_t h) { return KXGETSTRINGVARIABLE(h, "V", Out.Text, 7); },
      [&](int32_t h) { return KXGETINTEGERVARIABLE(h, "V", &Out.Integer); },
      [&](int32_t h) { return KXGETFLOATVARIABLE(h, "V", &Out.Number); },
      [&](int32_t h) { return KXGETBOOLEANVARIABLE(h, "V", &Out.Boolean); },
      [&](int32_t h) { return KXGETDATEVARIABLE(h, "V", &Out.Number); },
      [&](int32_t h) { return KXPEEKVARIABLE(h, 0, Out.Text, 7, &Out.Value); },
      [&](int32_t h) { return KXPEEKVARVB(h, 0, Out.Text, 7, &Out.Boolean, Out.Text, 7); },
      [&](int32_t h) { return KXGETVARPTR(h, "V", &Out.Type, &Out.Address); },
      [&](int32_t h) { return KXFREEVARIABLE(h, "V"); },
      [&](int32_t h) { return KXFREEVARIABLELIST(h); },
      [&](int32_t h) { return KXSETVARIABLECALLBACKS(h, nullptr, nullptr, nullptr, 0); },
  };
}

}  // namespace kxtest

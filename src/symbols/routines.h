// Routine descriptors and the registration of built-in and host functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "value/value.h"

namespace kx {

class TSymTab;

// The calling convention of every built-in and host function. Args holds ArgCount
// records already converted to the declared parameter types (ANY keeps its own);
// Result is prepared with InitValue of the declared result type; Status is preset to 1.
// The arguments belong to the caller: a function must not release or keep them.
using TFunctionProc = void (*)(uint8_t ArgCount, TExprValue* Args, TExprValue* Result,
                               int16_t* Status, int32_t UserData);

// A call takes at most this many arguments (the evaluator's fixed argument array).
constexpr uint8_t MaxArguments = 16;
// Ids handed to host functions start here; built-in ids are their name's string id.
constexpr uint16_t FirstHostId = 9000;

// 1 when SignatureText (null: none) and MinArgsValue make a valid signature, else the
// status it is refused with: 19 for fewer letters than MinArgs (or MinArgs negative) or
// more than 16 letters, 33 for a letter that names no type.
int16_t SignatureStatus(const char* SignatureText, int MinArgsValue);

// Parameter types as signature letters, one per parameter ("IBCFSPZOKDLA", any case);
// the parameters after the first MinArgs are optional.
class TRoutineBase {
 public:
  // Throws EKXException with SignatureStatus's refusal.
  TRoutineBase(const char* SignatureText, int MinArgsValue);
  virtual ~TRoutineBase() = default;

  void SetSignature(const char* SignatureText, int MinArgsValue);
  const char* Signature() const { return Letters.empty() ? nullptr : Letters.c_str(); }
  uint8_t ParamCount() const { return static_cast<uint8_t>(Letters.size()); }
  uint8_t MinArgs() const { return MinArgsStored; }
  // Type of the I-th parameter (1-based); NoValue outside 1..ParamCount.
  TValueType ParamType(int I) const;
  // One upper-case letter per parameter, as hosts see the prototype.
  std::string CanonicalSignature() const;

  uint16_t Id = 0;  // built-in: string id of its name (7000..); host: 9000 upward

 private:
  std::string Letters;
  uint8_t MinArgsStored = 0;
};

class TFuncdef : public TRoutineBase {
 public:
  // Throws EKXException 33 for a result type outside 0..11, then as TRoutineBase.
  TFuncdef(TFunctionProc ProcValue, TValueType ResultTypeValue, const char* SignatureText,
           int MinArgsValue);

  TFunctionProc Proc;
  TValueType ResultType;
};

// Creates the descriptor and enters it under Name: 1, or the status it is refused with,
// nothing stored: 13 for a null Proc (or, in the second form, when the library's table
// does not exist), 33 for a result type outside 0..11, SignatureStatus's refusal, the
// table's (30).
int16_t RegisterFunction(TSymTab& Table, uint16_t Id, std::string_view Name,
                         TValueType ResultType, const char* Signature, int MinArgs,
                         TFunctionProc Proc);
int16_t RegisterFunction(uint16_t Id, std::string_view Name, TValueType ResultType,
                         const char* Signature, int MinArgs, TFunctionProc Proc);

// Registers a built-in under the string-table text numbered Id (cut to 60 characters);
// a missing text registers nothing. Signature letters as in TypeLetters, any case.
void RegisterBuiltin(uint16_t Id, TValueType ResultType, const char* Signature, uint8_t MinArgs,
                     TFunctionProc Proc);

// A host function under the next host id. Every call advances the counter, also one that
// then fails. Returns the id (9000 upward), or 30 for a name in use, 13 for a null Proc,
// 19 once the ids no longer fit a 16-bit signed result, or RegisterFunction's refusal.
int16_t RegisterHostFunction(std::string_view Name, TValueType ResultType,
                             const char* Signature, int MinArgs, TFunctionProc Proc);
// Removes every function registered under Id from the library's table.
void UnregisterFunction(uint16_t Id);

}  // namespace kx

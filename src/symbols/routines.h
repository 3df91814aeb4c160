// Routine descriptors and the registration of built-in and host functions.
#pragma once

#include <cstdint>

#include "value/value.h"

namespace kx {

// The calling convention of every built-in and host function. Args holds ArgCount
// records already converted to the declared parameter types (ANY keeps its own);
// Result is prepared with InitValue of the declared result type; Status is preset to 1.
using TFunctionProc = void (*)(uint8_t ArgCount, TExprValue* Args, TExprValue* Result,
                               int16_t* Status, int32_t UserData);

// Registers a built-in under the string-table text numbered Id (cut to 60 characters);
// a missing text registers nothing. Signature letters as in TypeLetters, any case.
void RegisterBuiltin(uint16_t Id, TValueType ResultType, const char* Signature, uint8_t MinArgs,
                     TFunctionProc Proc);

}  // namespace kx

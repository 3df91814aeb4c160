// The steps Execute runs: the instruction list as the stack machine walks it, with a push
// fused into the binary operator after it. The instruction list stays the record of the
// formula; steps are derived from it (steps.cpp) and never change what a run does.
#pragma once

#include <cstdint>

#include "value/value.h"

namespace kx {

struct TInstruction;

enum class TStepKind : uint8_t {
  Instruction,     // the instruction itself, by the general rules
  PushConstant,    // a constant without heap payload, copied byte for byte
  PushVariable,    // a variable: from its bound record, else through the get hook
  Binary,          // an operator on the two top entries
  BinaryConstant,  // an operator whose right operand is a constant as PushConstant
  BinaryVariable,  // an operator whose right operand is a variable of a scalar type
  Call             // a function call
};

// A formula made only of Integer and Float constants, variables bound to their records,
// the prefix signs, + - * / and a final comparison can run on plain doubles: nothing in it
// calls out, allocates or changes any state. Such a run gives up at the first operand of
// another type or outcome the general rules must decide, and the formula then runs by
// them from the start, so nobody can tell the attempt was made. Integer values are held
// as their exact doubles.
enum TNumericOp : uint8_t {
  NumericNone,           // the step cannot run on doubles
  NumericPushConstant,   // Number
  NumericPushFloat,      // a bound Float variable
  NumericPushInteger,    // a bound Integer variable
  NumericNegateFloat,    // times -1.0, as the general rule does it
  NumericNegateInteger,  // wrapping
  NumericPlus,           // unchanged
  FirstNumericBinary
};
// A binary step on doubles: its operator, and where its right operand comes from.
enum TNumericOperator : uint8_t {
  NumericAdd, NumericSubtract, NumericMultiply, NumericDivide,
  NumericAddWrapping, NumericSubtractWrapping,  // Integer + Integer, Integer - Integer
  NumericEqual, NumericNotEqual, NumericGreater, NumericGreaterEqual, NumericLess,
  NumericLessEqual, NumericOperatorCount
};
enum TNumericSource : uint8_t {
  FromStack, FromConstant, FromFloatVariable, FromIntegerVariable, NumericSourceCount
};
constexpr uint8_t NumericBinary(int Source, int Operator) {
  return static_cast<uint8_t>(FirstNumericBinary + Source * NumericOperatorCount + Operator);
}
static_assert(FirstNumericBinary + NumericSourceCount * NumericOperatorCount <= 256,
              "numeric operations fit in a byte");

struct TStep {
  TStepKind Kind = TStepKind::Instruction;
  uint8_t Code = 0;                   // the binary operator
  uint8_t VariableType = 0;           // the variable's declared type
  bool ScalarVariable = false;        // ... one whose records copy byte for byte
  uint8_t Numeric = NumericNone;      // the step on doubles
  TExprValue Constant;                // PushConstant, BinaryConstant
  double Number = 0;                  // the constant as a double
  const TInstruction* Op = nullptr;   // the instruction run, or the variable's instruction
  const TExprValue* Storage = nullptr;  // a variable bound to its record
};

// One stack entry: the record placed so that its payload is 8-byte aligned, which keeps
// the stack machine's loads and stores of payloads whole.
struct alignas(8) TStackEntry {
  unsigned char Lead[6];
  TExprValue Value;
};
static_assert(sizeof(TStackEntry) == 16, "two entries per 32 bytes");

}  // namespace kx

// The operations of a block run, as the lowering (block_program_lowering.cpp) makes them
// and the passes (block_program.cpp) run them.
#pragma once

#include <cstdint>

#include "eval/block_program.h"
#include "eval/numeric_calls.h"
#include "eval/operators.h"
#include "value/elementary.h"

namespace kx {

// The operators of a block: + - * / by the Float rules, + and - of two Integers, the
// comparisons, and the steps of MAX and MIN.
enum TBlockOperator : uint8_t {
  BlockAdd, BlockSubtract, BlockMultiply, BlockDivide, BlockAddWrapping,
  BlockSubtractWrapping, BlockEqual, BlockNotEqual, BlockGreater, BlockGreaterEqual,
  BlockLess, BlockLessEqual, BlockGreatest, BlockLeast, BlockOperatorCount
};
static_assert(OpSubtract == OpAdd + 1 && OpMultiply == OpAdd + 2 && OpDivide == OpAdd + 3,
              "the Float operators in the block operators' order");
static_assert(OpLessEqual == OpEqual + 5, "the comparisons in the block operators' order");

struct TBlockProgram::TOp {
  enum TKind : uint8_t { Constant, Load, Binary, Negate, NegateWrapping, Call, Elementary,
                         Absolute, SquareRoot, Fold };
  TKind Kind = Constant;
  uint8_t Operator = 0;  // Binary, Fold: the block operator
  // Binary: whether the clean pass looks for rows that are not finite here. Not where
  // the only one to take the value is + - * or the dividend of /: a value that is not
  // finite makes theirs not finite too, so the look is left to them.
  bool Check = true;
  uint8_t Type = 0;      // Load: the variable's declared type; Call: the declared result type
  TElementary Function = TElementary::Sin;  // Elementary
  double Number = 0;     // Constant
  TBlockSource Source;   // Load
  bool Prefetch = false;  // Load: the first of its column, which asks for the next block
  const TExprValue* Record = nullptr;  // Load of a record: the one the run loop reads
  // Call: the function, its arguments' types and header flags as the general rules hand
  // them over (an argument that is a lone constant carries the constant's).
  TFunctionProc Proc = nullptr;
  TNumericForm Form = nullptr;  // the built-in on doubles, when every argument is a Float
  int32_t UserData = 0;
  uint8_t ArgCount = 0;  // Call, Fold
  uint8_t ArgTypes[MaxArguments] = {};
  uint8_t ArgFlags[MaxArguments] = {};
};

}  // namespace kx

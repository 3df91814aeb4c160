// The program a compiled formula runs: its instruction list lowered once (lowering.cpp)
// into a flat array of operations that name the types they work on, and never changed
// while it runs. The run loop (run.cpp) executes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "eval/numeric_calls.h"
#include "value/value.h"

namespace kx {

struct TInstruction;

// The operators with an inline path on Integer and Float operands, and the operand kinds
// (left, right) and places of the right operand a typed operation is made for.
#define KX_TYPED_OPERATORS(X, Kind, Source)                                               \
  X(Kind, Source, Add) X(Kind, Source, Subtract) X(Kind, Source, Multiply)                \
  X(Kind, Source, Divide) X(Kind, Source, Equal) X(Kind, Source, NotEqual)                \
  X(Kind, Source, Greater) X(Kind, Source, GreaterEqual) X(Kind, Source, Less)            \
  X(Kind, Source, LessEqual)
#define KX_TYPED_KINDS(X, Source)                                                         \
  KX_TYPED_OPERATORS(X, FF, Source) KX_TYPED_OPERATORS(X, FI, Source)                     \
  KX_TYPED_OPERATORS(X, IF, Source) KX_TYPED_OPERATORS(X, II, Source)
// Right operand from the stack, from the operation's constant, from a bound variable.
#define KX_TYPED_BINARIES(X) \
  KX_TYPED_KINDS(X, Stack) KX_TYPED_KINDS(X, Constant) KX_TYPED_KINDS(X, Own)

enum TOpCode : uint8_t {
  OpEnd,             // the result is the one value left
  OpGeneral,         // the instruction by the general rules (types that vary, strings, ...)
  OpPushValue,       // a scalar constant, copied byte for byte
  OpPushOwn,         // a scalar variable read from its bound record
  OpPushVariable,    // a variable through its get hook (or a bound record that owns text)
  OpCall,            // a function by the calling convention
  OpCallNumeric,     // a built-in on doubles, its Count arguments the top Float entries
  OpNegateFloat,     // times -1.0, in place
  OpNegateInteger,   // wrapping, in place
#define KX_TYPED_ENUM(Kind, Source, Operator) Op##Source##Kind##Operator,
  KX_TYPED_BINARIES(KX_TYPED_ENUM)
#undef KX_TYPED_ENUM
  OpCodeCount
};

// Operand kinds of a typed operation: Float or Integer on the left, then on the right.
enum TOperandKinds : uint8_t { KindsFF, KindsFI, KindsIF, KindsII };
// Where a typed operation's right operand comes from.
enum TOperandSource : uint8_t { SourceStack, SourceConstant, SourceOwn };
constexpr int TypedOperatorCount = 10;  // + - * / and the six comparisons

struct TOp {
  TOpCode Code = OpEnd;
  uint8_t Operator = 0;      // typed binaries: the operator code, for the general rules
  TOperandSource Source = SourceStack;
  uint8_t Type = 0;          // a variable's declared type
  uint8_t Count = 0;         // OpCallNumeric: how many entries it takes
  TNumericKind Kind = TNumericKind::Other;  // ... and what its form computes
  TExprValue Value;          // OpPushValue, and a typed operation's constant operand
  int32_t Integer = 0;       // ... that constant as an Integer
  const TInstruction* Instruction = nullptr;  // the instruction it stands for
  const TExprValue* Storage = nullptr;        // a variable's bound record, or null
  double Number = 0;         // ... the constant as a double
  TNumericForm Form = nullptr;  // OpCallNumeric
  const void* PureLabel = nullptr;  // a pure program's: where RunPure runs this operation
};
// Value's payload on an 8-byte boundary (six bytes before it), and the whole in 64 bytes.
static_assert(sizeof(TOp) == 64, "one operation per cache line");

// One stack entry: the record placed so that its payload is 8-byte aligned, which keeps
// the run loop's loads and stores of payloads whole.
struct alignas(8) TStackEntry {
  unsigned char Lead[6];
  TExprValue Value;
};
static_assert(sizeof(TStackEntry) == 16, "two entries per 32 bytes");

// A record in registers: its two header bytes and its eight payload bits. A run hands its
// result back as one (two registers), or with Type ResultInEntry when the result is a
// record left in stack entry 0.
struct TScalar {
  uint16_t Header;  // the flags byte, then the type byte, as a record holds them
  uint64_t Bits;
  uint8_t Flags() const { return static_cast<uint8_t>(Header & 0xFF); }
  uint8_t Type() const { return static_cast<uint8_t>(Header >> 8); }
  void SetHeader(uint8_t Flags, uint8_t Type) {
    Header = static_cast<uint16_t>(Flags | (Type << 8));
  }
  double Float() const {
    double x;
    std::memcpy(&x, &Bits, sizeof x);
    return x;
  }
  int32_t Integer() const { return static_cast<int32_t>(static_cast<uint32_t>(Bits)); }
};
constexpr uint8_t ResultInEntry = 0xFF;  // no value type

// True for a text record (one that FreeValue may have to release).
inline bool HoldsText(const TScalar& S) {
  static_assert((static_cast<uint8_t>(TValueType::String) | 2) == 6 &&
                    static_cast<uint8_t>(TValueType::PChar) == 6,
                "String and PChar are the types 4 and 6");
  return (S.Type() | 2) == 6;
}

// No value type: a type that is not sure.
constexpr uint8_t NoType = 0xFF;

// Layout: Ops in run order, each naming the instruction it stands for (the general rules
// and the calling convention run from there). A numeric call's arguments are lowered
// inline, before the OpCallNumeric that takes them from the stack; its Instruction (and
// that instruction's argument lists) is what runs when the form gives up.
struct TProgram {
  std::vector<TOp> Ops;  // ends with OpEnd
  // The type the program surely leaves (one value, no assignment), or NoType.
  uint8_t ResultType = NoType;
  // The most entries the program holds at once, counting every push.
  uint8_t MaxDepth = 0;
  // Every operation reads only constants and bound records and computes on numbers
  // (pushes of scalars, typed operations, negations, numeric calls): a run calls no hook
  // and changes nothing outside its stack until it ends, so it may be abandoned at any
  // point and run again by the general path. RunPure (pure_run.h) runs such programs.
  bool Pure = false;
};

// What a pure run is given to run: a pure program without numeric calls, one with them,
// or none.
enum class TPureEntry : uint8_t { Leaf, Calls, None };
// TCustomEvaluator's note of a pure program with numeric calls: its result type with this.
constexpr uint8_t PureWithCalls = 0x80;
// The code addresses of RunPure's two loops (without and with numeric calls): one per
// operation code, then the ends of a Float, an Integer and a Boolean result, then the
// variants below. Null until the loop has published them; a program lowered before then
// does not run pure.
extern std::atomic<const void* const*> PureRunLabels[2];
constexpr int PureLabelCount = OpCodeCount + 3 + 7;
// The first operation's push (nothing under it to move down) of a constant, of any bound
// record and of a bound Float; the push of a bound Float; the least and the greatest of
// two (numeric calls that RunPure computes itself); a numeric call of one argument.
constexpr int PureFirstPushValue = OpCodeCount + 3;
constexpr int PureFirstPushOwn = OpCodeCount + 4;
constexpr int PurePushOwnFloat = OpCodeCount + 5;
constexpr int PureLeastOfTwo = OpCodeCount + 6;
constexpr int PureGreatestOfTwo = OpCodeCount + 7;
constexpr int PureFirstPushOwnFloat = OpCodeCount + 8;
constexpr int PureCallOfOne = OpCodeCount + 9;

// The first operation of the typed binaries, and the one for an operator, kinds and source.
constexpr uint8_t FirstTyped = OpNegateInteger + 1;
constexpr uint8_t TypedOp(int Source, int Kinds, int OperatorIndex) {
  return static_cast<uint8_t>(FirstTyped + (Source * 4 + Kinds) * TypedOperatorCount +
                              OperatorIndex);
}
static_assert(OpCodeCount == FirstTyped + 3 * 4 * TypedOperatorCount, "every typed operation");

}  // namespace kx

// A compiled formula: a flat instruction list in postfix order and the stack machine that
// runs it. The compiler builds the list; Execute runs it any number of times.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eval/program.h"
#include "eval/variable_ref.h"
#include "symbols/routines.h"
#include "value/status.h"
#include "value/value.h"

namespace kx {

class TCustomEvaluator;

// The compiled arguments of one call, one evaluator per argument in order; owns them.
class TParamlist {
 public:
  TParamlist();
  ~TParamlist();
  TParamlist(const TParamlist&) = delete;
  TParamlist& operator=(const TParamlist&) = delete;

  void Add(std::unique_ptr<TCustomEvaluator> Argument);
  int Count() const { return static_cast<int>(Items.size()); }
  TCustomEvaluator& Item(int Index) const { return *Items[static_cast<std::size_t>(Index)]; }

 private:
  std::vector<std::unique_ptr<TCustomEvaluator>> Items;
};

enum TOpcode : uint8_t {
  opPushConst = 1, opPushVar = 2, opCall = 3, opBinary = 4, opUnary = 5, opConvert = 7
};

constexpr uint8_t EvaluationStackSize = 16;

// One instruction; it owns what its operand refers to.
struct TInstruction {
  explicit TInstruction(TOpcode Op) : Opcode(Op) { InitValue(Constant, TValueType::NoValue); }
  ~TInstruction();
  TInstruction(const TInstruction&) = delete;
  TInstruction& operator=(const TInstruction&) = delete;

  TOpcode Opcode;
  uint8_t Code = 0;            // opBinary, opUnary: operator code
  TValueType Type = TValueType::NoValue;  // opConvert: target; opCall: declared result
  // Puts Constant's payload on an 8-byte boundary: a string it owns must be found by a
  // leak checker in the host, which scans aligned words only.
  uint8_t Lead[3] = {};
  TExprValue Constant;         // opPushConst, ConstantMark set
  TVariableRef Variable;       // opPushVar
  TFunctionProc Proc = nullptr;          // opCall
  std::unique_ptr<TParamlist> Arguments;  // opCall; null when the call takes none
};

// Variable hook for host and bracketed variables (own ones need none): the get hooks fill
// Value (prepared zero with the declared type), the set hooks receive the value to store
// and must copy what they keep.
//
// A get hook may also offer Storage: the record that holds the variable's value whenever
// getting it would do nothing but copy that record (CopyValue), valid for as long as
// VarData is, or null where Proc must run. The evaluator then reads such a variable
// straight from its record; a record whose type is no longer the declared one fails with
// 12 as the hook would.
struct TVariableHook {
  using TProc = void (*)(void* Context, TCustomEvaluator& Sender, const TVariableRef& Variable,
                         TExprValue& Value);
  using TStorage = const TExprValue* (*)(void* Context, const TVariableRef& Variable);
  TProc Proc = nullptr;
  void* Context = nullptr;
  TStorage Storage = nullptr;
  explicit operator bool() const { return Proc != nullptr; }
  bool operator==(const TVariableHook& Other) const {
    return Proc == Other.Proc && Context == Other.Context && Storage == Other.Storage;
  }
  bool operator!=(const TVariableHook& Other) const { return !(*this == Other); }
};

// A get hook as the evaluator holds it: assigning one makes the evaluator lower its
// program again before the next run, since the program reads bound records through it.
class THookSlot : public TVariableHook {
 public:
  explicit THookSlot(TCustomEvaluator& Owner) : Evaluator(Owner) {}
  THookSlot(const THookSlot&) = delete;
  THookSlot& operator=(const THookSlot& Hook) { return *this = static_cast<const TVariableHook&>(Hook); }
  THookSlot& operator=(const TVariableHook& Hook);
 private:
  TCustomEvaluator& Evaluator;
};

class TCustomEvaluator {
  friend class TParamlist;  // frees nested argument lists without recursing
 public:
  TCustomEvaluator();
  ~TCustomEvaluator();
  TCustomEvaluator(const TCustomEvaluator&) = delete;
  TCustomEvaluator& operator=(const TCustomEvaluator&) = delete;

  // Copies the four hooks, HasAssignment and the assignment target (with its own name).
  void AssignHooks(const TCustomEvaluator& Source);
  // A new evaluator with duplicates of this one's instructions and hooks.
  std::unique_ptr<TCustomEvaluator> CreateCopy() const;
  // Appends duplicates of Source's instructions, then AssignHooks(Source).
  void Assign(const TCustomEvaluator& Source);

  // Building. AddConstant takes over an owning Value (the caller must not free it
  // afterwards) and copies a borrowed one.
  void AddConstant(const TExprValue& Value);
  // A variable the hooks resolve: the bracket hooks for a Bracketed one, else the plain.
  void AddVariable(TValueType Type, std::string_view Name, intptr_t VarData, bool Bracketed);
  // One of the library's own variables, which the list then keeps alive.
  void AddOwnVariable(TValueType Type, std::string_view Name, std::shared_ptr<TOwnVariable> Own);
  // Arguments may be null for a call without arguments; the instruction takes them over.
  void AddCall(TFunctionProc Proc, std::unique_ptr<TParamlist> Arguments,
               TValueType ResultType);
  void AddOperator(uint8_t Code);  // 13..15 unary, every other code binary
  // A lone constant is converted in place (no instruction); else appends opConvert.
  void AddConversion(TValueType Type);
  // Converts the value the list leaves. For an assignment that is the value after it was
  // stored (a parameter's conversion must not change what the variable receives); for any
  // other list it is AddConversion.
  void AddResultConversion(TValueType Type);
  // The conversion of an assignment's value after the store; NoValue when there is none.
  TValueType AfterAssignment() const { return StoredConversion; }
  // The trailing variable becomes the assignment target: 26 when the last instruction is
  // not a variable, 4 when there already is a target (EExpressionError).
  void MakeAssignment();

  int InstructionCount() const { return static_cast<int>(Instructions.size()); }
  const TInstruction* Instruction(int Index) const;
  // Static result type; NoValue for an operator or operand that does not fit; throws 28 for
  // a binary operator without its left operand, 27 for types left over, 15 beyond 16 types.
  TValueType ResultType() const;
  TValueType TargetType() const { return Target.Type; }
  const TVariableRef& AssignmentTarget() const { return Target; }

  // Runs the list; the caller owns the result (NoValue when nothing was produced). On
  // failure every value the run holds is released and the list can run again.
  TOwnedValue Execute();
  // Releases the stack, the instructions and the target; hooks and UserData stay.
  void Clear();

  bool HasAssignment = false;
  int32_t UserData = 0;  // handed to every function the list calls
  THookSlot OnGetVariable{*this};
  TVariableHook OnSetVariable;
  THookSlot OnGetBracketVariable{*this};
  TVariableHook OnSetBracketVariable;

  // Lowers the list into its program now rather than at the first run (once the hooks
  // are in place).
  void Prepare() {
    if (!ProgramReady) Lower();
  }
  // The program the run loop executes, lowered now if it is not: block runs are made
  // from it (block_program.h).
  const TProgram& LoweredProgram() {
    Prepare();
    return *Program;
  }
  // The program's first operation and how RunPure can run it when it is pure and leaves
  // a scalar of Type (TProgram::Pure); None when not lowered yet, or another program.
  // Whoever runs it must know the list is not running (the owner's busy count, say).
  TPureEntry PureProgramFor(uint8_t Type, const TOp*& First) const {
    First = PureOps;
    if (PureResult == Type) return TPureEntry::Leaf;
    return PureCallsFor(Type);
  }
  // Slots for a pure run (RunPure), EvaluationStackSize of them.
  double* PureSlots() { return PureStack; }
  // Calls, for a pure program with numeric calls that leaves a scalar of Type; else None.
  TPureEntry PureCallsFor(uint8_t Type) const {
    return PureResult == (Type | PureWithCalls) ? TPureEntry::Calls : TPureEntry::None;
  }
  // Runs the list as Execute does and hands out the result's type and payload bits; a
  // result that owns text is released. For the typed result readers; inline, as they are
  // the path hosts evaluate through.
  TValueType ExecuteScalar(uint64_t& Payload) {
    if (Running || !ProgramReady) {
      if (Running) throw EExpressionError(StatusStackOverflow);
      Lower();
    }
    const TScalar scalar = Run();
    if (scalar.Type() != ResultInEntry) {
      Payload = scalar.Bits;
      return static_cast<TValueType>(scalar.Type());
    }
    TExprValue& result = Entry(0);
    std::memcpy(&Payload, &result.Payload, sizeof Payload);  // aligned: as Run stored it
    FreeValue(result);
    return TypeOf(result);
  }

 private:
  friend class THookSlot;
  void CopyInstructionsFrom(const TCustomEvaluator& Source);
  void Push(TExprValue& Value);  // takes Value over, also when the stack is full
  TExprValue Pop();
  void FreeStack();
  void RunInstruction(const TInstruction& Op);
  // Lowers the list into the program, binding variables to the records their get hooks
  // offer (lowering.cpp).
  void Lower();
  void FinishLowering(bool OneValue);  // the notes of a pure program
  int InlineNumericArguments(const TInstruction& Call, int Below, std::vector<TOp>& Ops,
                             int& MaxDepth);
  // A call on doubles (OpCallNumeric) on the top Op.Count entries of the StackDepth that
  // hold its arguments, which it replaces with the result; the calling convention where
  // the form gives up.
  void CallNumeric(const TOp& Op, int StackDepth);
  // Runs the program; the result is the scalar returned (one that owns no text, of a
  // formula without assignment), or else (Type ResultInEntry) stack entry 0 holds it
  // (NoValue when nothing was produced) for the caller to take over. The stack counts
  // nothing afterwards. On failure
  // every value the run holds is released.
  TScalar Run();
  TScalar FinishRun();
  void RunCall(const TInstruction& Op);
  // Evaluates the call's arguments and calls the function; Value (not on the stack) then
  // owns the result. On failure nothing is left to release.
  void CallFunction(const TInstruction& Op, TExprValue& Value);
  void RunArgument(TCustomEvaluator& Argument, TExprValue& Value);
  void CallWithoutArguments(const TInstruction& Op, TExprValue& Result, int16_t& Status);
  // Fills Value (not yet counted on the stack) with the variable; on failure nothing is
  // left to release.
  void ReadVariable(const TVariableRef& Variable, const TExprValue* Storage, TExprValue& Value);
  // A typed operation whose inline path gave up: the same operation by the general rules.
  void RunBinarySlowly(const TOp& Op, int Depth);
  void StoreAssignment(TExprValue& Result);
  const TVariableHook& GetHook(TVariableKind Kind) const;
  const TVariableHook& SetHook(TVariableKind Kind) const;
  // The record a variable is read from in place, or null where its get hook must run.
  const TExprValue* BoundRecord(const TVariableRef& Variable) const;

  void Append(std::unique_ptr<TInstruction> Op);
  void ListChanged() {
    ProgramReady = false;
    PureResult = NoType;
  }

  std::vector<std::unique_ptr<TInstruction>> Instructions;
  std::unique_ptr<TProgram> Program;
  bool ProgramReady = false;  // Program follows the list and the get hooks
  uint8_t PureResult = NoType;  // a pure program's scalar result type (| PureWithCalls)
  const TOp* PureOps = nullptr;  // ... and its operations
  bool Running = false;
  uint8_t Depth = 0;
  const TOp* Resume = nullptr;  // Run: the operation a call returns to
  TStackEntry Stack[EvaluationStackSize];
  double PureStack[EvaluationStackSize];
  TExprValue& Entry(int Index) { return Stack[Index].Value; }
  TExprValue Arguments[MaxArguments];
  TVariableRef Target;
  TValueType StoredConversion = TValueType::NoValue;
};

inline THookSlot& THookSlot::operator=(const TVariableHook& Hook) {
  static_cast<TVariableHook&>(*this) = Hook;
  Evaluator.ListChanged();
  return *this;
}

// Lowers every instruction to the general rules (no typed operation, no read in place):
// the reference the differential tests compare the run loop with. Off in use.
extern bool GeneralRulesOnly;

// Postfix text of an evaluator's list for tests and debugging: "1 2 3 * +". Constants as
// 42, 1.5, 2.0, 'text', TRUE, #65 (Char), {730000.5} (Date); variables by name; calls as
// NAME(arg, arg) (or call(...) when the name is not known); operators by their symbol
// (NOT, u+ and u- for the unary ones); conversions as (F) with the type letter; an
// assignment target X first and := last: "X 5 (F) :=".
std::string DumpInstructions(const TCustomEvaluator& Evaluator);

}  // namespace kx

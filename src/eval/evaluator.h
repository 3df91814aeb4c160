// A compiled formula: a flat instruction list in postfix order and the stack machine that
// runs it. The compiler builds the list; Execute runs it any number of times.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eval/steps.h"
#include "symbols/routines.h"
#include "value/value.h"

namespace kx {

class TCustomEvaluator;

enum TOpcode : uint8_t {
  opPushConst = 1, opPushVar = 2, opCall = 3, opBinary = 4, opUnary = 5, opConvert = 7
};

constexpr uint8_t EvaluationStackSize = 16;

// A variable as compiled: the hooks resolve it at run time. Selector 0 picks the plain
// hooks, any other value the bracketed ones.
struct TVariableRef {
  const unsigned char* Name = SharedEmptyString;  // length-prefixed, owned by its holder
  intptr_t VarData = 0;  // handed back to the hooks unchanged
  TValueType Type = TValueType::NoValue;
  uint8_t Selector = 0;
};

// One instruction; it owns what its operand refers to.
struct TInstruction {
  explicit TInstruction(TOpcode Op) : Opcode(Op) { InitValue(Constant, TValueType::NoValue); }
  ~TInstruction();
  TInstruction(const TInstruction&) = delete;
  TInstruction& operator=(const TInstruction&) = delete;

  TOpcode Opcode;
  uint8_t Code = 0;            // opBinary, opUnary: operator code
  TValueType Type = TValueType::NoValue;  // opConvert: target; opCall: declared result
  TExprValue Constant;         // opPushConst, ConstantMark set
  TVariableRef Variable;       // opPushVar
  TFunctionProc Proc = nullptr;          // opCall
  std::unique_ptr<TParamlist> Arguments;  // opCall; null when the call takes none
};

// Variable hook: the get hooks fill Value (prepared zero with the declared type), the set
// hooks receive the value to store and must copy what they keep.
//
// A get hook may also offer Storage: the record that holds the variable's value whenever
// getting it would do nothing but copy that record (CopyValue), valid for as long as
// VarData is, or null where Proc must run. The evaluator then reads such a variable
// straight from its record; a record whose type is no longer the declared one (a dropped
// variable left as NoValue, say) fails with 12 as the hook would.
struct TVariableHook {
  using TProc = void (*)(void* Context, TCustomEvaluator& Sender, const unsigned char* Name,
                         intptr_t VarData, TExprValue& Value);
  using TStorage = const TExprValue* (*)(void* Context, const unsigned char* Name,
                                         intptr_t VarData);
  TProc Proc = nullptr;
  void* Context = nullptr;
  TStorage Storage = nullptr;
  explicit operator bool() const { return Proc != nullptr; }
  bool operator==(const TVariableHook& Other) const {
    return Proc == Other.Proc && Context == Other.Context && Storage == Other.Storage;
  }
  bool operator!=(const TVariableHook& Other) const { return !(*this == Other); }
};

class TCustomEvaluator {
 public:
  TCustomEvaluator();
  virtual ~TCustomEvaluator();
  TCustomEvaluator(const TCustomEvaluator&) = delete;
  TCustomEvaluator& operator=(const TCustomEvaluator&) = delete;

  // Copies the four hooks, HasAssignment and the assignment target (with its own name).
  virtual void AssignHooks(const TCustomEvaluator& Source);
  // A new evaluator of the same kind with duplicates of Source's instructions and hooks.
  virtual std::unique_ptr<TCustomEvaluator> CreateCopy() const;
  // Appends duplicates of Source's instructions, then AssignHooks(Source).
  virtual void Assign(const TCustomEvaluator& Source);

  // Building. AddConstant takes over an owning Value (the caller must not free it
  // afterwards) and copies a borrowed one.
  void AddConstant(const TExprValue& Value);
  void AddVariable(TValueType Type, std::string_view Name, intptr_t VarData, uint8_t Selector);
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
  TVariableHook OnGetVariable, OnSetVariable, OnGetBracketVariable, OnSetBracketVariable;

 protected:
  void CopyInstructionsFrom(const TCustomEvaluator& Source);

 private:
  void Push(TExprValue& Value);  // takes Value over, also when the stack is full
  TExprValue Pop();
  void ReleaseStack();
  void RunInstruction(const TInstruction& Op);
  // Runs the steps; true when exactly one value is left, which then is moved to Result
  // and the stack is empty. Otherwise the stack holds what is left.
  bool RunSteps(TExprValue& Result);
  // Runs the steps on doubles; false, having changed nothing, when the general rules must.
  bool RunNumeric(TExprValue& Result) const;
  // Runs the steps by the stack machine, guarded against a run from inside, and stores
  // an assignment's result.
  void RunGeneral(TOwnedValue& Result);
  void RunCall(const TInstruction& Op);
  // Evaluates the call's arguments and calls the function; Value (not on the stack) then
  // owns the result. On failure nothing is left to release.
  void CallFunction(const TInstruction& Op, TExprValue& Value);
  void RunArgument(TCustomEvaluator& Argument, TExprValue& Value);
  // Fills Value (not yet counted on the stack) with the variable; on failure nothing is
  // left to release.
  void ReadVariable(const TVariableRef& Variable, const TExprValue* Storage, TExprValue& Value);
  void ReadVariable(const TStep& Step, TExprValue& Value);
  void StoreAssignment(TExprValue& Result);
  const TVariableHook& GetHook(uint8_t Selector) const;
  const TVariableHook& SetHook(uint8_t Selector) const;

  // Steps follow the list as it is built; binding asks the get hooks for storage again
  // whenever steps or hooks changed since the last run.
  void Append(std::unique_ptr<TInstruction> Op);
  void AppendStep(const TInstruction& Op);
  void RebuildSteps();
  bool BindingCurrent() const {
    return StepsBound && ((UsedHooks & 1) == 0 || BoundGet == OnGetVariable) &&
           ((UsedHooks & 2) == 0 || BoundBracketGet == OnGetBracketVariable);
  }
  void Bind();
  bool IsSingleRead() const {
    return !HasAssignment && Steps.size() == 1 &&
           (Steps[0].Kind == TStepKind::PushConstant || Steps[0].Kind == TStepKind::PushVariable);
  }

  std::vector<std::unique_ptr<TInstruction>> Instructions;
  std::vector<TStep> Steps;
  int BuiltDepth = 0;       // stack depth after the steps so far, while known
  uint8_t Expected[EvaluationStackSize] = {};  // their types, where the rules fix them
  bool Computed[EvaluationStackSize] = {};     // made by an operator, so owning and plain
  bool Numeric = true;       // every step so far can run on doubles
  bool NumericReady = false;  // ... and the run may: see TNumericOp
  uint8_t NumericResult = 0;  // the type of its result
  bool DepthKnown = true;   // false after a step that fails for want or excess of entries
  bool StepsBound = false;
  uint8_t UsedHooks = 0;  // the get hooks the steps read variables through: 1 plain, 2 bracketed
  TVariableHook BoundGet, BoundBracketGet;
  uint8_t Depth = 0;
  TStackEntry Stack[EvaluationStackSize];
  TExprValue& Entry(int Index) { return Stack[Index].Value; }
  TExprValue Arguments[MaxArguments];
  TVariableRef Target;
  TValueType StoredConversion = TValueType::NoValue;
  bool Running = false;
};

// The kind the library creates; behaves exactly as TCustomEvaluator.
class TEvaluator : public TCustomEvaluator {
 public:
  std::unique_ptr<TCustomEvaluator> CreateCopy() const override;
};

// Postfix text of an evaluator's list for tests and debugging: "1 2 3 * +". Constants as
// 42, 1.5, 2.0, 'text', TRUE, #65 (Char), {730000.5} (Date); variables by name; calls as
// NAME(arg, arg) (or call(...) when the name is not known); operators by their symbol
// (NOT, u+ and u- for the unary ones); conversions as (F) with the type letter; an
// assignment target X first and := last: "X 5 (F) :=".
std::string DumpInstructions(const TCustomEvaluator& Evaluator);

}  // namespace kx

// Building, duplicating and statically typing instruction lists.
#include "eval/evaluator.h"

#include <cstring>

#include "eval/operators.h"
#include "value/conversions.h"
#include "value/status.h"

namespace kx {

TParamlist::TParamlist() = default;

// Destructors alone would free nested calls by recursing once per level. A work list takes
// the arguments apart level by level instead, so a formula at the nesting limit is freed on
// a small thread stack too.
TParamlist::~TParamlist() {
  // Moving the vector out leaves this list empty, and pending then holds whatever is still to be
  // freed, at whatever depth it was nested.
  std::vector<std::unique_ptr<TCustomEvaluator>> pending = std::move(Items);
  while (!pending.empty()) {
    // The argument is destroyed at the end of this pass. By then its nested lists hold only null
    // pointers, so their destructors find nothing to descend into and the recursion stops one
    // level down.
    const std::unique_ptr<TCustomEvaluator> argument = std::move(pending.back());
    pending.pop_back();
    if (argument == nullptr) continue;  // taken apart already by an outer list
    for (const std::unique_ptr<TInstruction>& op : argument->Instructions) {
      if (op->Arguments == nullptr) continue;
      for (std::unique_ptr<TCustomEvaluator>& nested : op->Arguments->Items) {
        if (nested == nullptr) continue;
        // A destructor must not let an exception out, as that would end the program. When
        // push_back fails to grow the vector, nested still owns its evaluator.
        try {
          pending.push_back(std::move(nested));
        } catch (...) {
          // Out of memory: this one is freed the recursive way, with its own list.
        }
      }
    }
  }
}

void TParamlist::Add(std::unique_ptr<TCustomEvaluator> Argument) {
  Items.push_back(std::move(Argument));
}

TInstruction::~TInstruction() { FreeValue(Constant); }

TCustomEvaluator::TCustomEvaluator() {
  for (TStackEntry& entry : Stack) {
    std::memset(entry.Lead, 0, sizeof entry.Lead);
    InitValue(entry.Value, TValueType::NoValue);
  }
  // NoValue is also the state to which a finished call returns the slots that held text.
  for (TExprValue& entry : Arguments) InitValue(entry, TValueType::NoValue);
}

TCustomEvaluator::~TCustomEvaluator() { Clear(); }

// Empties the list and forgets its assignment, but leaves the variable hooks in place, so the
// evaluator can be filled again under the same host.
void TCustomEvaluator::Clear() {
  FreeStack();
  Instructions.clear();
  ListChanged();
  Target = TVariableRef();
  StoredConversion = TValueType::NoValue;
  HasAssignment = false;
}

namespace {

// A deep copy: the constant and each argument list are duplicated, not shared with Source.
// Arguments go through CreateCopy, so copying recurses once per level of nested calls.
std::unique_ptr<TInstruction> Duplicate(const TInstruction& Source) {
  auto copy = std::make_unique<TInstruction>(Source.Opcode);
  copy->Code = Source.Code;
  copy->Type = Source.Type;
  copy->Proc = Source.Proc;
  switch (Source.Opcode) {
    case opPushConst:
      CopyValue(copy->Constant, Source.Constant);
      copy->Constant.Flags |= FlagConstantMark;
      break;
    case opPushVar:
      copy->Variable = Source.Variable.Copy();
      break;
    case opCall:
      // A call without arguments keeps a null list, which CallFunction counts as zero arguments.
      if (Source.Arguments != nullptr) {
        copy->Arguments = std::make_unique<TParamlist>();
        for (int i = 0; i < Source.Arguments->Count(); ++i)
          copy->Arguments->Add(Source.Arguments->Item(i).CreateCopy());
      }
      break;
    default:
      break;
  }
  return copy;
}

}  // namespace

// Appends behind the instructions already here. Source must be another list, because appending to
// the vector being walked would invalidate the walk.
void TCustomEvaluator::CopyInstructionsFrom(const TCustomEvaluator& Source) {
  for (const auto& op : Source.Instructions) Append(Duplicate(*op));
}

void TCustomEvaluator::Append(std::unique_ptr<TInstruction> Op) {
  Instructions.push_back(std::move(Op));
  ListChanged();
}

// Besides the hooks this takes over the assignment state: the target, the conversion of the stored
// value and the flag that goes with them.
void TCustomEvaluator::AssignHooks(const TCustomEvaluator& Source) {
  OnGetVariable = Source.OnGetVariable;
  OnSetVariable = Source.OnSetVariable;
  OnGetBracketVariable = Source.OnGetBracketVariable;
  OnSetBracketVariable = Source.OnSetBracketVariable;
  Target = Source.Target.Copy();
  StoredConversion = Source.StoredConversion;
  HasAssignment = Source.HasAssignment;
}

std::unique_ptr<TCustomEvaluator> TCustomEvaluator::CreateCopy() const {
  auto copy = std::make_unique<TCustomEvaluator>();
  copy->Assign(*this);
  return copy;
}

void TCustomEvaluator::Assign(const TCustomEvaluator& Source) {
  if (&Source == this) return;
  CopyInstructionsFrom(Source);
  AssignHooks(Source);
}

void TCustomEvaluator::AddConstant(const TExprValue& Value) {
  auto op = std::make_unique<TInstruction>(opPushConst);
  // A borrowed record's storage is not ours to keep: the instruction holds its own copy.
  if ((Value.Flags & FlagOwnsPayload) == 0) {
    CopyValue(op->Constant, Value);
  } else {
    // The record is taken over together with its payload, which ~TInstruction frees later, so the
    // caller must not release it as well.
    op->Constant = Value;
  }
  op->Constant.Flags |= FlagConstantMark;
  Append(std::move(op));
}

void TCustomEvaluator::AddVariable(TValueType Type, std::string_view Name, intptr_t VarData,
                                   bool Bracketed) {
  auto op = std::make_unique<TInstruction>(opPushVar);
  op->Variable.Name = TPasString(Name);
  op->Variable.Kind = Bracketed ? TVariableKind::Bracketed : TVariableKind::Host;
  op->Variable.VarData = VarData;
  op->Variable.Type = Type;
  Append(std::move(op));
}

// The instruction shares ownership of the variable, which therefore lives at least as long as the
// instruction does.
void TCustomEvaluator::AddOwnVariable(TValueType Type, std::string_view Name,
                                      std::shared_ptr<TOwnVariable> Own) {
  auto op = std::make_unique<TInstruction>(opPushVar);
  op->Variable.Name = TPasString(Name);
  op->Variable.Kind = TVariableKind::Own;
  op->Variable.Type = Type;
  op->Variable.Own = std::move(Own);
  Append(std::move(op));
}

// Takes ownership of Args; an empty list is dropped and the call stored as one without arguments.
// Unless ResultTypeValue is ANY, CallFunction raises StatusInvalidType when the function returns
// another type.
void TCustomEvaluator::AddCall(TFunctionProc Proc, std::unique_ptr<TParamlist> Args,
                               TValueType ResultTypeValue) {
  auto op = std::make_unique<TInstruction>(opCall);
  op->Proc = Proc;
  if (Args != nullptr && Args->Count() > 0) op->Arguments = std::move(Args);
  op->Type = ResultTypeValue;
  Append(std::move(op));
}

// Instructions are in postfix order, so the operands must be appended first: 2 + 3 * 4 is the
// constants 2, 3 and 4, then multiply, then add.
void TCustomEvaluator::AddOperator(uint8_t Code) {
  auto op = std::make_unique<TInstruction>(IsUnaryOperator(Code) ? opUnary : opBinary);
  op->Code = Code;
  Append(std::move(op));
}

void TCustomEvaluator::AddConversion(TValueType Type) {
  // Only a list that is one lone constant is converted in place. After 1 + 2 the list has three
  // instructions, and the conversion must wait for the computed result.
  if (Instructions.size() == 1 && Instructions[0]->Opcode == opPushConst) {
    // Done once here, so a literal argument costs nothing at run time.
    TExprValue& constant = Instructions[0]->Constant;
    ConvertValue(constant, Type);
    constant.Flags |= FlagConstantMark;
    ListChanged();  // the program may have copied the constant as it was
    return;
  }
  auto op = std::make_unique<TInstruction>(opConvert);
  op->Type = Type;
  Append(std::move(op));
}

// Under an assignment the conversion is kept beside the list instead of in it, and a later call
// replaces an earlier one. MakeAssignment must therefore come first for the choice to be right.
void TCustomEvaluator::AddResultConversion(TValueType Type) {
  if (!HasAssignment) {
    AddConversion(Type);
  } else {
    StoredConversion = Type;
    ListChanged();
  }
}

// Turns the variable appended last into the target, so the value's instructions are appended
// afterwards. To assign 1 + 2 to x: add x, call this, then add 1, 2 and the operator. Both checks
// come before any change, so a throw leaves the list as it was.
void TCustomEvaluator::MakeAssignment() {
  if (HasAssignment) throw EExpressionError(StatusAssignmentSyntaxError);
  if (Instructions.empty() || Instructions.back()->Opcode != opPushVar)
    throw EExpressionError(StatusVariableExpected);
  // The variable is moved out first, since pop_back destroys the instruction holding it.
  Target = std::move(Instructions.back()->Variable);
  Instructions.pop_back();
  ListChanged();
  HasAssignment = true;
}

// The list keeps ownership. The pointer survives later appends, because the vector holds pointers
// to instructions, but not the removal of its instruction.
const TInstruction* TCustomEvaluator::Instruction(int Index) const {
  if (Index < 0 || Index >= InstructionCount()) return nullptr;
  return Instructions[static_cast<std::size_t>(Index)].get();
}

// Runs the list on types alone, without evaluating anything. For an Integer, a Float and a binary
// operator, count goes 1, 2, then back to 1 with the operator's type. A type that cannot be
// settled gives NoValue, while a malformed list mostly throws.
TValueType TCustomEvaluator::ResultType() const {
  TValueType types[EvaluationStackSize];
  int count = 0;
  auto push = [&](TValueType Type) {
    // The run-time stack holds 16 values; a list that needs more could never run.
    if (count == EvaluationStackSize) throw EExpressionError(StatusStackOverflow);
    types[count++] = Type;
  };
  for (const auto& op : Instructions) {
    switch (op->Opcode) {
      case opPushConst: push(TypeOf(op->Constant)); break;
      case opPushVar: push(op->Variable.Type); break;
      case opCall: push(op->Type); break;
      case opConvert:
        if (count == 0) return TValueType::NoValue;
        types[count - 1] = op->Type;
        break;
      case opBinary: {
        if (count < 2) throw EExpressionError(StatusMissingOperand);
        // The right operand was pushed last, so it comes off first.
        const TValueType right = types[--count];
        const TValueType left = types[--count];
        const TValueType result = StaticOperatorType(left, right, op->Code);
        // Ends the walk at once, so errors in later instructions are not reported.
        if (result == TValueType::NoValue) return TValueType::NoValue;
        push(result);
        break;
      }
      case opUnary: {
        if (count == 0) return TValueType::NoValue;
        const TValueType result = StaticUnaryType(types[count - 1], op->Code);
        if (result == TValueType::NoValue) return TValueType::NoValue;
        types[count - 1] = result;
        break;
      }
    }
  }
  if (count == 0) return TValueType::NoValue;
  // Two constants with no operator between them, for example, leave count at 2.
  if (count > 1) throw EExpressionError(StatusMissingOperator);
  // Tested last, so the value's own instructions are checked even when the stored type decides the
  // answer.
  if (HasAssignment && StoredConversion != TValueType::NoValue) return StoredConversion;
  return types[0];
}

}  // namespace kx

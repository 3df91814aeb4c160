// The expression object behind every handle: a formula plus the handle's own typed
// variables and the host's variable callbacks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/expression/custom_expression.h"
#include "api/expression/name_index.h"
#include "eval/variable_ref.h"
#include "kxeval.h"
#include "value/status.h"
#include "value/value.h"

namespace kx {

// One own variable. Its value's payload sits on an 8-byte boundary: hosts write through
// the address KXGETVARPTR hands out with plain aligned stores. Compiled formulas keep it
// alive (TOwnVariable), so one dropped from the list still answers, as missing.
struct TSessionVar : TOwnVariable {
  TSessionVar(std::string_view VarName, TValueType Type);

  // Fixed when the variable is made. Every other type's value always has it; an ANY
  // variable holds a value of whatever type was last stored, and stays ANY.
  TValueType Type() const { return Declared; }

  TValueType Declared;
  std::string Name;  // exactly as the host gave it
  int Position = 0;  // in the handle's list, kept by its name index
};

// A handle holds at most this many own variables.
constexpr int MaxVariables = 32767;

struct TColumnSet;  // api/columns.h

class TSession : public TCustomExpression {
 public:
  explicit TSession(int32_t UserDataValue);
  ~TSession() override;

  // Name lookups of formulas and of the direct operations, on Name's first 32 characters:
  // an own variable comes back in Binding.Own, a host's with its cookie. Throws
  // EExpressionError.
  void FindVariableHandler(std::string& Name, TVariableBinding& Binding, TValueType& ValueType);
  // The host's variables (own ones are read and written in place).
  void GetVariableHandler(const TVariableRef& Variable, TExprValue& Value);
  void SetVariableHandler(const TVariableRef& Variable, TExprValue& Value);
  void CreateListHandler(TCustomEvaluator*& List);

  // The own variables. Names compare ignoring the case of a to z. Statuses are codes;
  // failures of conversions and callbacks become their codes too.
  TSessionVar* FindOwnVariable(std::string_view Name);  // moves the match one step forward
  // The same for a host's NUL-terminated name; never throws.
  TSessionVar* FindOwnVariable(const char* Name) { return Promote(NameIndex.FindText(Name)); }
  // The same when this name at this address was looked up last time too; otherwise null,
  // having looked nothing up and moved nothing (FindOwnVariableAfresh then does it).
  TSessionVar* FindOwnVariableAgain(const char* Name) {
    return Promote(NameIndex.FindRecent(Name));
  }
  TSessionVar* FindOwnVariableAfresh(const char* Name) {
    return Promote(NameIndex.FindTextAfresh(Name));
  }
  int16_t NewVariable(const char* Name, uint8_t Type);
  // On 1 the variable (or the host) has taken over what Value owns; otherwise nothing was
  // taken and the caller still owns Value.
  int16_t StoreVariable(const char* Name, TExprValue& Value);
  // The same once FindOwnVariable (Name) has given Variable (null: not an own variable).
  int16_t StoreVariable(TSessionVar* Variable, const char* Name, TExprValue& Value);
  int16_t StoreVariableText(const char* Name, const char* ValueText);
  // Value must be a record the caller may overwrite; a host's GetVarCallback fills it.
  int16_t FetchVariable(const char* Name, TExprValue& Value);
  int16_t FetchVariableText(const char* Name, char* Buffer, uint16_t MaxLen);
  int16_t PeekVariable(int Index, char* NameBuffer, uint16_t MaxLen, TExprValue& Value);
  int16_t VariableAddress(const char* Name, uint8_t& VarType, void*& Address);
  int16_t DropVariable(const char* Name);
  void DropVariables();
  int16_t VariableCount() const { return static_cast<int16_t>(Variables.size()); }
  // Value converted to Type for a store; throws EKXException 10 for a type it cannot take
  // and EConvertError (32) for a value that does not convert, numbers out of range included.
  static void FitToType(TExprValue& Value, TValueType Type);

  // Held by every exported call while it works on this handle: a host callback or host
  // function reached from inside the call must not destroy the handle under it.
  class TPin {
   public:
    explicit TPin(TSession& Owner) : Session(Owner) { ++Session.Pins; }
    ~TPin() { --Session.Pins; }
    TPin(const TPin&) = delete;
    TPin& operator=(const TPin&) = delete;
   private:
    TSession& Session;
  };
  bool Pinned() const { return Pins > 0; }

  bool FoundLocal = false;
  std::vector<std::shared_ptr<TSessionVar>> Variables;
  uint16_t Task = 0;    // the task that created the expression
  int32_t UserData;     // handed unchanged to every function the formulas call
  int32_t CallbackData = 0;
  KXFindVarCallback FindVarCallback = nullptr;
  KXGetVarCallback GetVarCallback = nullptr;
  KXSetVarCallback SetVarCallback = nullptr;
  KXEnumCallback EnumCallback = nullptr;
  std::shared_ptr<TColumnSet> Columns;  // host columns bound to own variables, or null

 private:
  // The own variable Binding names; 12 for one dropped since it was found.
  static TOwnVariable& OwnVariableAt(const TVariableBinding& Binding);
  // The position of Name after the move toward the front, or -1.
  int FindOwnIndex(std::string_view Name);
  // Moves a variable found by name one place toward the front; null stays null.
  TSessionVar* Promote(TSessionVar* Variable) {
    if (Variable == nullptr || Variable->Position == 0) return Variable;
    const int i = Variable->Position;
    std::shared_ptr<TSessionVar>* const at = Variables.data() + i;
    TSessionVar* const before = at[-1].get();
    at->swap(at[-1]);
    before->Position = i;
    Variable->Position = i - 1;
    return Variable;
  }

  TNameIndex<TSessionVar> NameIndex;  // over Variables
  int Pins = 0;
};

}  // namespace kx

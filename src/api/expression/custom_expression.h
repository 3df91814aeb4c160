// The expression object: one formula's text and compiled list, the status of its last
// compilation or evaluation, and the hooks its owner fills to resolve names and values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "compiler/parser.h"
#include "eval/evaluator.h"
#include "value/status.h"
#include "value/value.h"

namespace kx {

class TCustomExpression;

// Called with the status just recorded when a failure is not passed on (RaiseErrors off).
struct TErrorHook {
  void (*Proc)(void* Context, TCustomExpression& Sender, int16_t Code) = nullptr;
  void* Context = nullptr;
  explicit operator bool() const { return Proc != nullptr; }
};

// The class of every expression object; a handle's adds its variable store (TSession).
class TCustomExpression {
 public:
  TCustomExpression() = default;
  virtual ~TCustomExpression() = default;
  TCustomExpression(const TCustomExpression&) = delete;
  TCustomExpression& operator=(const TCustomExpression&) = delete;

  // Records Code; with RaiseErrors on, a failure code is also thrown.
  void SetStatus(int16_t Code);
  // Compiles Length characters of Source. Afterwards the object holds either the new
  // formula (Status 1, ErrorPos -1) or no formula at all (Status and ErrorPos say why).
  // Throws 51, recording nothing, when called while this object compiles or evaluates.
  virtual void Compile(const char* Source, std::size_t Length);
  // Sets Parser up as this object's compilations use theirs: each resolving hook that is
  // set here replaces the parser's default.
  void InstallHooks(TBufParser& Parser) const;
  // Compiles the held text again, against the names as they are now.
  void Reparse();
  // Forgets the formula; Status and ErrorPos stay. Throws 51 while the object is in use.
  virtual void Clear();

  // Null clears; otherwise compiles the text before its NUL.
  void SetExpression(const char* Source);
  // The held text; empty when there is none.
  std::string GetText() const;
  bool HoldsText() const { return Text.has_value(); }
  // The formula's value; NoValue after a failure (recorded in Status) or with no formula.
  // Throws 51, recording nothing, when called while this object compiles or evaluates.
  TOwnedValue Evaluate();
  // Evaluate for the typed readers: the result's type and payload bits, a result that
  // owns text released; NoValue after a failure. Inline: the path hosts evaluate through.
  TValueType EvaluateScalar(uint64_t& Payload) {
    CheckNotBusy();
    TBusyGuard busy(*this);
    ErrorPos = -1;
    Status = StatusOk;
    try {
      return Evaluator->ExecuteScalar(Payload);
    } catch (...) {
      if (RecordFailure()) throw;
    }
    return TValueType::NoValue;
  }
  // The static result type; NoValue when it cannot be known.
  TValueType GetResultType();

  // True while a compilation or evaluation of this object runs: a host callback called
  // from inside it must not replace, clear or destroy the formula that is in use.
  bool InUse() const { return Busy > 0; }

  std::optional<std::string> Text;
  bool RaiseErrors = true;
  int16_t ErrorPos = -1;

  TClassifyIdentifierHook OnClassifyIdentifier;
  TFindFunctionHook OnFindFunction;
  TFindVariableHook OnFindVariable;
  TVariableHook OnGetVariable;
  TVariableHook OnSetVariable;
  TFindVariableHook OnFindBracketed;
  TVariableHook OnGetBracketVariable;
  TVariableHook OnSetBracketVariable;
  TScanCharHook OnScanChar;
  // Supplies the evaluator of every expression a compilation compiles, the formula's and
  // each argument's; unset, the parser makes plain ones.
  TCreateListHook OnCreateList;
  TErrorHook OnError;

  std::unique_ptr<TCustomEvaluator> Evaluator = std::make_unique<TCustomEvaluator>();  // never null
  int16_t Status = StatusOk;

 protected:
  // Records the failure being handled (call inside a catch block); true when it must be
  // passed on to the caller.
  bool RecordFailure();
  // Refuses, with 51, to touch the formula while it is running: a callback re-entered.
  void CheckNotBusy() const {
    if (Busy > 0) throw EKXException(StatusInvalidCallback);
  }

  // Counts a running compilation or evaluation for as long as it lives.
  class TBusyGuard {
   public:
    explicit TBusyGuard(TCustomExpression& Owner) : Expression(Owner) { ++Expression.Busy; }
    ~TBusyGuard() { --Expression.Busy; }
    TBusyGuard(const TBusyGuard&) = delete;
    TBusyGuard& operator=(const TBusyGuard&) = delete;
   private:
    TCustomExpression& Expression;
  };

 private:
  void ForgetFormula();
  int Busy = 0;
};

}  // namespace kx

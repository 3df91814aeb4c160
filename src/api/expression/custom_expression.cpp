// Compiling, evaluating and typing a formula, with every failure turned into a status.
#include "api/expression/custom_expression.h"

#include "api/boundary.h"

namespace kx {

namespace {

// An unset hook leaves the slot as it is, so whatever the parser or evaluator already has there
// stays in force.
template <class TSlot, class THook>
void CopyIfSet(TSlot& Slot, const THook& Hook) {
  if (Hook) Slot = Hook;
}

}  // namespace

// Status is stored before the throw, so a caller that catches the exception can still read the
// code here.
void TCustomExpression::SetStatus(int16_t Code) {
  Status = Code;
  if (Code != StatusOk && RaiseErrors) throw EKXException(Code);
}

void TCustomExpression::InstallHooks(TBufParser& Parser) const {
  CopyIfSet(Parser.OnClassifyIdentifier, OnClassifyIdentifier);
  CopyIfSet(Parser.OnFindFunction, OnFindFunction);
  CopyIfSet(Parser.OnFindVariable, OnFindVariable);
  CopyIfSet(Parser.OnFindBracketed, OnFindBracketed);
  CopyIfSet(Parser.OnScanChar, OnScanChar);
  CopyIfSet(Parser.OnCreateList, OnCreateList);
}

// With RaiseErrors on, OnError is not called: the caller's bare throw passes on the same exception
// instead.
bool TCustomExpression::RecordFailure() {
  Status = StatusOfCurrentException();
  if (RaiseErrors) return true;
  if (OnError) OnError.Proc(OnError.Context, *this, Status);
  return false;
}

void TCustomExpression::Compile(const char* Source, std::size_t Length) {
  // The check must precede the guard, whose increment would make it refuse every call.
  CheckNotBusy();
  TBusyGuard busy(*this);
  Status = StatusOk;
  ErrorPos = -1;
  TBufParser parser;  // lives for this compilation only
  InstallHooks(parser);
  try {
    std::unique_ptr<TCustomEvaluator> compiled = parser.CompileText(Source, Length);
    std::string text(Source, Length);
    Evaluator = std::move(compiled);
    CopyIfSet(Evaluator->OnGetVariable, OnGetVariable);
    CopyIfSet(Evaluator->OnSetVariable, OnSetVariable);
    CopyIfSet(Evaluator->OnGetBracketVariable, OnGetBracketVariable);
    CopyIfSet(Evaluator->OnSetBracketVariable, OnSetBracketVariable);
    Evaluator->Prepare();
    Text = std::move(text);
  } catch (...) {
    // The parser is declared outside the try block so that its position can still be read here.
    ErrorPos = parser.FailurePosition();
    ForgetFormula();  // the previous formula goes too: nothing half-valid stays behind
    if (RecordFailure()) throw;
  }
}

void TCustomExpression::Reparse() {
  // A copy, because Compile replaces or resets Text while it works from the characters passed in.
  const std::string text = GetText();
  if (!text.empty()) Compile(text.data(), text.size());
}

void TCustomExpression::ForgetFormula() {
  // The evaluator is emptied, not released, so Evaluate and GetResultType can call it without a
  // null check.
  Evaluator->Clear();
  Text.reset();
}

void TCustomExpression::Clear() {
  CheckNotBusy();
  ForgetFormula();
}

void TCustomExpression::SetExpression(const char* Source) {
  if (Source == nullptr) {
    Clear();
  } else {
    Compile(Source, std::char_traits<char>::length(Source));
  }
}

std::string TCustomExpression::GetText() const { return Text.value_or(std::string()); }

TOwnedValue TCustomExpression::Evaluate() {
  CheckNotBusy();  // the list's stack is in use: the running evaluation keeps its status
  TBusyGuard busy(*this);
  ErrorPos = -1;
  Status = StatusOk;
  try {
    return Evaluator->Execute();
  } catch (...) {
    if (RecordFailure()) throw;
  }
  return TOwnedValue();  // NoValue; the formula stays for the next evaluation
}

// Only a failure writes Status here; a success leaves the one from the last compilation or
// evaluation.
TValueType TCustomExpression::GetResultType() {
  try {
    return Evaluator->ResultType();
  } catch (...) {
    if (RecordFailure()) throw;
  }
  return TValueType::NoValue;
}

}  // namespace kx

// One-call compile and run over scratch variables.
#include "support/compile_and_run.h"

#include "api/boundary.h"
#include "compiler/parser.h"
#include "eval/evaluator.h"

namespace kx {

namespace {

// On a miss Binding and ValueType stay as the parser passed them. On a hit the binding carries the
// value's address, which GetScratch and SetScratch cast back; adding other names does not move
// existing map nodes.
void FindScratch(void* Context, TParserBase&, std::string& Name, TVariableBinding& Binding,
                 TValueType& ValueType) {
  TExprValue* value = static_cast<TScratchVariables*>(Context)->Find(Name);
  if (value == nullptr) return;
  Binding.VarData = reinterpret_cast<intptr_t>(value);
  ValueType = TypeOf(*value);
}

void GetScratch(void*, TCustomEvaluator&, const TVariableRef& Variable, TExprValue& Value) {
  CopyValue(Value, *reinterpret_cast<const TExprValue*>(Variable.VarData));
}

void SetScratch(void*, TCustomEvaluator&, const TVariableRef& Variable, TExprValue& Value) {
  TExprValue& target = *reinterpret_cast<TExprValue*>(Variable.VarData);
  // The copy is made before the old value is freed, because Value may share storage with the
  // target, as in assigning a variable to itself. The plain assignment then hands the copy's
  // storage over, so the copy must not be freed here.
  TExprValue copy;
  CopyValue(copy, Value);
  FreeValue(target);
  target = copy;
}

// Runs during compilation but installs the hooks used during execution. Without variables the
// hooks stay unset. The caller receives ownership through the raw pointer.
void CreateScratchList(void* Context, TParserBase&, TCustomEvaluator*& List) {
  auto list = std::make_unique<TCustomEvaluator>();
  if (Context != nullptr) {
    list->OnGetVariable = list->OnGetBracketVariable = {&GetScratch, Context};
    list->OnSetVariable = list->OnSetBracketVariable = {&SetScratch, Context};
  }
  List = list.release();
}

std::unique_ptr<TCustomEvaluator> Compile(TBufParser& Parser, std::string_view Text,
                                          TScratchVariables* Variables) {
  if (Variables != nullptr) {
    Parser.OnFindVariable = {&FindScratch, Variables};
    Parser.OnFindBracketed = {&FindScratch, Variables};
  }
  // Set even without variables; CreateScratchList then gets a null context.
  Parser.OnCreateList = {&CreateScratchList, Variables};
  return Parser.CompileText(Text.data(), Text.size());
}

}  // namespace

void TScratchVariables::Set(const std::string& Name, const TExprValue& Value) {
  Values.insert_or_assign(Name, TOwnedValue(Value));
}

const TExprValue* TScratchVariables::Find(const std::string& Name) const {
  const auto found = Values.find(Name);
  return found == Values.end() ? nullptr : &found->second.Get();
}

TExprValue* TScratchVariables::Find(const std::string& Name) {
  const auto found = Values.find(Name);
  return found == Values.end() ? nullptr : &found->second.Get();
}

std::unique_ptr<TCustomEvaluator> CompileFormula(std::string_view Text,
                                                 TScratchVariables* Variables) {
  TBufParser parser;
  return Compile(parser, Text, Variables);
}

TRunResult CompileAndRun(std::string_view Text, TScratchVariables* Variables) {
  TRunResult result;
  // Declared outside the block because the list must outlive the parser, which is gone before
  // execution starts.
  std::unique_ptr<TCustomEvaluator> list;
  {
    TBufParser parser;
    try {
      list = Compile(parser, Text, Variables);
    } catch (...) {
      result.Status = StatusOfCurrentException();
      // Read inside the parser's scope, while it still holds the position.
      result.ErrorPos = parser.FailurePosition();
      return result;
    }
  }
  // Taken before running, so Code is filled even when execution fails.
  result.Code = DumpInstructions(*list);
  try {
    result.Value = list->Execute();
  } catch (...) {
    // ErrorPos stays -1 here, which tells a failed run from a failed compilation that recorded a
    // position.
    result.Status = StatusOfCurrentException();
  }
  return result;
}

}  // namespace kx

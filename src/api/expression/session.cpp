// The handle's expression: construction, and the handlers through which formulas resolve
// and read the handle's own variables and the host's.
#include "api/expression/session.h"

#include <algorithm>
#include <cstring>

namespace kx {

namespace {

// Host callbacks receive names cut to these lengths, NUL-terminated.
constexpr std::size_t FindNameLength = 32;
constexpr std::size_t GetNameLength = 49;
constexpr std::size_t SetNameLength = 39;

// A length-prefixed name as the NUL-terminated text a host callback takes, cut to Limit.
template <std::size_t Limit>
struct TCutName {
  explicit TCutName(const unsigned char* Name) {
    const std::string_view view = TPasView(Name).View();
    const std::size_t length = std::min(view.size(), Limit);
    std::memcpy(Text, view.data(), length);
    Text[length] = '\0';
  }
  char Text[Limit + 1];
};

bool IsOwnMarker(const unsigned char* Name) {
  const TPasView view(Name);
  return view.Length() > 0 && view.Chars()[0] == '*';
}

TSession& SessionOf(void* Context) { return *static_cast<TSession*>(Context); }

void FindHook(void* Context, TParserBase&, std::string& Name, intptr_t& Data,
              TValueType& ValueType) {
  SessionOf(Context).FindVariableHandler(Name, Data, ValueType);
}

void GetHook(void* Context, TCustomEvaluator&, const unsigned char* Name, intptr_t VarData,
             TExprValue& Value) {
  SessionOf(Context).GetVariableHandler(Name, VarData, Value);
}

// Own variables are read straight from their record, with no call per read; a dropped one
// reads as NoValue, which the evaluator reports as a missing variable.
const TExprValue* StorageHook(void*, const unsigned char* Name, intptr_t VarData) {
  if (!IsOwnMarker(Name) || VarData == 0) return nullptr;
  return &reinterpret_cast<TSessionVar*>(VarData)->Value();
}

void SetHook(void* Context, TCustomEvaluator&, const unsigned char* Name, intptr_t VarData,
             TExprValue& Value) {
  SessionOf(Context).SetVariableHandler(Name, VarData, Value);
}

void CreateListHook(void* Context, TParserBase&, TCustomEvaluator*& List) {
  SessionOf(Context).CreateListHandler(List);
}

}  // namespace

TSessionVar::TSessionVar(std::string_view VarName, TValueType Type)
    : Declared(Type), Name(VarName) {
  std::memset(Slot.Lead, 0, sizeof Slot.Lead);
  InitValue(Slot.Value, Type);
}

TSessionVar::~TSessionVar() { FreeValue(Slot.Value); }

void TSessionVar::Replace(TExprValue& NewValue) {
  FreeValue(Slot.Value);
  Slot.Value = NewValue;
}

TSession::TSession(int32_t UserDataValue) : UserData(UserDataValue) {
  Parser = CreateParser();  // the base constructor could only make a plain one
  OnFindVariable = {&FindHook, this};
  OnFindBracketed = {&FindHook, this};
  OnGetVariable = {&GetHook, this, &StorageHook};
  OnGetBracketVariable = {&GetHook, this, &StorageHook};
  OnSetVariable = {&SetHook, this};
  OnSetBracketVariable = {&SetHook, this};
  RaiseErrors = false;
}

TSession::~TSession() {
  DropVariables();
  Bound.clear();
}

std::unique_ptr<TBufParser> TSession::CreateParser() {
  auto parser = std::make_unique<TBufParser>();
  parser->OnCreateList = {&CreateListHook, this};
  return parser;
}

void TSession::Compile(const char* Source, std::size_t Length) {
  CheckNotBusy();  // before touching the bindings of a compilation that may be running
  Binding.clear();
  Compiling = true;
  try {
    TExpression::Compile(Source, Length);
  } catch (...) {
    Compiling = false;
    Binding.clear();
    Bound.clear();
    throw;
  }
  Compiling = false;
  if (HoldsText()) {
    Bound.swap(Binding);
  } else {
    Bound.clear();
  }
  Binding.clear();
}

void TSession::Clear() {
  TExpression::Clear();
  Bound.clear();
}

TSessionVar* TSession::OwnVariableAt(intptr_t VarData) {
  TSessionVar* variable = reinterpret_cast<TSessionVar*>(VarData);
  // A variable freed after the formula was compiled: the formula must not read it.
  if (variable == nullptr || variable->Dropped) throw EExpressionError(StatusMissingVariable);
  return variable;
}

void TSession::FindVariableHandler(std::string& Name, intptr_t& Data, TValueType& ValueType) {
  const std::string name = Name.substr(0, FindNameLength);
  FoundLocal = false;
  const int index = FindOwnIndex(name);
  if (index >= 0) {
    TSessionVar& variable = *Variables[static_cast<std::size_t>(index)];
    ValueType = variable.Type();
    Data = reinterpret_cast<intptr_t>(&variable);
    Name = "*" + std::to_string(Variables.size() + 1);
    FoundLocal = true;
    if (Compiling) Binding.push_back(Variables[static_cast<std::size_t>(index)]);
    return;
  }
  if (FindVarCallback != nullptr) {
    uint8_t type = static_cast<uint8_t>(ValueType);
    int32_t cookie = 0;
    const int16_t status = FindVarCallback(name.c_str(), &type, &cookie, CallbackData);
    if (status != StatusOk) throw EExpressionError(status);
    if (!IsVariableType(type)) throw EExpressionError(StatusTypeMismatch);
    ValueType = static_cast<TValueType>(type);
    Data = cookie;
    return;
  }
  ValueType = TValueType::NoValue;
}

void TSession::GetVariableHandler(const unsigned char* Name, intptr_t VarData,
                                  TExprValue& Value) {
  if (IsOwnMarker(Name)) {
    CopyValue(Value, OwnVariableAt(VarData)->Value());
    return;
  }
  if (GetVarCallback == nullptr) throw EExpressionError(StatusMissingVariable);
  const TCutName<GetNameLength> name(Name);
  const int16_t status =
      GetVarCallback(name.Text, &Value, static_cast<int32_t>(VarData), CallbackData);
  if (status != StatusOk) throw EExpressionError(status);
}

void TSession::SetVariableHandler(const unsigned char* Name, intptr_t VarData,
                                  TExprValue& Value) {
  if (IsOwnMarker(Name)) {
    TSessionVar* variable = OwnVariableAt(VarData);
    TExprValue copy;
    CopyValue(copy, Value);
    variable->Replace(copy);
    return;
  }
  if (SetVarCallback == nullptr) throw EExpressionError(StatusMissingVariable);
  const TCutName<SetNameLength> name(Name);
  const int16_t status =
      SetVarCallback(name.Text, &Value, static_cast<int32_t>(VarData), CallbackData);
  if (status != StatusOk) throw EExpressionError(status);
}

void TSession::CreateListHandler(TCustomEvaluator*& List) {
  auto list = std::make_unique<TEvaluator>();
  list->OnGetVariable = OnGetVariable;
  list->OnGetBracketVariable = OnGetVariable;
  list->OnSetVariable = OnSetVariable;
  list->OnSetBracketVariable = OnSetVariable;
  list->UserData = UserData;
  List = list.release();
}

}  // namespace kx

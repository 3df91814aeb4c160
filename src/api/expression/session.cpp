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
  // With a Limit of 49, a name of 60 characters is copied as its first 49 and the NUL goes into
  // Text[49], the last of the 50 bytes.
  explicit TCutName(const unsigned char* Name) {
    const std::string_view view = TPasView(Name).View();
    const std::size_t length = std::min(view.size(), Limit);
    std::memcpy(Text, view.data(), length);
    Text[length] = '\0';
  }
  char Text[Limit + 1];
};

// The cast is valid because the constructor stores its own TSession pointer as the Context of
// these hooks.
TSession& SessionOf(void* Context) { return *static_cast<TSession*>(Context); }

// Serves plain and bracketed names alike, so both resolve through the same lookup.
void FindHook(void* Context, TParserBase&, std::string& Name, TVariableBinding& Binding,
              TValueType& ValueType) {
  SessionOf(Context).FindVariableHandler(Name, Binding, ValueType);
}

void GetHook(void* Context, TCustomEvaluator&, const TVariableRef& Variable, TExprValue& Value) {
  SessionOf(Context).GetVariableHandler(Variable, Value);
}

void SetHook(void* Context, TCustomEvaluator&, const TVariableRef& Variable, TExprValue& Value) {
  SessionOf(Context).SetVariableHandler(Variable, Value);
}

void CreateListHook(void* Context, TParserBase&, TCustomEvaluator*& List) {
  SessionOf(Context).CreateListHandler(List);
}

}  // namespace

TSessionVar::TSessionVar(std::string_view VarName, TValueType Type)
    : Declared(Type), Name(VarName) {
  InitValue(Value(), Type);
}

// The hooks keep this object's address, so it must stay where it was built; the base class forbids
// copying. With RaiseErrors off, failed compilations and evaluations end in Status instead of an
// exception.
TSession::TSession(int32_t UserDataValue) : UserData(UserDataValue) {
  OnCreateList = {&CreateListHook, this};
  OnFindVariable = {&FindHook, this};
  OnFindBracketed = {&FindHook, this};
  OnGetVariable = {&GetHook, this};
  OnGetBracketVariable = {&GetHook, this};
  OnSetVariable = {&SetHook, this};
  OnSetBracketVariable = {&SetHook, this};
  RaiseErrors = false;
}

TSession::~TSession() { DropVariables(); }

TOwnVariable& TSession::OwnVariableAt(const TVariableBinding& Binding) {
  // A variable dropped after it was found must not be read or written.
  if (Binding.Own == nullptr || Binding.Own->Dropped) throw EExpressionError(StatusMissingVariable);
  return *Binding.Own;
}

// An own variable hides a host variable of the same name, since the host is asked only when the
// own lookup fails. With neither, the type becomes NoValue and nothing is thrown.
void TSession::FindVariableHandler(std::string& Name, TVariableBinding& Binding,
                                   TValueType& ValueType) {
  const std::string name = Name.substr(0, FindNameLength);
  // Reset before the lookup, so a name left to the host, or a throw, never leaves the previous
  // answer standing.
  FoundLocal = false;
  const int index = FindOwnIndex(name);
  if (index >= 0) {
    const std::shared_ptr<TSessionVar>& variable = Variables[static_cast<std::size_t>(index)];
    ValueType = variable->Type();
    // Binds the variable itself and not its index, because later lookups by name reorder the list.
    Binding.Own = variable;
    FoundLocal = true;
    return;
  }
  if (FindVarCallback != nullptr) {
    // The callback starts from the caller's type, so a host that leaves the byte alone keeps it.
    uint8_t type = static_cast<uint8_t>(ValueType);
    int32_t cookie = 0;
    const int16_t status = FindVarCallback(name.c_str(), &type, &cookie, CallbackData);
    if (status != StatusOk) throw EExpressionError(status);
    // Checked before the cast and before anything is stored: a refused type leaves ValueType and
    // Binding as they were.
    if (!IsVariableType(type)) throw EExpressionError(StatusTypeMismatch);
    ValueType = static_cast<TValueType>(type);
    // The host gets this cookie back as VarData whenever the variable is read or written.
    Binding.VarData = cookie;
    return;
  }
  ValueType = TValueType::NoValue;
}

void TSession::GetVariableHandler(const TVariableRef& Variable, TExprValue& Value) {
  if (GetVarCallback == nullptr) throw EExpressionError(StatusMissingVariable);
  const TCutName<GetNameLength> name(Variable.Name.Get());
  const int16_t status =
      GetVarCallback(name.Text, &Value, static_cast<int32_t>(Variable.VarData), CallbackData);
  if (status != StatusOk) throw EExpressionError(status);
}

// Names are cut shorter here than for reading: one of 45 characters reaches the get callback whole
// but this one as its first 39.
void TSession::SetVariableHandler(const TVariableRef& Variable, TExprValue& Value) {
  if (SetVarCallback == nullptr) throw EExpressionError(StatusMissingVariable);
  const TCutName<SetNameLength> name(Variable.Name.Get());
  const int16_t status =
      SetVarCallback(name.Text, &Value, static_cast<int32_t>(Variable.VarData), CallbackData);
  if (status != StatusOk) throw EExpressionError(status);
}

// Compile sets hooks on the formula's own evaluator only, so those made for arguments depend on
// getting theirs here. The caller owns the list once release has handed it over.
void TSession::CreateListHandler(TCustomEvaluator*& List) {
  auto list = std::make_unique<TCustomEvaluator>();
  list->OnGetVariable = OnGetVariable;
  list->OnGetBracketVariable = OnGetVariable;
  list->OnSetVariable = OnSetVariable;
  list->OnSetBracketVariable = OnSetVariable;
  list->UserData = UserData;
  List = list.release();
}

}  // namespace kx

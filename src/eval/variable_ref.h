// What a compiled variable refers to: whose variable it is, how it is found again at run
// time, and for the library's own variables the record itself, kept alive.
#pragma once

#include <cstdint>
#include <memory>

#include "value/value.h"

namespace kx {

// A variable the library holds for its host (a handle's own). Compiled formulas share it
// with the list it is in, so one dropped from that list while a formula still names it
// stays valid storage, marked Dropped and holding NoValue: the formula then fails with
// "Missing variable" instead of reading freed memory.
struct TOwnVariable {
  TOwnedValue Slot;  // its payload 8-byte aligned: hosts write through its address
  bool Dropped = false;
  TExprValue& Value() { return Slot.Get(); }
  const TExprValue& Value() const { return Slot.Get(); }
  // Releases the old value and keeps NewValue, which the variable then owns.
  void Replace(const TExprValue& NewValue) { Slot.Reset(NewValue); }
};

enum class TVariableKind : uint8_t {
  Host,       // through OnGetVariable and OnSetVariable, with VarData
  Bracketed,  // a [bracketed] name: through the bracket hooks, with VarData
  Own,        // a TOwnVariable, read and written in place, no hook involved
};

// What a name resolves to: an own variable, or else the reference the hooks get back.
struct TVariableBinding {
  intptr_t VarData = 0;
  std::shared_ptr<TOwnVariable> Own;  // null for a variable the hooks resolve
};

// A variable as compiled; the instruction or assignment holding it owns its name.
struct TVariableRef {
  TPasString Name;  // as resolved; the text handed to the hooks
  TVariableKind Kind = TVariableKind::Host;
  TValueType Type = TValueType::NoValue;
  intptr_t VarData = 0;               // Host, Bracketed: handed back to the hooks unchanged
  std::shared_ptr<TOwnVariable> Own;  // Own: the variable, alive while this names it

  TVariableRef Copy() const {
    TVariableRef copy;
    copy.Name = Name.Copy();
    copy.Kind = Kind;
    copy.Type = Type;
    copy.VarData = VarData;
    copy.Own = Own;
    return copy;
  }
};

}  // namespace kx

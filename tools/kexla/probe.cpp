// The scratch handle behind TProbe.
#include "probe.h"

namespace kexla {

namespace {
// Converts between values and text by passing them through variables on one library handle. The
// type code indexes both these names and Declared, and VariableOf declares a variable when its
// type is first needed. TextOf and Parse overwrite that variable on each use, so nothing in it
// outlasts a call.
const char* const VariableNames[KX_ANY + 1] = {"V0", "V1", "V2", "V3", "V4",  "V5",
                                               "V6", "V7", "V8", "V9", "V10", "V11"};
}

TProbe::TProbe() : Handle(KXINITEXPRESSION(0)) {}

TProbe::~TProbe() {
  if (Handle >= 0) KXFREEEXPRESSION(Handle);
}

const char* TProbe::VariableOf(uint8_t Type) {
  if (Handle < 0 || Type > KX_ANY) return nullptr;
  if (!Declared[Type]) {
    // Declared is set only after success, so a failed declaration is tried again next time.
    if (KXADDVARIABLE(Handle, VariableNames[Type], Type) != 1) return nullptr;
    Declared[Type] = true;
  }
  return VariableNames[Type];
}

int16_t TProbe::TextOf(TExprValue& Value, std::string& Text) {
  const char* name = VariableOf(Value.Type);
  // With no variable for the type, the value counts as having empty text, not as a failure.
  if (name == nullptr) {
    KXFREEVALUE(&Value);
    Text.clear();
    return 1;
  }
  // A successful store takes the record's storage over; a failed one leaves it ours.
  int16_t status = KXSETVARIABLEPRIM(Handle, name, &Value);
  if (status != 1) {
    KXFREEVALUE(&Value);
    return status;
  }
  char buffer[256] = "";
  status = KXGETVARASSTRING(Handle, name, buffer, sizeof buffer - 1);
  if (status == 1) Text = buffer;
  return status;
}

bool TProbe::Parse(const std::string& Text, uint8_t Type, TExprValue* Value) {
  const char* name = VariableOf(Type);
  if (name == nullptr || KXSETVARFROMSTRING(Handle, name, Text.c_str()) != 1) return false;
  // Without a Value the caller only asks whether the text parses, and the successful store has
  // answered that.
  if (Value == nullptr) return true;
  return KXGETVARIABLEPRIM(Handle, name, Value) == 1;
}

}  // namespace kexla

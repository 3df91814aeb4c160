// Making, copying and releasing value records.
#include "value/value.h"

#include <cstring>
#include <new>

#include "value/ascii.h"

namespace kx {

// The single zero byte is a length of 0, so a view of it reads as empty. FreePasString recognizes
// it by address, because it was never allocated.
const unsigned char SharedEmptyString[1] = {0};

const unsigned char* NewPasString(std::string_view Text) {
  // The cut keeps the count within its one byte: a text of 300 characters is stored as 255, where
  // a plain cast would store 300 - 256 = 44.
  const std::size_t length = Text.size() > MaxStringLength ? MaxStringLength : Text.size();
  if (length == 0) return SharedEmptyString;
  unsigned char* s = new unsigned char[length + 1];
  s[0] = static_cast<unsigned char>(length);
  std::memcpy(s + 1, Text.data(), length);
  return s;
}

void FreePasString(const unsigned char* S) {
  if (S != nullptr && S != SharedEmptyString) delete[] S;
}

void MakeInteger(TExprValue& Value, int32_t N) {
  InitValue(Value, TValueType::Integer);
  Value.Payload.Integer = N;
}

void MakeBoolean(TExprValue& Value, uint8_t B) {
  InitValue(Value, TValueType::Boolean);
  Value.Payload.Boolean = B;
}

void MakeChar(TExprValue& Value, uint8_t C) {
  InitValue(Value, TValueType::Char);
  Value.Payload.Char = C;
}

void MakeFloat(TExprValue& Value, double X) {
  InitValue(Value, TValueType::Float);
  Value.Payload.Float = X;
}

void MakeDate(TExprValue& Value, double X) {
  InitValue(Value, TValueType::Date);
  Value.Payload.Float = X;
}

void MakeBOOL(TExprValue& Value, uint16_t N) {
  InitValue(Value, TValueType::BOOL);
  Value.Payload.BOOL = N;
}

void MakeString(TExprValue& Value, const unsigned char* S) {
  InitValue(Value, TValueType::String);
  // TPasView reads a null S as empty, so the payload is then the shared empty string, not a null
  // pointer.
  Value.Payload.String = NewPasString(TPasView(S).View());
}

void MakeString(TExprValue& Value, std::string_view Text) {
  InitValue(Value, TValueType::String);
  Value.Payload.String = NewPasString(Text);
}

void CopyValue(TExprValue& Dest, const TExprValue& Source) {
  switch (TypeOf(Source)) {
    case TValueType::Integer: case TValueType::Boolean: case TValueType::Char:
    case TValueType::Float: case TValueType::Date: case TValueType::BOOL:
    case TValueType::ANY:
      Dest = Source;  // byte for byte, flags included
      return;
    default:
      break;
  }
  const uint8_t type = Source.Type;
  InitValue(Dest, TValueType::NoValue);
  // The payload is still zero here, so if an allocation below throws, Dest holds a null pointer,
  // which either release accepts.
  Dest.Type = type;
  if (type == static_cast<uint8_t>(TValueType::String)) {
    // A copy always owns its string, which is how borrowed host strings become values
    // the evaluator may release.
    Dest.Payload.String = NewPasString(TPasView(Source.Payload.String).View());
  } else if (type == static_cast<uint8_t>(TValueType::PChar) && Source.Payload.PChar != nullptr) {
    const std::size_t length = std::strlen(Source.Payload.PChar);
    char* buffer = new char[length + 1];
    // The extra byte carries the terminator over.
    std::memcpy(buffer, Source.Payload.PChar, length + 1);
    Dest.Payload.PChar = buffer;
  }
  // Pointer, Object, Class and unused codes: an owning record with a zero payload.
}

// Goes by the type alone; FreeValue tests the owning flag before it calls this. The pointer stays
// in the record, so the caller must reset or drop the record afterwards.
void FreeOwnedPayload(TExprValue& Value) {
  if (TypeOf(Value) == TValueType::String) {
    FreePasString(Value.Payload.String);
  } else if (TypeOf(Value) == TValueType::PChar) {
    delete[] Value.Payload.PChar;
  }
}

TValueType TypeFromLetter(char Letter) {
  const char upper = AsciiUpper(Letter);
  // The letter's index is the type code: 'F' is at 3, which is Float. The terminator ends the
  // search, so a letter outside the table gives NoValue.
  for (uint8_t i = 0; TypeLetters[i] != '\0'; ++i)
    if (TypeLetters[i] == upper) return static_cast<TValueType>(i);
  return TValueType::NoValue;
}

}  // namespace kx

// The value record: type codes, makers, copy and release, and length-prefixed strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "kxeval.h"

namespace kx {

enum class TValueType : uint8_t {
  Integer = 0, Boolean = 1, Char = 2, Float = 3, String = 4, Pointer = 5, PChar = 6,
  Object = 7, Class = 8, Date = 9, BOOL = 10, ANY = 11, NoValue = 14
};

// Types a variable may have, a formula's or a handle's own: every type but Pointer, PChar,
// Object and Class.
constexpr bool IsVariableType(uint8_t Code) { return Code <= 4 || (Code >= 9 && Code <= 11); }
constexpr bool IsVariableType(TValueType Type) { return IsVariableType(static_cast<uint8_t>(Type)); }

constexpr uint8_t FlagOwnsPayload = 1;
constexpr uint8_t FlagConstantMark = 4;

// Letter of type code N is TypeLetters[N] for N in 0..11.
constexpr char TypeLetters[] = "IBCFSPZOKDLA";

static_assert(sizeof(TExprValue) == 10, "the record is a wire format");
static_assert(offsetof(TExprValue, Payload) == 2, "payload follows flags and type");
static_assert(std::is_trivially_copyable_v<TExprValue>, "hosts copy records bytewise");

inline TValueType TypeOf(const TExprValue& Value) { return static_cast<TValueType>(Value.Type); }

// The types a variable's value can have: Integer to String, Date and BOOL. An ANY variable
// holds a value of one of them; ANY itself is no value's type.
inline bool IsStorableType(uint8_t Type) { return Type <= 4 || Type == 9 || Type == 10; }

// Length-prefixed strings: a length byte, then that many characters, no terminator.
constexpr std::size_t MaxStringLength = 255;

// The one empty string: never allocated, never released.
extern const unsigned char SharedEmptyString[1];

// Read-only view of a length-prefixed string; a null pointer reads as empty.
class TPasView {
 public:
  TPasView(const unsigned char* Source) : Data(Source) {}  // NOLINT: implicit on purpose
  uint8_t Length() const { return Data == nullptr ? 0 : Data[0]; }
  const char* Chars() const {
    return Data == nullptr ? "" : reinterpret_cast<const char*>(Data + 1);
  }
  std::string_view View() const { return std::string_view(Chars(), Length()); }
 private:
  const unsigned char* Data;
};

// A new heap string holding Text cut to 255 characters; the shared empty string for "".
const unsigned char* NewPasString(std::string_view Text);
// Releases a string from NewPasString; null and the shared empty string are ignored.
void FreePasString(const unsigned char* S);

// Owns one string from NewPasString while C++ code holds it; Get() still hands out the
// plain length-prefixed pointer. Empty is the shared empty string, which nothing frees.
class TPasString {
 public:
  TPasString() = default;
  explicit TPasString(std::string_view Text) : Data(NewPasString(Text)) {}
  TPasString(TPasString&& Other) noexcept : Data(Other.Data) { Other.Data = SharedEmptyString; }
  TPasString(const TPasString&) = delete;
  TPasString& operator=(const TPasString&) = delete;
  TPasString& operator=(TPasString&& Other) noexcept {
    if (this != &Other) {
      FreePasString(Data);
      Data = Other.Data;
      Other.Data = SharedEmptyString;
    }
    return *this;
  }
  ~TPasString() { FreePasString(Data); }
  const unsigned char* Get() const { return Data; }
  std::string_view View() const { return TPasView(Data).View(); }
  TPasString Copy() const { return TPasString(View()); }
  // Gives the string away: the caller frees it with FreePasString.
  const unsigned char* Release() {
    const unsigned char* out = Data;
    Data = SharedEmptyString;
    return out;
  }
 private:
  const unsigned char* Data = SharedEmptyString;
};

// Inline: every stack entry, argument and result passes through these.
inline void InitValue(TExprValue& Value, TValueType Type) {
  std::memset(&Value, 0, sizeof Value);
  Value.Flags = FlagOwnsPayload;
  Value.Type = static_cast<uint8_t>(Type);
}
void MakeInteger(TExprValue& Value, int32_t N);
void MakeBoolean(TExprValue& Value, uint8_t B);
void MakeChar(TExprValue& Value, uint8_t C);
void MakeFloat(TExprValue& Value, double X);
void MakeDate(TExprValue& Value, double X);
void MakeBOOL(TExprValue& Value, uint16_t N);
void MakeString(TExprValue& Value, const unsigned char* S);  // S is length-prefixed
void MakeString(TExprValue& Value, std::string_view Text);   // cut to 255 characters
void CopyValue(TExprValue& Dest, const TExprValue& Source);  // Dest is overwritten, not freed
void FreeOwnedPayload(TExprValue& Value);  // String and PChar storage of an owning record
inline void FreeValue(TExprValue& Value) {
  if ((Value.Flags & FlagOwnsPayload) != 0 &&
      (TypeOf(Value) == TValueType::String || TypeOf(Value) == TValueType::PChar))
    FreeOwnedPayload(Value);
}
TValueType TypeFromLetter(char Letter);

// Releases a record that C++ code fills in place (a stack entry, an argument, a result)
// when a failure leaves the scope before the record is handed on; Keep() hands it on.
class TValueGuard {
 public:
  explicit TValueGuard(TExprValue& Value) : Held(&Value) {}
  TValueGuard(const TValueGuard&) = delete;
  TValueGuard& operator=(const TValueGuard&) = delete;
  ~TValueGuard() {
    if (Held != nullptr) FreeValue(*Held);
  }
  void Keep() { Held = nullptr; }
 private:
  TExprValue* Held;
};

// A record placed so that its payload sits on an 8-byte boundary: an owning pointer in
// it is then on an aligned word, the only kind a leak checker in the host scans.
struct alignas(8) TAlignedRecord {
  unsigned char Lead[6];
  TExprValue Value;
};
static_assert(offsetof(TAlignedRecord, Value) + offsetof(TExprValue, Payload) == 8,
              "the payload of an aligned record is 8-byte aligned");

// Owns one record while C++ code holds it; Get() still hands out the plain ten-byte struct.
class TOwnedValue {
 public:
  TOwnedValue() { Forget(); }
  explicit TOwnedValue(const TExprValue& Source) { CopyValue(Slot.Value, Source); }
  TOwnedValue(TOwnedValue&& Other) noexcept { Slot.Value = Other.Slot.Value; Other.Forget(); }
  TOwnedValue(const TOwnedValue&) = delete;
  TOwnedValue& operator=(const TOwnedValue&) = delete;
  TOwnedValue& operator=(TOwnedValue&& Other) noexcept {
    if (this != &Other) { FreeValue(Slot.Value); Slot.Value = Other.Slot.Value; Other.Forget(); }
    return *this;
  }
  ~TOwnedValue() { FreeValue(Slot.Value); }
  TExprValue& Get() { return Slot.Value; }
  const TExprValue& Get() const { return Slot.Value; }
  TExprValue Release() { TExprValue out = Slot.Value; Forget(); return out; }  // caller frees it
  // Takes over Owned (the caller no longer frees it) after releasing what was held.
  void Reset(const TExprValue& Owned) {
    FreeValue(Slot.Value);
    Slot.Value = Owned;
  }
  void Reset() {
    FreeValue(Slot.Value);
    Forget();
  }
 private:
  void Forget() { InitValue(Slot.Value, TValueType::NoValue); }
  TAlignedRecord Slot;
};

}  // namespace kx

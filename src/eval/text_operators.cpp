// Operators of String, Char and Pointer operands.
#include <cstring>
#include <string>
#include <string_view>

#include "eval/operator_rules.h"
#include "eval/operators.h"

namespace kx {

namespace {

// A Char is taken as the one-character string it stands for.
bool AsText(const TExprValue& Value, std::string_view& Text) {
  if (TypeOf(Value) == TValueType::String) {
    Text = TPasView(Value.Payload.String).View();
    return true;
  }
  if (TypeOf(Value) == TValueType::Char) {
    // The view points into the operand's own record, so it is valid only while that record stands
    // unchanged. Its length is 1 even for character code zero.
    Text = std::string_view(reinterpret_cast<const char*>(&Value.Payload.Char), 1);
    return true;
  }
  return false;
}

// By character code, unsigned and case-sensitive; a prefix sorts first.
int CompareOrdinal(std::string_view A, std::string_view B) {
  const std::size_t common = A.size() < B.size() ? A.size() : B.size();
  // An empty view may carry a null pointer, which memcmp must not be given even for a length of
  // zero. For "ab" and "abc" the two common bytes are equal, so the sizes decide and the result is
  // -1.
  const int byBytes = common == 0 ? 0 : std::memcmp(A.data(), B.data(), common);
  if (byBytes != 0) return byBytes;
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

TOwnedValue Text(std::string_view S) { TOwnedValue v; MakeString(v.Get(), S); return v; }
TOwnedValue Boolean(bool B) { TOwnedValue v; MakeBoolean(v.Get(), B ? 1 : 0); return v; }

}  // namespace

TOwnedValue ApplyTextBinary(uint8_t Code, const TExprValue& Left, const TExprValue& Right) {
  std::string_view left, right;
  // Both operands must be String or Char; a String beside a number ends in a type mismatch
  // whatever the operator.
  if (!AsText(Left, left) || !AsText(Right, right)) TypeMismatch();
  switch (Code) {
    case OpAdd: {
      std::string joined(left);
      joined.append(right);
      return Text(joined);  // cut to 255 characters
    }
    case OpSubtract: {
      // Only the first occurrence goes: "banana" - "an" finds 1 and joins "b" to "ana", giving
      // "bana". An empty right operand, or one not found, leaves the left text whole.
      const std::size_t at = right.empty() ? std::string_view::npos : left.find(right);
      if (at == std::string_view::npos) return Text(left);
      std::string rest(left.substr(0, at));
      // A match ends within the left text, so this start never passes its end. The joined text
      // isn't searched again: "aabb" - "ab" leaves "ab".
      rest.append(left.substr(at + right.size()));
      return Text(rest);
    }
    case OpEqual: return Boolean(CompareOrdinal(left, right) == 0);
    case OpNotEqual: return Boolean(CompareOrdinal(left, right) != 0);
    case OpGreater: return Boolean(CompareOrdinal(left, right) > 0);
    case OpGreaterEqual: return Boolean(CompareOrdinal(left, right) >= 0);
    case OpLess: return Boolean(CompareOrdinal(left, right) < 0);
    case OpLessEqual: return Boolean(CompareOrdinal(left, right) <= 0);
    case OpLike: return Boolean(LikeMatch(left, right));
    default: TypeMismatch();
  }
}

TOwnedValue ApplyPointerBinary(uint8_t Code, const TExprValue& Left, const TExprValue& Right) {
  // Whatever the right operand's type, its payload is read as a pointer.
  if (Code == OpEqual) return Boolean(Left.Payload.Pointer == Right.Payload.Pointer);
  if (Code == OpNotEqual) return Boolean(Left.Payload.Pointer != Right.Payload.Pointer);
  // Pointers have no order here, so the other comparisons fail like arithmetic does.
  TypeMismatch();
}

}  // namespace kx

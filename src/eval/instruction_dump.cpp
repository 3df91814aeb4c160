// Postfix text of an instruction list, for tests and debugging.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "eval/evaluator.h"
#include "eval/operators.h"
#include "symbols/symbol_table.h"

namespace kx {

namespace {

std::string ConstantText(const TExprValue& Value) {
  char buffer[64];
  switch (TypeOf(Value)) {
    case TValueType::Integer:
      return std::to_string(Value.Payload.Integer);
    case TValueType::Float: {
      // Always with a point or an exponent, so 2.0 never reads as the Integer 2.
      std::snprintf(buffer, sizeof buffer, "%.15g", Value.Payload.Float);
      std::string text(buffer);
      // The "e" test leaves 1e+20 alone, while 2.0 prints as "2" and gains ".0". Infinities and
      // NaN are excluded, or they would read "inf.0".
      if (std::isfinite(Value.Payload.Float) && text.find_first_of(".e") == std::string::npos)
        text += ".0";
      return text;
    }
    case TValueType::Boolean:
      return Value.Payload.Boolean != 0 ? "TRUE" : "FALSE";
    case TValueType::Char:
      return "#" + std::to_string(Value.Payload.Char);
    case TValueType::String: {
      std::string text = "'";
      for (const char c : TPasView(Value.Payload.String).View()) {
        // An embedded quote is doubled, so the text it's comes out as 'it''s' and the closing
        // quote stays unambiguous.
        if (c == '\'') text += '\'';
        text += c;
      }
      return text + "'";
    }
    case TValueType::Date:
      // A date keeps its number in the Float payload; only the braces tell the two apart in the
      // text.
      std::snprintf(buffer, sizeof buffer, "{%.15g}", Value.Payload.Float);
      return buffer;
    default:
      return "<type " + std::to_string(Value.Type) + ">";
  }
}

const char* OperatorText(uint8_t Code) {
  // Indexed by operator code, so the order matters: 13 to 15 are the unary NOT, u+ and u-, and the
  // "?" entries hold the places of codes 0, 16 and 17. The assertion below checks the count, not
  // the order.
  static const char* const Names[] = {
      "?", "+", "-", "*", "/", "^", "=", "<>", ">", ">=", "<", "<=", "LIKE", "NOT", "u+", "u-",
      "?", "?", "AND", "OR", "XOR", "DIV", "MOD"};
  static_assert(sizeof Names / sizeof Names[0] == OpMod + 1, "one name per operator code");
  return Code <= OpMod ? Names[Code] : "?";
}

char TypeLetter(TValueType Type) {
  const uint8_t code = static_cast<uint8_t>(Type);
  // The bound keeps a type number beyond the letters from reading past the string's end.
  return code < std::strlen(TypeLetters) ? TypeLetters[code] : '?';
}

std::string InstructionText(const TInstruction& Op) {
  switch (Op.Opcode) {
    case opPushConst: return ConstantText(Op.Constant);
    case opPushVar: return std::string(Op.Variable.Name.View());
    case opCall: {
      std::string name;
      // Without a symbol table the name stays empty and the call prints as call(...).
      if (SymbolTable != nullptr) name = SymbolTable->FunctionNameOf(Op.Proc);
      std::string text = (name.empty() ? std::string("call") : name) + "(";
      const int count = Op.Arguments == nullptr ? 0 : Op.Arguments->Count();
      for (int i = 0; i < count; ++i) {
        if (i > 0) text += ", ";
        // Each argument is an evaluator of its own, so this recurses once per level of nested
        // calls.
        text += DumpInstructions(Op.Arguments->Item(i));
      }
      return text + ")";
    }
    case opBinary: case opUnary: return OperatorText(Op.Code);
    case opConvert: return std::string("(") + TypeLetter(Op.Type) + ")";
  }
  return "?";
}

}  // namespace

std::string DumpInstructions(const TCustomEvaluator& Evaluator) {
  std::string text;
  auto append = [&text](const std::string& Part) {
    if (!text.empty()) text += ' ';
    text += Part;
  };
  if (Evaluator.HasAssignment)
    append(std::string(Evaluator.AssignmentTarget().Name.View()));
  for (int i = 0; i < Evaluator.InstructionCount(); ++i)
    append(InstructionText(*Evaluator.Instruction(i)));
  if (Evaluator.HasAssignment) append(":=");
  // This conversion runs after the store, hence its place behind ":=": "X 5 := (F)" stores the
  // unconverted value, whereas "X 5 (F) :=" converts first.
  if (Evaluator.HasAssignment && Evaluator.AfterAssignment() != TValueType::NoValue)
    append(std::string("(") + TypeLetter(Evaluator.AfterAssignment()) + ")");
  return text;
}

}  // namespace kx

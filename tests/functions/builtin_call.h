// Calls one built-in of a group's row table the way the evaluator does, with owned
// arguments, and hands back its status and result as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/boundary.h"
#include "functions/builtin_table.h"
#include "value/status.h"

namespace kx {

// One argument, already of its declared type; owns its value, copies copy it.
struct TArg {
  TArg(const char* Text) { MakeString(Value, std::string_view(Text)); }  // NOLINT: implicit
  TArg(const std::string& Text) { MakeString(Value, std::string_view(Text)); }  // NOLINT
  TArg(int N) { MakeInteger(Value, N); }  // NOLINT
  TArg(const TArg& Other) { CopyValue(Value, Other.Value); }
  TArg& operator=(const TArg&) = delete;
  ~TArg() { FreeValue(Value); }
  static TArg Bool(bool B) { TArg a(0); MakeBoolean(a.Value, B ? 1 : 0); return a; }
  static TArg Date(double X) { TArg a(0); MakeDate(a.Value, X); return a; }
  TExprValue Value;
};

struct TCallResult {
  int16_t Status;
  TValueType Type;
  std::string Text;  // String as is, Integer in decimal, Boolean "T"/"F"
  double Number;     // Float and Date payloads
};

inline TCallResult CallBuiltin(TRowSpan Rows, uint16_t Id, const std::vector<TArg>& Args) {
  const TBuiltinRow* row = nullptr;
  for (const TBuiltinRow& r : Rows)
    if (r.Id == Id) row = &r;
  TCallResult out{0, TValueType::NoValue, "", 0.0};
  if (row == nullptr) {
    ADD_FAILURE() << "no row " << Id;
    return out;
  }
  TExprValue values[16];
  // Records as they are: the arguments still belong to the caller.
  for (std::size_t i = 0; i < Args.size(); ++i) values[i] = Args[i].Value;
  TExprValue result;
  InitValue(result, row->ResultType);
  int16_t status = 1;
  try {
    row->Proc(static_cast<uint8_t>(Args.size()), values, &result, &status, 0);
  } catch (...) {
    status = StatusOfCurrentException();
  }
  out.Status = status;
  out.Type = TypeOf(result);
  switch (out.Type) {
    case TValueType::String: out.Text = std::string(TPasView(result.Payload.String).View()); break;
    case TValueType::Integer: out.Text = std::to_string(result.Payload.Integer); break;
    case TValueType::Boolean: out.Text = result.Payload.Boolean ? "T" : "F"; break;
    case TValueType::Float: case TValueType::Date:
      out.Number = result.Payload.Float;
      break;
    default: break;
  }
  FreeValue(result);
  return out;
}

}  // namespace kx

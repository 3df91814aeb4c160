// A small symbol table of keywords, a few functions of each signature shape and one
// constant, installed as the library's table while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "symbols/routines.h"
#include "symbols/symbol_table.h"
#include "value/status.h"

namespace kx {

namespace test_functions {

inline double Arg(const TExprValue* Args, int I) {
  return TypeOf(Args[I]) == TValueType::Integer ? Args[I].Payload.Integer : Args[I].Payload.Float;
}
// ONE(f): its argument; NEG(f): minus it; TWO(f, f): first minus second, so the order
// shows; MANY(f, [f, f, f]): the sum; OPT([i, i, i]): the number of arguments;
// NONE(): 7; PICK(a): the argument as it came; LEN(s): the string's length.
inline void One(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeFloat(*Result, Arg(Args, 0));
}
inline void Neg(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeFloat(*Result, -Arg(Args, 0));
}
inline void Two(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeFloat(*Result, Arg(Args, 0) - Arg(Args, 1));
}
inline void Many(uint8_t Count, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  double sum = 0;
  for (int i = 0; i < Count; ++i) sum += Arg(Args, i);
  MakeFloat(*Result, sum);
}
inline void Opt(uint8_t Count, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, Count);
}
inline void None(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, 7);
}
inline void Pick(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  CopyValue(*Result, Args[0]);
}
inline void Len(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, TPasView(Args[0].Payload.String).Length());
}

}  // namespace test_functions

class TTestTable {
 public:
  TTestTable() : Saved(SymbolTable) {
    RegisterKeywords(Table);
    using namespace test_functions;
    struct TRow { const char* Name; TValueType Result; const char* Signature; int Min;
                  TFunctionProc Proc; };
    const TRow rows[] = {
        {"ONE", TValueType::Float, "f", 1, &One},    {"NEG", TValueType::Float, "f", 1, &Neg},
        {"TWO", TValueType::Float, "ff", 2, &Two},   {"MANY", TValueType::Float, "ffff", 1, &Many},
        {"OPT", TValueType::Integer, "iii", 0, &Opt}, {"NONE", TValueType::Integer, "", 0, &None},
        {"PICK", TValueType::ANY, "a", 1, &Pick},    {"LEN", TValueType::Integer, "s", 1, &Len}};
    uint16_t id = 9500;
    for (const TRow& row : rows)
      EXPECT_EQ(RegisterFunction(Table, id++, row.Name, row.Result, row.Signature, row.Min,
                                 row.Proc),
                StatusOk);
    TExprValue half;
    MakeFloat(half, 0.5);
    EXPECT_EQ(Table.DefineConstant("HALF", half), StatusOk);
    SymbolTable = &Table;
  }
  ~TTestTable() { SymbolTable = Saved; }
  TTestTable(const TTestTable&) = delete;
  TTestTable& operator=(const TTestTable&) = delete;

  TSymTab Table;

 private:
  TSymTab* Saved;
};

// "I:3", "F:0.5", "B:1", "S:abc", "D:728658", "N" for no value: a result in one string.
inline std::string Describe(const TExprValue& Value) {
  char buffer[64];
  switch (TypeOf(Value)) {
    case TValueType::Integer: return "I:" + std::to_string(Value.Payload.Integer);
    case TValueType::Boolean: return "B:" + std::to_string(Value.Payload.Boolean);
    case TValueType::Float:
    case TValueType::Date:
      std::snprintf(buffer, sizeof buffer, "%c:%.15g",
                    TypeOf(Value) == TValueType::Float ? 'F' : 'D', Value.Payload.Float);
      return buffer;
    case TValueType::String: return "S:" + std::string(TPasView(Value.Payload.String).View());
    case TValueType::NoValue: return "N";
    default: return "type " + std::to_string(Value.Type);
  }
}

}  // namespace kx

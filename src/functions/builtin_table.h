// Built-ins as data: one row per function, the signature adapters the rows share, and the
// loop that registers a group's rows.
#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>

#include "functions/builtin_ids.h"
#include "symbols/routines.h"
#include "value/float_faults.h"
#include "value/value.h"

namespace kx {

struct TBuiltinRow {  // Id: the string-table id of the name, also the function's id
  uint16_t Id;
  TValueType ResultType;
  const char* Signature;
  uint8_t MinArgs;
  TFunctionProc Proc;
};

// A group's rows as one range, so a test can walk every group's table.
struct TRowSpan {
  const TBuiltinRow* Rows;
  std::size_t Count;
  const TBuiltinRow* begin() const { return Rows; }
  const TBuiltinRow* end() const { return Rows + Count; }
};
template <std::size_t N>
constexpr TRowSpan RowsOf(const TBuiltinRow (&Rows)[N]) { return {Rows, N}; }

// Row order is registration order, which fixes the enumeration order hosts see: never sort.
inline void RegisterRows(TRowSpan Rows) {
  for (const TBuiltinRow& row : Rows)
    RegisterBuiltin(row.Id, row.ResultType, row.Signature, row.MinArgs, row.Proc);
}
template <std::size_t N>
void RegisterRows(const TBuiltinRow (&Rows)[N]) { RegisterRows(RowsOf(Rows)); }

// Runs Body (which returns long double) with the fault flags cleared, stores its value in
// Result as a double and then raises what faulted. The store is inside the window on
// purpose: a value beyond the double range overflows exactly there.
template <class TBody>
void StoreFloat(TExprValue& Result, TBody&& Body) {
  ClearFloatFaults();
  const long double value = Body();
  MakeFloat(Result, static_cast<double>(value));
  RaiseFloatFaults();
}

// An Integer read as a 16-bit count, exponent or digits: only the low 16 bits of
// the Integer payload count, as a signed number (65541 acts as 5, 65535 as -1).
inline int16_t Low16(const TExprValue& Arg) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(Arg.Payload.Integer)));
}

// One adapter per signature shape; the parser has already converted the arguments to Float.
template <long double (*Fn)(long double)>
void FloatOfFloat(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  StoreFloat(*Result, [Args] { return Fn(Args[0].Payload.Float); });
}

// The same function as a numeric form (eval/numeric_calls.h): a finite double is what
// the adapter above stores without a fault; anything else goes back to it.
template <long double (*Fn)(long double)>
bool NumericOfFloat(const double* Args, int, double& Result) {
  Result = static_cast<double>(Fn(Args[0]));
  return std::isfinite(Result);
}

template <long double (*Fn)(long double, long double)>
void FloatOfFloatFloat(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  StoreFloat(*Result, [Args] { return Fn(Args[0].Payload.Float, Args[1].Payload.Float); });
}

}  // namespace kx

// Host columns bound to a handle's own variables, and the driver that evaluates the
// handle's formula over a range of their rows.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/expression/session.h"
#include "value/value.h"

namespace kx {

// One host array of a variable's values: row r at Data + r * Stride.
struct TColumn {
  std::shared_ptr<TSessionVar> Variable;
  TValueType Type = TValueType::NoValue;  // Integer, Boolean, Float, Date or String
  const unsigned char* Data = nullptr;
  intptr_t Stride = 0;
};

struct TColumnSet {
  std::vector<TColumn> Columns;  // at most one per variable
  bool Running = false;          // an evaluation over the columns is under way
};

// Binds (or, with a null Data, unbinds) the own variable Name to a column. 12 for a name
// that is no own variable, 33 for an element type without a column form, 10 for one that
// does not store into the variable, 51 while the columns are being evaluated.
int16_t BindColumn(TSession& Session, const char* Name, uint8_t Type, const void* Data,
                   int32_t Stride);
int16_t ClearColumns(TSession& Session);

// Where the rows' results go. Index counts from the first row evaluated.
class TRowSink {
 public:
  virtual ~TRowSink() = default;
  // Writes one row evaluated by the general rules (Value is NoValue unless Status is 1);
  // returns the row's status, which may be the sink's own (a result of another type).
  virtual int16_t Write(int32_t Index, int16_t Status, TOwnedValue& Value) = 0;
  // Writes the rows of a block run whose Redo is zero (every row when Redo is null): each
  // a record of Type made from its double, status 1. Returns how many of them failed, their statuses in Statuses
  // (when not null); the others' statuses are set to 1.
  // Where a block run may put the results of rows [Index, Index + Count) of Type itself,
  // so that WriteBlock has nothing to copy; null when they must go through Values.
  virtual double* BlockTarget(int32_t Index, TValueType Type) {
    (void)Index;
    (void)Type;
    return nullptr;
  }
  virtual int32_t WriteBlock(int32_t Index, int Count, TValueType Type, const double* Values,
                             const double* Redo, int16_t* Statuses);
};

// Evaluates rows [First, First + Count) of the bound columns into Sink: the number of
// rows whose status is not 1, or a negated status when the call cannot run (-19 for a bad
// range, -51 from inside an evaluation of this handle).
int32_t EvaluateRows(TSession& Session, int32_t First, int32_t Count, TRowSink& Sink,
                     int16_t* Statuses);

}  // namespace kx

// Evaluating a formula over host columns: each row as storing its values and evaluating
// once would give, numeric formulas a block of rows at a time.
#include "api/columns.h"

#include <algorithm>
#include <cstring>

#include "api/boundary.h"
#include "eval/block_program.h"
#include "eval/operators.h"
#include "value/status.h"

namespace kx {

namespace {

bool IsColumnType(uint8_t Type) {
  switch (static_cast<TValueType>(Type)) {
    case TValueType::Integer: case TValueType::Boolean: case TValueType::Float:
    case TValueType::Date: case TValueType::String:
      return true;
    default:
      return false;
  }
}

intptr_t ElementSize(TValueType Type) {
  switch (Type) {
    case TValueType::Integer: return sizeof(int32_t);
    case TValueType::Boolean: return sizeof(uint8_t);
    case TValueType::String: return sizeof(const char*);
    default: return sizeof(double);
  }
}

TColumnSet& ColumnsOf(TSession& Session) {
  if (Session.Columns == nullptr) Session.Columns = std::make_shared<TColumnSet>();
  return *Session.Columns;
}

// Row Row's element as the record the matching KXSET…VARIABLE would make; 12 for a
// missing text.
int16_t ReadElement(const TColumn& Column, int64_t Row, TOwnedValue& Value) {
  const unsigned char* element = Column.Data + Row * Column.Stride;
  switch (Column.Type) {
    case TValueType::Integer: {
      int32_t n;
      std::memcpy(&n, element, sizeof n);
      MakeInteger(Value.Get(), n);
      break;
    }
    case TValueType::Boolean:
      MakeBoolean(Value.Get(), *element != 0 ? 1 : 0);
      break;
    case TValueType::String: {
      const char* text;
      std::memcpy(&text, element, sizeof text);
      if (text == nullptr) return StatusMissingVariable;
      MakeString(Value.Get(), std::string_view(text, strnlen(text, MaxStringLength)));
      break;
    }
    default: {
      double x;
      std::memcpy(&x, element, sizeof x);
      if (Column.Type == TValueType::Date) {
        MakeDate(Value.Get(), x);
      } else {
        MakeFloat(Value.Get(), x);
      }
      break;
    }
  }
  return StatusOk;
}

// Stores row Row of every column into its variable, in binding order; the first failing
// store ends it with its status, the variables stored so far keeping their new values.
int16_t StoreRow(const std::vector<TColumn>& Columns, int64_t Row) {
  for (const TColumn& column : Columns) {
    if (column.Variable->Dropped) return StatusMissingVariable;
    TExprValue& stored = column.Variable->Value();
    if (column.Type != TValueType::String && column.Type == TypeOf(stored)) {
      // The record the typed setter would store (no conversion, nothing to free), made in
      // place: the flag, the type, the element's bytes and zeros after them.
      uint64_t payload = 0;
      const unsigned char* element = column.Data + Row * column.Stride;
      if (column.Type == TValueType::Boolean) {
        payload = *element != 0 ? 1 : 0;
      } else {
        std::memcpy(&payload, element, column.Type == TValueType::Integer ? 4 : 8);
      }
      stored.Flags = FlagOwnsPayload;
      std::memcpy(&stored.Payload, &payload, sizeof payload);
      continue;
    }
    TOwnedValue value;
    int16_t status = ReadElement(column, Row, value);
    if (status == StatusOk) {
      try {
        TSession::FitToType(value.Get(), column.Variable->Type());
      } catch (...) {
        status = StatusOfCurrentException();  // this row fails; the others go on
      }
    }
    if (status != StatusOk) return status;
    TExprValue converted = value.Release();
    column.Variable->Replace(converted);
  }
  return StatusOk;
}

// A column whose every element stores into its variable without a possible failure, so
// a block run need not store rows it does not evaluate by the general rules.
// A text column stores into a String variable always but for a missing text, which the
// driver looks for in each block.
bool StoresAlways(const TColumn& Column) {
  if (Column.Variable->Dropped) return false;
  const TValueType type = Column.Variable->Type();
  return Column.Type == type || (Column.Type == TValueType::Integer && type == TValueType::Float);
}

// Marks the rows of a block whose text is missing in some text column: their store fails,
// so the general path must give them their status. True when it marked any; Redo holds
// the block run's marks when Marked is true on entry.
bool MarkMissingTexts(const std::vector<TColumn>& Columns, int64_t Start, int Count,
                      double* Redo, bool Marked) {
  for (const TColumn& column : Columns) {
    if (column.Type != TValueType::String) continue;
    for (int i = 0; i < Count; ++i) {
      const char* text;
      std::memcpy(&text, column.Data + (Start + i) * column.Stride, sizeof text);
      if (text != nullptr) continue;
      if (!Marked) std::fill(Redo, Redo + Count, 0.0);
      Marked = true;
      Redo[i] = 1.0;
    }
  }
  return Marked;
}

std::unique_ptr<TBlockProgram> LowerForColumns(TSession& Session,
                                               const std::vector<TColumn>& Columns) {
  for (const TColumn& column : Columns)
    if (!StoresAlways(column)) return nullptr;
  auto resolve = [&](const TVariableRef& Variable) {
    TBlockSource source;
    // Only own variables are read from storage; the host's are asked.
    if (Variable.Kind != TVariableKind::Own || Variable.Own == nullptr) return source;
    TOwnVariable* variable = Variable.Own.get();
    if (variable->Dropped) return source;
    for (const TColumn& column : Columns) {
      if (column.Variable.get() != variable) continue;
      if (column.Type == TValueType::Integer || column.Type == TValueType::Float) {
        source.Kind = column.Type == TValueType::Integer ? TBlockSource::IntegerColumn
                                                         : TBlockSource::FloatColumn;
        source.Data = column.Data;
        source.Stride = column.Stride;
      }
      return source;
    }
    source.Kind = TBlockSource::Record;  // unbound: the same value in every row
    return source;
  };
  return TBlockProgram::Lower(*Session.Evaluator, resolve);
}

// Whether the Count doubles at Target share a byte with rows [Start, Start + Count) of a
// column.
bool Overlaps(const std::vector<TColumn>& Columns, int64_t Start, int Count,
              const double* Target) {
  const uintptr_t low = reinterpret_cast<uintptr_t>(Target);
  const uintptr_t high = low + static_cast<uintptr_t>(Count) * sizeof(double);
  for (const TColumn& column : Columns) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(column.Data + Start * column.Stride);
    const uintptr_t last = first + static_cast<uintptr_t>((Count - 1) * column.Stride);
    const uintptr_t from = std::min(first, last);
    const uintptr_t to = std::max(first, last) + static_cast<uintptr_t>(ElementSize(column.Type));
    if (from < high && low < to) return true;
  }
  return false;
}

// Marks the column set busy for as long as it lives.
class TRunningGuard {
 public:
  explicit TRunningGuard(TColumnSet& Set) : Columns(Set) { Columns.Running = true; }
  ~TRunningGuard() { Columns.Running = false; }
  TRunningGuard(const TRunningGuard&) = delete;
  TRunningGuard& operator=(const TRunningGuard&) = delete;
 private:
  TColumnSet& Columns;
};

}  // namespace

int16_t BindColumn(TSession& Session, const char* Name, uint8_t Type, const void* Data,
                   int32_t Stride) {
  if (Name == nullptr) return StatusUnknownIdentifier;
  TColumnSet& set = ColumnsOf(Session);
  if (set.Running) return StatusInvalidCallback;
  TSessionVar* found = Session.FindOwnVariable(Name);
  if (found == nullptr) return StatusMissingVariable;
  std::shared_ptr<TSessionVar> variable;
  for (const auto& candidate : Session.Variables)
    if (candidate.get() == found) variable = candidate;
  auto& columns = set.Columns;
  columns.erase(std::remove_if(columns.begin(), columns.end(),
                               [&](const TColumn& c) { return c.Variable == variable; }),
                columns.end());
  if (Data == nullptr) return StatusOk;
  if (!IsColumnType(Type)) return StatusInvalidType;
  const TValueType type = static_cast<TValueType>(Type);
  if (!TypesCompatible(type, variable->Type())) return StatusTypeMismatch;
  TColumn column;
  column.Variable = variable;
  column.Type = type;
  column.Data = static_cast<const unsigned char*>(Data);
  column.Stride = Stride == 0 ? ElementSize(type) : Stride;
  columns.push_back(std::move(column));
  return StatusOk;
}

int16_t ClearColumns(TSession& Session) {
  if (Session.Columns == nullptr) return StatusOk;
  if (Session.Columns->Running) return StatusInvalidCallback;
  Session.Columns->Columns.clear();
  return StatusOk;
}

int32_t TRowSink::WriteBlock(int32_t Index, int Count, TValueType Type, const double* Values,
                             const double* Redo, int16_t* Statuses) {
  int32_t failed = 0;
  for (int i = 0; i < Count; ++i) {
    if (Redo != nullptr && Redo[i] != 0) continue;
    TOwnedValue value;
    if (Type == TValueType::Integer) {
      MakeInteger(value.Get(), static_cast<int32_t>(Values[i]));
    } else if (Type == TValueType::Boolean) {
      MakeBoolean(value.Get(), Values[i] != 0 ? 1 : 0);
    } else {
      MakeFloat(value.Get(), Values[i]);
    }
    const int16_t status = Write(Index + i, StatusOk, value);
    if (status != StatusOk) ++failed;
    if (Statuses != nullptr) Statuses[i] = status;
  }
  return failed;
}

int32_t EvaluateRows(TSession& Session, int32_t First, int32_t Count, TRowSink& Sink,
                     int16_t* Statuses) {
  if (First < 0 || Count < 0 || Count > INT32_MAX - First) return -StatusOutOfRange;
  if (Session.InUse()) return -StatusInvalidCallback;
  TColumnSet& set = ColumnsOf(Session);
  if (set.Running) return -StatusInvalidCallback;
  if (Count == 0) return 0;
  const TRunningGuard running(set);
  // The bindings cannot change while the guard stands; a copy keeps the variables alive
  // even so, should a callback free them.
  const std::vector<TColumn> columns = set.Columns;
  int32_t failed = 0;
  int16_t last = StatusOk;
  auto runRow = [&](int64_t Row) {
    const int32_t index = static_cast<int32_t>(Row - First);
    int16_t status;
    TOwnedValue value;
    try {
      status = StoreRow(columns, Row);
      if (status == StatusOk) {
        value = Session.Evaluate();
        status = Session.Status;
      }
    } catch (...) {
      status = StatusOfCurrentException();
      value = TOwnedValue();
    }
    status = Sink.Write(index, status, value);
    if (Statuses != nullptr) Statuses[index] = status;
    if (status != StatusOk) ++failed;
    last = Session.Status;
  };

  const std::unique_ptr<TBlockProgram> program = LowerForColumns(Session, columns);
  const int64_t end = static_cast<int64_t>(First) + Count;
  if (program == nullptr) {
    for (int64_t row = First; row < end; ++row) runRow(row);
    return failed;
  }
  // Off the stack: a host may call from a thread with little of it.
  const std::unique_ptr<double[]> buffers(new double[2 * BlockRows]);
  double* const values = buffers.get();
  double* const redo = values + BlockRows;
  for (int64_t start = First; start < end; start += BlockRows) {
    const int count = static_cast<int>(std::min<int64_t>(BlockRows, end - start));
    const int32_t index = static_cast<int32_t>(start - First);
    double* target = Sink.BlockTarget(index, program->ResultType());
    // Results over a column's rows wait until the block has read them.
    if (target != nullptr && Overlaps(columns, start, count, target)) target = nullptr;
    double* results = target != nullptr ? target : values;
    bool marked;
    try {
      marked = program->Run(start, count, results, redo);
    } catch (...) {
      // Whatever a block could not decide, the rows decide one at a time.
      std::fill(redo, redo + count, 1.0);
      marked = true;
    }
    const bool someRedo = MarkMissingTexts(columns, start, count, redo, marked);
    if (someRedo) {
      for (int i = 0; i < count; ++i)
        if (redo[i] != 0) runRow(start + i);
    }
    const bool lastRedone = someRedo && redo[count - 1] != 0;
    if (!lastRedone) last = StatusOk;
    // As after evaluating row by row, the variables hold the last row (a row run by the
    // general rules stored its own).
    if (start + count == end && !lastRedone) StoreRow(columns, end - 1);
    failed += Sink.WriteBlock(index, count, program->ResultType(), results,
                              someRedo ? redo : nullptr,
                              Statuses == nullptr ? nullptr : Statuses + index);
  }
  // ... and the handle records its status.
  Session.Status = last;
  Session.ErrorPos = -1;
  return failed;
}

}  // namespace kx

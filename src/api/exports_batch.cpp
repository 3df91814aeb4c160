// Exported functions for columns: binding host arrays to own variables, and evaluating the
// formula over a range of rows into a column of numbers, of texts or of records.
#include <cstring>

#include "api/boundary.h"
#include "api/columns.h"
#include "api/expression/on_handle.h"
#include "eval/block_program.h"
#include "value/conversions.h"

using kx::OnHandle;
using kx::StatusOk;
using kx::TOwnedValue;
using kx::TSession;
using kx::TValueType;

namespace {

// As OnHandle, for the evaluating calls: a count of failed rows, or a negated status.
template <class TBody>
int32_t OnHandleRows(int32_t Handle, TBody&& Body) noexcept {
  try {
    TSession* expression = nullptr;
    const int16_t status = kx::LookupHandle(Handle, expression);
    if (status != StatusOk) return -status;
    const TSession::TPin pin(*expression);
    return Body(*expression);
  } catch (...) {
    return -kx::StatusOfCurrentException();
  }
}

// The bytes of a result element per type; 0 for types without a numeric column form.
intptr_t NumberSize(uint8_t Type) {
  switch (static_cast<TValueType>(Type)) {
    case TValueType::Integer: return sizeof(int32_t);
    case TValueType::Boolean: case TValueType::Char: return sizeof(uint8_t);
    case TValueType::BOOL: return sizeof(uint16_t);
    case TValueType::Float: case TValueType::Date: return sizeof(double);
    default: return 0;
  }
}

// Results as the typed readers give them: a row of another type is 10; a failed row's
// element is zero.
class TNumberSink : public kx::TRowSink {
 public:
  TNumberSink(uint8_t Type, void* Results, intptr_t RowStride)
      : Wanted(static_cast<TValueType>(Type)), Size(NumberSize(Type)),
        Stride(RowStride == 0 ? Size : RowStride), Base(static_cast<unsigned char*>(Results)) {}

  int16_t Write(int32_t Index, int16_t Status, TOwnedValue& Value) override {
    if (Status == StatusOk && kx::TypeOf(Value.Get()) != Wanted) Status = kx::StatusTypeMismatch;
    if (Base == nullptr) return Status;
    unsigned char* element = Base + Index * Stride;
    if (Status == StatusOk) {
      std::memcpy(element, &Value.Get().Payload, static_cast<std::size_t>(Size));
    } else {
      std::memset(element, 0, static_cast<std::size_t>(Size));
    }
    return Status;
  }

  double* BlockTarget(int32_t Index, TValueType Type) override {
    unsigned char* row = Base == nullptr ? nullptr : Base + Index * Stride;
    if (Type != TValueType::Float || Wanted != Type || Stride != sizeof(double) ||
        reinterpret_cast<uintptr_t>(row) % alignof(double) != 0)
      return nullptr;
    return reinterpret_cast<double*>(row);
  }

  int32_t WriteBlock(int32_t Index, int Count, TValueType Type, const double* Values,
                     const double* Redo, int16_t* Statuses) override {
    if (Type != Wanted) return TRowSink::WriteBlock(Index, Count, Type, Values, Redo, Statuses);
    if (Statuses != nullptr && Redo == nullptr) {
      for (int i = 0; i < Count; ++i) Statuses[i] = StatusOk;
    } else if (Statuses != nullptr) {
      for (int i = 0; i < Count; ++i) Statuses[i] = Redo[i] == 0 ? StatusOk : Statuses[i];
    }
    if (Base == nullptr) return 0;
    unsigned char* row = Base + Index * Stride;
    if (Values == reinterpret_cast<const double*>(row)) return 0;  // written in place
    if (Redo == nullptr) {
      kx::StoreBlockResults(Type, Values, row, Stride, Count);
      return 0;
    }
    for (int i = 0; i < Count; ++i, row += Stride) {
      if (Redo != nullptr && Redo[i] != 0) continue;
      kx::StoreBlockResult(Type, Values[i], row);
    }
    return 0;
  }

 private:
  TValueType Wanted;
  intptr_t Size;
  intptr_t Stride;
  unsigned char* Base;
};

// Results as KXEVALUATE writes them; a failed row's text is empty.
class TTextSink : public kx::TRowSink {
 public:
  TTextSink(char* Buffer, uint16_t Room, intptr_t RowStride)
      : Base(Buffer), MaxLen(Room), Stride(RowStride) {}
  int16_t Write(int32_t Index, int16_t Status, TOwnedValue& Value) override {
    if (Base == nullptr) return Status;
    char* text = Base + Index * Stride;
    if (Status == StatusOk) {
      try {
        if (kx::TypeOf(Value.Get()) == TValueType::Float) {  // the common case, no string
          char number[kx::FloatTextRoom];
          const std::size_t length = kx::WriteFloatText(Value.Get().Payload.Float, number);
          kx::CopyToBuffer(text, MaxLen, std::string_view(number, length));
        } else {
          kx::CopyToBuffer(text, MaxLen, kx::ValueToText(Value.Get()));
        }
        return Status;
      } catch (...) {
        Status = kx::StatusOfCurrentException();  // a value without a text, as KXEVALUATE
      }
    }
    kx::CopyToBuffer(text, MaxLen, "");
    return Status;
  }
 private:
  char* Base;
  uint16_t MaxLen;
  intptr_t Stride;
};

// Results as KXEVALUATEPRIM hands them out: the host releases each record, the NoValue
// record of a failed row included.
class TRecordSink : public kx::TRowSink {
 public:
  explicit TRecordSink(TExprValue* Results) : Base(Results) {}
  int16_t Write(int32_t Index, int16_t Status, TOwnedValue& Value) override {
    if (Base != nullptr) Base[Index] = Value.Release();
    return Status;
  }
 private:
  TExprValue* Base;
};

}  // namespace

extern "C" {

KX_API int16_t KXBINDCOLUMN(int32_t Handle, const char* Name, uint8_t Type, const void* Data,
                            int32_t Stride) {
  return OnHandle(Handle, [&](TSession& expression) {
    return kx::BindColumn(expression, Name, Type, Data, Stride);
  });
}

KX_API int16_t KXCLEARCOLUMNS(int32_t Handle) {
  return OnHandle(Handle, [&](TSession& expression) { return kx::ClearColumns(expression); });
}

KX_API int32_t KXEVALUATECOLUMNS(int32_t Handle, int32_t First, int32_t Count,
                                 uint8_t ResultType, void* Results, int32_t ResultStride,
                                 int16_t* Statuses) {
  return OnHandleRows(Handle, [&](TSession& expression) -> int32_t {
    const intptr_t size = NumberSize(ResultType);
    if (size == 0) return -kx::StatusInvalidType;
    if (ResultStride != 0 && ResultStride < size) return -kx::StatusOutOfRange;
    TNumberSink sink(ResultType, Results, ResultStride);
    return kx::EvaluateRows(expression, First, Count, sink, Statuses);
  });
}

KX_API int32_t KXEVALUATETEXTS(int32_t Handle, int32_t First, int32_t Count, char* Buffer,
                               uint16_t MaxLen, int32_t Stride, int16_t* Statuses) {
  return OnHandleRows(Handle, [&](TSession& expression) -> int32_t {
    const intptr_t room = static_cast<intptr_t>(MaxLen) + 1;
    if (Stride != 0 && Stride < room) return -kx::StatusOutOfRange;
    TTextSink sink(Buffer, MaxLen, Stride == 0 ? room : Stride);
    return kx::EvaluateRows(expression, First, Count, sink, Statuses);
  });
}

KX_API int32_t KXEVALUATERECORDS(int32_t Handle, int32_t First, int32_t Count,
                                 TExprValue* Results, int16_t* Statuses) {
  return OnHandleRows(Handle, [&](TSession& expression) -> int32_t {
    TRecordSink sink(Results);
    return kx::EvaluateRows(expression, First, Count, sink, Statuses);
  });
}

}  // extern "C"

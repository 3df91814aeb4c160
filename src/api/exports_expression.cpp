// Exported functions for formulas and results: set, read back, compile again, clear,
// type, evaluate, and read the result as text, a record or a typed number.
#include <cstring>
#include <string>

#include "api/boundary.h"
#include "api/expression/evaluate_once.h"
#include "api/expression/on_handle.h"
#include "eval/pure_run.h"
#include "platform/fpu.h"
#include "value/conversions.h"

using kx::OnHandle;
using kx::StatusOk;
using kx::TOwnedValue;
using kx::TSession;
using kx::TValueType;

namespace {

// A typed result's payload bits into the host's variable: a Float or an Integer as it is,
// a Boolean as its byte, signed.
template <class TOut>
void WritePayload(TOut* Result, uint64_t Payload) {
  if (Result == nullptr) return;
  if constexpr (sizeof(TOut) == 2) {
    *Result = static_cast<int8_t>(Payload & 0xFF);
  } else {
    std::memcpy(Result, &Payload, sizeof *Result);
  }
}

// The typed readers by the general path: guarded, the handle pinned and the expression
// busy while it evaluates.
template <TValueType Wanted, class TOut>
__attribute__((noinline)) int16_t ReadGenerally(int32_t Handle, TOut* Result) noexcept {
  return kx::ReadTypedResult<Wanted>(Handle,
                                     [Result](uint64_t Payload) { WritePayload(Result, Payload); });
}

#if defined(KX_PURE_RUN)
// A 16-bit store of a constant as one instruction (GCC otherwise goes through a register,
// which costs an instruction more).
template <int16_t Value>
KX_ALWAYS_INLINE void StoreShort(int16_t& Target) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__("movw %1, %0" : "=m"(Target) : "i"(Value));
#else
  Target = Value;
#endif
}

// The shell of the typed readers, which run a pure program themselves (eval/pure_run.h):
// the arguments are the handle, the host's variable and the type it wants. The run needs
// nothing of the general path's guard: the library's floating-point environment is the
// host's, and the program calls no hook, so nothing can re-enter, free the handle or
// throw. It does the rest of what the general path does on success: the status and the
// error position recorded, the flags raised that an outer call had found up.
struct TReaderShell {
  struct TState {
    TSession* Session;
  };
  KX_ALWAYS_INLINE static kx::TPureEntry Enter(int32_t Handle, void*, uint8_t Wanted,
                                               TState& State, const kx::TOp*& First,
                                               double*& Slots) {
    uint16_t control;
    if (!kx::LibraryEnvironmentInForce(&control)) return kx::TPureEntry::None;
    TSession* const session = kx::FindHandle(Handle);
    if (session == nullptr || session->InUse()) return kx::TPureEntry::None;
    State.Session = session;
    kx::TCustomEvaluator& evaluator = *session->Evaluator;
    Slots = evaluator.PureSlots();
    return evaluator.PureProgramFor(Wanted, First);
  }
  // The loop with calls, entered from the one without.
  KX_ALWAYS_INLINE static kx::TPureEntry Enter(int32_t, void*, uint8_t, const kx::TOp* Found,
                                               TState Given, TState& State,
                                               const kx::TOp*& First, double*&) {
    State = Given;
    First = Found;
    return Found != nullptr ? kx::TPureEntry::Calls : kx::TPureEntry::None;
  }
  template <TValueType Type, class... TMore>
  KX_ALWAYS_INLINE static int16_t Leave(TState& State, double Top, int32_t, void* Result,
                                        uint8_t, TMore...) {
    StoreShort<-1>(State.Session->ErrorPos);
    StoreShort<StatusOk>(State.Session->Status);
    uint64_t payload;
    std::memcpy(&payload, &Top, sizeof payload);
    if constexpr (Type == TValueType::Boolean) {
      WritePayload(static_cast<int16_t*>(Result), payload);
    } else if constexpr (Type == TValueType::Integer) {
      WritePayload(static_cast<int32_t*>(Result), payload);
    } else {
      WritePayload(static_cast<double*>(Result), payload);
    }
    return kx::ReturnRaisingFaultsBefore<StatusOk>();
  }
  template <class... TMore>
  static int16_t Fallback(int32_t Handle, void* Result, uint8_t Wanted, TMore...) {
    switch (static_cast<TValueType>(Wanted)) {
      case TValueType::Float:
        return ReadGenerally<TValueType::Float>(Handle, static_cast<double*>(Result));
      case TValueType::Integer:
        return ReadGenerally<TValueType::Integer>(Handle, static_cast<int32_t*>(Result));
      case TValueType::Boolean:
        return ReadGenerally<TValueType::Boolean>(Handle, static_cast<int16_t*>(Result));
      default:
        return kx::StatusTypeMismatch;  // only the run below that publishes the loops
    }
  }
};

template <TValueType Wanted, class TOut>
int16_t ReadResult(int32_t Handle, TOut* Result) noexcept {
  return kx::RunPure<TReaderShell>(Handle, static_cast<void*>(Result),
                                   static_cast<uint8_t>(Wanted));
}

// Both loops publish their code addresses whenever they cannot run: here, at load, with no
// handle (slot -1), so that every lowering finds them.
const bool LoopsPublished = [] {
  kx::RunPure<TReaderShell, false>(-1, static_cast<void*>(nullptr), kx::NoType);
  kx::RunPure<TReaderShell, true>(-1, static_cast<void*>(nullptr), kx::NoType,
                                  static_cast<const kx::TOp*>(nullptr), TReaderShell::TState{});
  return true;
}();
#else
template <TValueType Wanted, class TOut>
int16_t ReadResult(int32_t Handle, TOut* Result) noexcept {
  return ReadGenerally<Wanted>(Handle, Result);
}
#endif

}  // namespace

extern "C" {

KX_API int16_t KXSETEXPRESSION(int32_t Handle, const char* Text) {
  return OnHandle(Handle, [&](TSession& expression) {
    expression.SetExpression(Text);  // null only clears and records nothing
    return expression.Status;
  });
}

KX_API int16_t KXREPARSEEXPRESSION(int32_t Handle) {
  return OnHandle(Handle, [&](TSession& expression) {
    expression.Reparse();
    return expression.Status;
  });
}

KX_API int16_t KXGETEXPRESSION(int32_t Handle, char* Buffer, uint16_t MaxLen) {
  return OnHandle(Handle, [&](TSession& expression) {
    kx::CopyToBuffer(Buffer, MaxLen, expression.GetText());
    return StatusOk;
  });
}

KX_API int16_t KXCLEAREXPRESSION(int32_t Handle) {
  return OnHandle(Handle, [&](TSession& expression) {
    expression.Clear();
    return StatusOk;
  });
}

KX_API int16_t KXGETRETURNTYPE(int32_t Handle) {
  return OnHandle(Handle, [&](TSession& expression) {
    return static_cast<int16_t>(expression.GetResultType());
  });
}

KX_API int16_t KXEVALUATE(int32_t Handle, char* Buffer, uint16_t MaxLen) {
  return OnHandle(Handle, [&](TSession& expression) {
    // Evaluated also without a buffer: an assignment formula stores its result.
    const TOwnedValue value = expression.Evaluate();
    const int16_t status = expression.Status;
    if (status == StatusOk && Buffer != nullptr)
      kx::CopyToBuffer(Buffer, MaxLen, kx::ValueToText(value.Get()));
    return status;
  });
}

KX_API int16_t KXEVALUATEPRIM(int32_t Handle, TExprValue* Value) {
  return OnHandle(Handle, [&](TSession& expression) {
    if (Value == nullptr) return kx::StatusMissingVariable;  // as for every missing record
    TOwnedValue value = expression.Evaluate();
    *Value = value.Release();  // the host's now, NoValue included
    return expression.Status;
  });
}

KX_API void KXFREEVALUE(TExprValue* Value) {
  if (Value != nullptr) kx::FreeValue(*Value);
}

KX_API TExprValue KXCOPYVALUE(const TExprValue* Source) {
  TExprValue nothing;
  kx::InitValue(nothing, TValueType::NoValue);
  if (Source == nullptr) return nothing;
  return kx::GuardedOr(nothing, [&] {
    TExprValue copy;
    kx::CopyValue(copy, *Source);
    return copy;
  });
}

KX_API int16_t KXGETSTRINGRESULT(int32_t Handle, char* Buffer, uint16_t MaxLen) {
  return kx::Guarded([&] {
    TOwnedValue value;
    const int16_t status = kx::EvaluateAs(Handle, TValueType::String, value);
    if (status == StatusOk)
      kx::CopyToBuffer(Buffer, MaxLen, kx::TPasView(value.Get().Payload.String).View());
    return status;
  });
}

KX_API int16_t KXGETFLOATRESULT(int32_t Handle, double* Result) {
  return ReadResult<TValueType::Float>(Handle, Result);
}

KX_API int16_t KXGETBOOLEANRESULT(int32_t Handle, int16_t* Result) {
  return ReadResult<TValueType::Boolean>(Handle, Result);
}

KX_API int16_t KXGETINTEGERRESULT(int32_t Handle, int32_t* Result) {
  return ReadResult<TValueType::Integer>(Handle, Result);
}

KX_API int16_t KXGETDATERESULT(int32_t Handle, double* Result) {
  return kx::ReadTypedResult<TValueType::Date>(Handle, [Result](uint64_t Payload) {
    if (Result != nullptr) std::memcpy(Result, &Payload, sizeof *Result);
  });
}

KX_API int16_t KXEVALEXPRESSION(const char* Formula, uint8_t* ResultType, char* Buffer,
                                uint16_t MaxLen) {
  return kx::Guarded([&] {
    TOwnedValue value;
    const int16_t status = kx::EvaluateOnce(Formula, value);
    if (status != StatusOk) return status;
    // The text first: a value without one (a date past 9999) fails with nothing written.
    const std::string text = kx::ValueToText(value.Get());
    if (ResultType != nullptr) *ResultType = value.Get().Type;
    kx::CopyToBuffer(Buffer, MaxLen, text);
    return StatusOk;
  });
}

}  // extern "C"

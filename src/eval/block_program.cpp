// Block runs: each operation over every row of a block before the next. Every value is a
// double: Integer values are held exactly, and each operation either gives what the run
// loop gives for that row or marks the row for the general rules.
#include "eval/block_program.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "eval/block_program_ops.h"
#include "eval/operator_rules.h"
#include "platform/fpu.h"
#include "value/status.h"

namespace kx {

namespace {

constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);

// An operand of a block operation: a row per element, or one value for every row. No
// initialisers: a pass's stack of them is set up once per block.
struct TOperand {
  const double* Rows;
  double Value;
  bool Scalar;
};

// The column loops of one instruction set.
struct TBlockKernels {
  bool (*Binary[BlockOperatorCount])(const TOperand&, const TOperand&, double*, int);
  // The same without looking for rows that are not finite (+ - * / only).
  bool (*Unchecked[BlockDivide + 1])(const TOperand&, const TOperand&, double*, int);
  bool (*AllFinite)(const double*, int);
  bool (*Absolute)(const double*, double*, int);
  bool (*SquareRoot)(const double*, double*, int);
  void (*Negate)(const double*, double*, int, bool Wrapping);
  void (*IntegersToDoubles)(const unsigned char*, intptr_t, double*, int);
  void (*ToBytes)(const double*, unsigned char*, int);
  void (*ToIntegers)(const double*, unsigned char*, int);
};

}  // namespace

// The loops for the base instruction set, then (on x86-64) for AVX2 and AVX-512, picked at
// run time.
#define KX_BLOCK_KERNELS generic
#include "eval/block_program_kernels.h"
#undef KX_BLOCK_KERNELS

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
// Every function between the two marks is built for Target.
#define KX_PRAGMA(Text) _Pragma(#Text)
#if defined(__clang__)
#define KX_TARGET_BEGIN(Target) \
  KX_PRAGMA(clang attribute push(__attribute__((target(Target))), apply_to = function))
#define KX_TARGET_END KX_PRAGMA(clang attribute pop)
#else
#define KX_TARGET_BEGIN(Target) KX_PRAGMA(GCC push_options) KX_PRAGMA(GCC target(Target))
#define KX_TARGET_END KX_PRAGMA(GCC pop_options)
#endif
#define KX_BLOCK_WIDE 1
KX_TARGET_BEGIN("avx2")
#define KX_BLOCK_KERNELS wide
#include "eval/block_program_kernels.h"
#undef KX_BLOCK_KERNELS
KX_TARGET_END
KX_TARGET_BEGIN("avx512f")
#define KX_BLOCK_KERNELS widest
#include "eval/block_program_kernels.h"
#undef KX_BLOCK_KERNELS
KX_TARGET_END
#undef KX_BLOCK_WIDE
#undef KX_TARGET_END
#undef KX_TARGET_BEGIN
#undef KX_PRAGMA
#endif

namespace {

// The widest loops the processor runs, or narrower ones where KEXLA_COLUMN_KERNELS names
// them ("generic", "avx2"): every build gives the same results, and this lets each be
// checked on one machine.
const TBlockKernels& ChosenKernels() {
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
  static const TBlockKernels& chosen = []() -> const TBlockKernels& {
    const char* wanted = std::getenv("KEXLA_COLUMN_KERNELS");
    const std::string limit = wanted == nullptr ? "" : wanted;
    if (limit == "generic") return generic::Kernels;
    if (__builtin_cpu_supports("avx512f") && limit != "avx2") return widest::Kernels;
    return __builtin_cpu_supports("avx2") ? wide::Kernels : generic::Kernels;
  }();
  return chosen;
#else
  return generic::Kernels;
#endif
}

// One row of a block operator, for the marking pass and for scalar operands: Good is
// false where the general rules must decide.
double Element(uint8_t Operator, double L, double R, bool& Good) {
  Good = true;
  switch (Operator) {
    case BlockAddWrapping: case BlockSubtractWrapping:
      return IntegerArithmetic(Operator == BlockAddWrapping ? OpAdd : OpSubtract,
                               static_cast<int32_t>(L), static_cast<int32_t>(R));
    case BlockGreatest: return R > L ? R : L;
    case BlockLeast: return R < L ? R : L;
    default:
      break;
  }
  if (Operator >= BlockEqual) {
    Good = L == L && R == R;
    return Compared(static_cast<uint8_t>(OpEqual + (Operator - BlockEqual)), L, R) ? 1.0 : 0.0;
  }
  const double x = FloatArithmetic(static_cast<uint8_t>(OpAdd + (Operator - BlockAdd)), L, R);
  Good = IsFiniteValue(x);
  return x;
}

double RowOf(const TOperand& Operand, int Row) {
  return Operand.Scalar ? Operand.Value : Operand.Rows[Row];
}

using TBlockOp = TBlockProgram::TOp;

// The rows of a call: each row's arguments as the general rules hand them to the
// function, one call per row, results into Out. A row whose call fails, throws or gives
// another type than the function declares is marked (with Marking) for the general rules;
// without Marking the first such row ends it: false.
template <bool Marking>
bool CallRows(const TBlockOp& Op, const TOperand* Operands, double* Out, double* Redo,
              int Count) {
  TExprValue args[MaxArguments];
  for (int i = 0; i < Count; ++i) {
    if (Op.Form != nullptr) {
      // The built-in on doubles gives what its calling convention gives, or declines and
      // leaves the row to the convention, as the run loop does.
      double numbers[MaxArguments];
      for (int a = 0; a < Op.ArgCount; ++a) numbers[a] = RowOf(Operands[a], i);
      double x;
      bool given = false, failed = false;
      try {
        given = Op.Form(numbers, Op.ArgCount, x);
      } catch (...) {
        failed = true;  // a fault the general rules report
      }
      if (given) {
        Out[i] = x;
        continue;
      }
      if (failed) {
        if (!Marking) return false;
        Redo[i] = 1.0;
        Out[i] = 0;
        continue;
      }
    }
    for (int a = 0; a < Op.ArgCount; ++a) {
      const double x = RowOf(Operands[a], i);
      uint64_t payload;
      if (Op.ArgTypes[a] == IntegerType) {
        payload = static_cast<uint32_t>(static_cast<int32_t>(x));
      } else {
        std::memcpy(&payload, &x, sizeof x);
      }
      args[a].Flags = Op.ArgFlags[a];
      args[a].Type = Op.ArgTypes[a];
      std::memcpy(&args[a].Payload, &payload, sizeof payload);
    }
    TExprValue result;
    result.Flags = FlagOwnsPayload;
    result.Type = Op.Type;
    const uint64_t zero = 0;
    std::memcpy(&result.Payload, &zero, sizeof zero);
    int16_t status = StatusOk;
    bool good = true;
    try {
      // As the general rules call it: a function that tests the fault flags clears them
      // first itself.
      Op.Proc(Op.ArgCount, args, &result, &status, Op.UserData);
    } catch (...) {
      good = false;
    }
    if (good && status == StatusOk && result.Type == Op.Type) {
      if (Op.Type == IntegerType) {
        int32_t n;
        std::memcpy(&n, &result.Payload, sizeof n);
        Out[i] = n;
      } else {
        std::memcpy(&Out[i], &result.Payload, sizeof(double));
      }
      continue;
    }
    FreeValue(result);
    if (!Marking) return false;
    Redo[i] = 1.0;
    Out[i] = 0;
  }
  return true;
}

// Marks the rows whose value is not finite.
void MarkNotFinite(const double* Values, double* Redo, int Count) {
  for (int i = 0; i < Count; ++i)
    if (!IsFiniteValue(Values[i])) Redo[i] = 1.0;
}

}  // namespace

TBlockProgram::~TBlockProgram() = default;

template <bool Marking>
bool TBlockProgram::Pass(int64_t First, int Count, double* Values, double* Redo) {
  const TBlockKernels& kernels = ChosenKernels();
  if (Marking)
    for (int i = 0; i < Count; ++i) Redo[i] = 0;
  // Without marking, any row the general rules must decide ends the pass: false.
  auto markAll = [&] {
    if (Marking)
      for (int i = 0; i < Count; ++i) Redo[i] = 1.0;
    return false;
  };
  TOperand stack[EvaluationStackSize];
  int depth = 0;
  const std::size_t lastOp = Ops.size() - 1;
  // Entry d works in one of two blocks of its own when it cannot point at its rows
  // elsewhere: an operation writes the one its operand is not in (measured a little
  // faster than writing over the rows it reads). The last operation writes the results.
  auto rowsFor = [&](std::size_t Index, int Entry, const double* Operand) {
    if (Index == lastOp) return Values;
    double* first = Blocks + static_cast<std::size_t>(2 * Entry) * BlockRows;
    return Operand == first ? first + BlockRows : first;
  };
  for (std::size_t index = 0; index < Ops.size(); ++index) {
    const TOp& op = Ops[index];
    switch (op.Kind) {
      case TOp::Constant:
        stack[depth++] = {nullptr, op.Number, true};
        break;
      case TOp::Load: {
        const TBlockSource& source = op.Source;
        if (source.Kind == TBlockSource::Record) {
          // Read as the run loop reads it: a record of another type is the general rules'.
          if (op.Record->Type != op.Type) return markAll();
          double x;
          if (op.Type == IntegerType) {
            int32_t n;
            std::memcpy(&n, &op.Record->Payload, sizeof n);
            x = n;
          } else {
            std::memcpy(&x, &op.Record->Payload, sizeof x);
          }
          stack[depth++] = {nullptr, x, true};
          break;
        }
        const unsigned char* row = source.Data + First * source.Stride;
#if defined(__GNUC__)
        // The next block's rows of a dense column, asked for now: a block switches between
        // columns too often for the hardware to see each one as a stream. Only addresses
        // are formed, never read, so rows past the column's end do no harm.
        if (!Marking && op.Prefetch && source.Stride > 0 && source.Stride <= 8) {
          const uintptr_t next = reinterpret_cast<uintptr_t>(row) +
                                 static_cast<uintptr_t>(BlockRows * source.Stride);
          for (uintptr_t line = 0; line < static_cast<uintptr_t>(BlockRows * source.Stride);
               line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(next + line));
        }
#endif
        double* slot = Blocks + static_cast<std::size_t>(2 * depth) * BlockRows;
        if (source.Kind == TBlockSource::FloatColumn) {
          if (source.Stride == sizeof(double) &&
              reinterpret_cast<uintptr_t>(row) % alignof(double) == 0) {
            stack[depth++] = {reinterpret_cast<const double*>(row), 0, false};
            break;
          }
          for (int i = 0; i < Count; ++i) std::memcpy(&slot[i], row + i * source.Stride, 8);
        } else {
          kernels.IntegersToDoubles(row, source.Stride, slot, Count);
        }
        stack[depth++] = {slot, 0, false};
        break;
      }
      case TOp::Binary: {
        const TOperand right = stack[--depth];
        TOperand& left = stack[depth - 1];
        if (left.Scalar && right.Scalar) {
          bool good;
          left.Value = Element(op.Operator, left.Value, right.Value, good);
          if (!good) return markAll();
          break;
        }
        double* out = rowsFor(index, depth - 1, left.Rows);
        if (Marking) {
          for (int i = 0; i < Count; ++i) {
            bool good;
            out[i] = Element(op.Operator, RowOf(left, i), RowOf(right, i), good);
            if (!good) Redo[i] = 1.0;
          }
        } else if (!(op.Check ? kernels.Binary : kernels.Unchecked)[op.Operator](left, right,
                                                                                 out, Count)) {
          return false;
        }
        left = {out, 0, false};
        break;
      }
      case TOp::Fold: {
        // MAX and MIN from the first argument on, one step per further argument.
        depth -= op.ArgCount;
        TOperand running = stack[depth];
        for (int a = 1; a < op.ArgCount; ++a) {
          const TOperand& next = stack[depth + a];
          bool good;
          if (running.Scalar && next.Scalar) {
            running.Value = Element(op.Operator, running.Value, next.Value, good);
            continue;
          }
          double* out = rowsFor(index, depth, running.Rows);
          kernels.Binary[op.Operator](running, next, out, Count);  // never marks a row
          running = {out, 0, false};
        }
        stack[depth++] = running;
        break;
      }
      case TOp::Elementary: case TOp::Absolute: case TOp::SquareRoot: {
        TOperand& operand = stack[depth - 1];
        const int count = operand.Scalar ? 1 : Count;
        const double* in = operand.Scalar ? &operand.Value : operand.Rows;
        double scalar;
        double* out = operand.Scalar ? &scalar : rowsFor(index, depth - 1, operand.Rows);
        bool finite;
        if (op.Kind == TOp::Elementary) {
          NearestColumn(op.Function, in, out, static_cast<std::size_t>(count));
          finite = kernels.AllFinite(out, count);
        } else if (op.Kind == TOp::Absolute) {
          finite = kernels.Absolute(in, out, count);
        } else {
          finite = kernels.SquareRoot(in, out, count);
        }
        // The built-in's calling convention decides what is not finite.
        if (operand.Scalar) {
          if (!finite) return markAll();
          operand.Value = scalar;
          break;
        }
        if (!finite) {
          if (!Marking) return false;
          MarkNotFinite(out, Redo, Count);
        }
        operand = {out, 0, false};
        break;
      }
      case TOp::Call: {
        depth -= op.ArgCount;
        const TOperand* operands = stack + depth;
        double* out = rowsFor(index, depth, operands[0].Rows);
        if (!CallRows<Marking>(op, operands, out, Redo, Count)) return false;
        stack[depth++] = {out, 0, false};
        break;
      }
      case TOp::Negate:
      case TOp::NegateWrapping: {
        TOperand& operand = stack[depth - 1];
        const bool wrapping = op.Kind == TOp::NegateWrapping;
        if (operand.Scalar) {
          kernels.Negate(&operand.Value, &operand.Value, 1, wrapping);
          break;
        }
        double* out = rowsFor(index, depth - 1, operand.Rows);
        kernels.Negate(operand.Rows, out, Count, wrapping);
        operand = {out, 0, false};
        break;
      }
    }
  }
  const TOperand& result = stack[0];
  if (result.Scalar) {
    for (int i = 0; i < Count; ++i) Values[i] = result.Value;
  } else if (result.Rows != Values) {
    std::memcpy(Values, result.Rows, sizeof(double) * static_cast<std::size_t>(Count));
  }
  if (!Marking) return true;
  double any = 0;
  for (int i = 0; i < Count; ++i) any += Redo[i];
  return any == 0;
}

void StoreBlockResults(TValueType Type, const double* Values, unsigned char* Out,
                       intptr_t Stride, int Count) {
  const TBlockKernels& kernels = ChosenKernels();
  if (Type == TValueType::Boolean && Stride == 1) {
    kernels.ToBytes(Values, Out, Count);
  } else if (Type == TValueType::Integer && Stride == sizeof(int32_t)) {
    kernels.ToIntegers(Values, Out, Count);
  } else if (Type == TValueType::Float && Stride == sizeof(double)) {
    std::memcpy(Out, Values, sizeof(double) * static_cast<std::size_t>(Count));
  } else {
    for (int i = 0; i < Count; ++i, Out += Stride) StoreBlockResult(Type, Values[i], Out);
  }
}

bool TBlockProgram::Run(int64_t First, int Count, double* Values, double* Redo) {
  const bool clean = Pass<false>(First, Count, Values, Redo) || Pass<true>(First, Count, Values, Redo);
  // The general rules clear the flags before they test them; a later reader that does not
  // still finds them as the row-by-row runs would have left them.
  ClearFloatFaults();
  return !clean;
}

}  // namespace kx

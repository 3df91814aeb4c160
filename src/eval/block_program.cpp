// Block runs made from a formula's lowered program. The lowering walks the program's
// operations with the types each stack entry is sure to have (the run loop's own), and
// gives each operation its block form; a nested call's arguments are walked in place, so
// their values land on the block stack where the call takes them. Every value is a double:
// Integer values are held exactly, and each operation either gives what the run loop gives
// for that row or marks the row for the general rules.
#include "eval/block_program.h"

#include <cmath>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "eval/numeric_calls.h"
#include "eval/operator_rules.h"
#include "eval/operators.h"
#include "platform/fpu.h"
#include "symbols/symbol_table.h"
#include "value/elementary.h"
#include "value/status.h"

namespace kx {

namespace {

// The operators of a block: + - * / by the Float rules, + and - of two Integers, the
// comparisons, and the steps of MAX and MIN.
enum TBlockOperator : uint8_t {
  BlockAdd, BlockSubtract, BlockMultiply, BlockDivide, BlockAddWrapping,
  BlockSubtractWrapping, BlockEqual, BlockNotEqual, BlockGreater, BlockGreaterEqual,
  BlockLess, BlockLessEqual, BlockGreatest, BlockLeast, BlockOperatorCount
};
static_assert(OpSubtract == OpAdd + 1 && OpMultiply == OpAdd + 2 && OpDivide == OpAdd + 3,
              "the Float operators in the block operators' order");
static_assert(OpLessEqual == OpEqual + 5, "the comparisons in the block operators' order");

constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);
constexpr uint8_t FloatType = static_cast<uint8_t>(TValueType::Float);

bool IsNumber(uint8_t Type) { return Type == IntegerType || Type == FloatType; }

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

// The loops for the base instruction set, then (on x86-64) for AVX2, picked at run time.
#define KX_BLOCK_KERNELS generic
#include "eval/block_program_kernels.h"
#undef KX_BLOCK_KERNELS

#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#define KX_BLOCK_WIDE 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#define KX_BLOCK_KERNELS wide
#include "eval/block_program_kernels.h"
#undef KX_BLOCK_KERNELS
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#undef KX_BLOCK_WIDE
#endif

namespace {

const TBlockKernels& ChosenKernels() {
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
  static const TBlockKernels& chosen =
      __builtin_cpu_supports("avx2") ? wide::Kernels : generic::Kernels;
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

// A built-in with a block form of its own, beside the ones called row by row.
enum class TCallForm : uint8_t { Rows, Elementary, Absolute, SquareRoot, Greatest, Least };

struct TPureBuiltin {
  const char* Name;
  TCallForm Form;
  TElementary Function = TElementary::Sin;  // Elementary
};

// Built-ins whose result depends on their numeric arguments alone: called once per row in
// any order, they give what the row-by-row calls give. (RAND, the clock functions and host
// functions are not among them, and run row by row.)
constexpr TPureBuiltin PureBuiltins[] = {
    {"SIN", TCallForm::Elementary, TElementary::Sin},
    {"COS", TCallForm::Elementary, TElementary::Cos},
    {"EXP", TCallForm::Elementary, TElementary::Exp},
    {"LN", TCallForm::Elementary, TElementary::Log},
    {"ABS", TCallForm::Absolute}, {"SQRT", TCallForm::SquareRoot},
    {"MAX", TCallForm::Greatest}, {"MIN", TCallForm::Least},
    {"SGN", TCallForm::Rows}, {"INT", TCallForm::Rows}, {"FRAC", TCallForm::Rows},
    {"CEILING", TCallForm::Rows}, {"FLOOR", TCallForm::Rows}, {"ROUND", TCallForm::Rows},
    {"SQR", TCallForm::Rows}, {"LOG", TCallForm::Rows}, {"FACT", TCallForm::Rows},
    {"DEGREES", TCallForm::Rows}, {"RADIANS", TCallForm::Rows}, {"TAN", TCallForm::Rows},
    {"COT", TCallForm::Rows}, {"SEC", TCallForm::Rows}, {"CSC", TCallForm::Rows},
    {"ASIN", TCallForm::Rows}, {"ACOS", TCallForm::Rows}, {"ATAN", TCallForm::Rows},
    {"ACOT", TCallForm::Rows}, {"ASEC", TCallForm::Rows}, {"ACSC", TCallForm::Rows},
    {"SINH", TCallForm::Rows}, {"COSH", TCallForm::Rows}, {"TANH", TCallForm::Rows},
    {"COTH", TCallForm::Rows}, {"SECH", TCallForm::Rows}, {"CSCH", TCallForm::Rows},
    {"ASINH", TCallForm::Rows}, {"ACOSH", TCallForm::Rows}, {"ATANH", TCallForm::Rows},
    {"ACOTH", TCallForm::Rows}, {"ASECH", TCallForm::Rows}, {"ACSCH", TCallForm::Rows},
    {"SUM", TCallForm::Rows}, {"PRODUCT", TCallForm::Rows}, {"AVG", TCallForm::Rows},
};

const TPureBuiltin* PureBuiltinOf(TFunctionProc Proc) {
  if (SymbolTable == nullptr) return nullptr;
  const std::string name = SymbolTable->FunctionNameOf(Proc);  // empty unless unique
  for (const TPureBuiltin& builtin : PureBuiltins)
    if (name == builtin.Name) return &builtin;
  return nullptr;
}

// Deeper nesting of calls runs row by row: the lowering recurses once per level.
constexpr int MaxBlockNesting = 16;

}  // namespace

struct TBlockProgram::TOp {
  enum TKind : uint8_t { Constant, Load, Binary, Negate, NegateWrapping, Call, Elementary,
                         Absolute, SquareRoot, Fold };
  TKind Kind = Constant;
  uint8_t Operator = 0;  // Binary, Fold: the block operator
  // Binary: whether the clean pass looks for rows that are not finite here. Not where
  // the only one to take the value is + - * or the dividend of /: a value that is not
  // finite makes theirs not finite too, so the look is left to them.
  bool Check = true;
  uint8_t Type = 0;      // Load: the variable's declared type; Call: the declared result type
  TElementary Function = TElementary::Sin;  // Elementary
  double Number = 0;     // Constant
  TBlockSource Source;   // Load
  const TExprValue* Record = nullptr;  // Load of a record: the one the run loop reads
  // Call: the function, its arguments' types and header flags as the general rules hand
  // them over (an argument that is a lone constant carries the constant's).
  TFunctionProc Proc = nullptr;
  TNumericForm Form = nullptr;  // the built-in on doubles, when every argument is a Float
  int32_t UserData = 0;
  uint8_t ArgCount = 0;  // Call, Fold
  uint8_t ArgTypes[MaxArguments] = {};
  uint8_t ArgFlags[MaxArguments] = {};
};

namespace {

using TBlockOp = TBlockProgram::TOp;

// What lowering knows of each entry of the block stack while it walks a program.
struct TLowering {
  const TBlockResolver& Resolve;
  std::vector<TBlockOp>& Ops;
  uint8_t Types[EvaluationStackSize];
  bool Computed[EvaluationStackSize];  // made by an operator or a call
  uint8_t Flags[EvaluationStackSize];  // the header flags the entry's record would have
  int Producers[EvaluationStackSize];  // the Binary operation that made the entry, or -1
  int Depth = 0;
  int Deepest = 0;

  bool Push(const TBlockOp& Op, uint8_t Type, uint8_t EntryFlags, bool Made) {
    if (Depth == EvaluationStackSize) return false;
    Ops.push_back(Op);
    Types[Depth] = Type;
    Flags[Depth] = EntryFlags;
    Producers[Depth] = -1;
    Computed[Depth++] = Made;
    if (Depth > Deepest) Deepest = Depth;
    return true;
  }
  // The top entry as an operation left it: a made record of Type.
  void Made(uint8_t Type) {
    Types[Depth - 1] = Type;
    Flags[Depth - 1] = FlagOwnsPayload;
    Producers[Depth - 1] = -1;
    Computed[Depth - 1] = true;
  }
};

bool LowerProgram(TCustomEvaluator& List, TLowering& State, int Nesting);

bool PushConstant(const kx::TOp& Op, TLowering& State) {
  if (!IsNumber(Op.Value.Type)) return false;
  TBlockOp op;
  op.Kind = TBlockOp::Constant;
  op.Number = Op.Number;  // the Integer's value too
  return State.Push(op, Op.Value.Type, Op.Value.Flags, false);
}

// A bound variable of a numeric type: from its column, or its record for every row.
bool PushLoad(const kx::TOp& Op, TLowering& State) {
  if (!IsNumber(Op.Type) || Op.Storage == nullptr) return false;
  TBlockOp op;
  op.Kind = TBlockOp::Load;
  op.Type = Op.Type;
  op.Source = State.Resolve(Op.Instruction->Variable);
  // A Float column would have to be converted to an Integer variable, by rules of its
  // own: left to the general path.
  if (op.Source.Kind == TBlockSource::None ||
      (op.Source.Kind == TBlockSource::FloatColumn && Op.Type != FloatType))
    return false;
  uint8_t flags = FlagOwnsPayload;  // rows of a column are stored as made records
  if (op.Source.Kind == TBlockSource::Record) {
    op.Record = Op.Storage;
    flags = Op.Storage->Flags;
  }
  return State.Push(op, Op.Type, flags, false);
}

// The call on the top Count entries of the block stack, which hold its arguments.
bool CallOnStack(const TInstruction& Call, const TPureBuiltin& Builtin, int Count,
                 const TCustomEvaluator& List, TLowering& State) {
  const uint8_t result = static_cast<uint8_t>(Call.Type);
  if (!IsNumber(result) || Count == 0 || Count > MaxArguments || State.Depth < Count)
    return false;
  TBlockOp op;
  op.Kind = TBlockOp::Call;
  op.Proc = Call.Proc;
  op.UserData = List.UserData;
  op.Type = result;
  op.ArgCount = static_cast<uint8_t>(Count);
  bool floats = true;
  for (int a = 0; a < Count; ++a) {
    const int entry = State.Depth - Count + a;
    if (!IsNumber(State.Types[entry])) return false;
    op.ArgTypes[a] = State.Types[entry];
    op.ArgFlags[a] = State.Flags[entry];
    floats = floats && op.ArgTypes[a] == FloatType;
  }
  op.Form = floats ? NumericFormOf(op.Proc) : nullptr;
  // The built-ins with a numeric form give its results: the block forms give the same.
  if (op.Form != nullptr && result == FloatType) {
    switch (Builtin.Form) {
      case TCallForm::Elementary:
        op.Kind = TBlockOp::Elementary;
        op.Function = Builtin.Function;
        break;
      case TCallForm::Absolute: op.Kind = TBlockOp::Absolute; break;
      case TCallForm::SquareRoot: op.Kind = TBlockOp::SquareRoot; break;
      case TCallForm::Greatest: case TCallForm::Least:
        op.Kind = TBlockOp::Fold;
        op.Operator = Builtin.Form == TCallForm::Greatest ? BlockGreatest : BlockLeast;
        break;
      case TCallForm::Rows:
        break;
    }
    if (op.Kind != TBlockOp::Fold && Count != 1) op.Kind = TBlockOp::Call;
  }
  State.Ops.push_back(op);
  State.Depth -= Count - 1;
  State.Made(result);
  return true;
}

// A call whose arguments are lists of their own: they are walked in place first.
bool LowerCall(const TInstruction& Call, TCustomEvaluator& List, TLowering& State,
               int Nesting) {
  const int count = Call.Arguments == nullptr ? 0 : Call.Arguments->Count();
  const TPureBuiltin* builtin = PureBuiltinOf(Call.Proc);
  if (builtin == nullptr || count == 0 || count > MaxArguments || Nesting >= MaxBlockNesting)
    return false;
  for (int a = 0; a < count; ++a) {
    TCustomEvaluator& argument = Call.Arguments->Item(a);
    const int before = State.Depth;
    if (!LowerProgram(argument, State, Nesting + 1) || State.Depth != before + 1) return false;
  }
  return CallOnStack(Call, *builtin, count, List, State);
}

// A typed binary operation: its right operand joins the block stack first when the
// program takes it from a constant or a record, then the operator over both.
bool LowerTyped(const kx::TOp& Op, TLowering& State) {
  if (Op.Source == SourceConstant && !PushConstant(Op, State)) return false;
  if (Op.Source == SourceOwn && !PushLoad(Op, State)) return false;
  if (State.Depth < 2) return false;
  const uint8_t left = State.Types[State.Depth - 2], right = State.Types[State.Depth - 1];
  // The operand kinds the operation was made for, which the types here must be.
  const int kinds = (Op.Code - FirstTyped) / TypedOperatorCount % 4;
  const bool leftFloat = kinds == KindsFF || kinds == KindsFI;
  const bool rightFloat = kinds == KindsFF || kinds == KindsIF;
  if (!IsNumber(left) || !IsNumber(right) || (left == FloatType) != leftFloat ||
      (right == FloatType) != rightFloat)
    return false;
  TBlockOp op;
  op.Kind = TBlockOp::Binary;
  const bool integers = !leftFloat && !rightFloat;
  if (IsComparison(Op.Operator)) {
    op.Operator = static_cast<uint8_t>(BlockEqual + (Op.Operator - OpEqual));
  } else if (Op.Operator < OpAdd || Op.Operator > OpDivide) {
    return false;
  } else if (integers && (Op.Operator == OpAdd || Op.Operator == OpSubtract)) {
    op.Operator = Op.Operator == OpAdd ? BlockAddWrapping : BlockSubtractWrapping;
  } else {
    op.Operator = static_cast<uint8_t>(BlockAdd + (Op.Operator - OpAdd));
  }
  // Values that are not finite stay so through + - * and as a dividend.
  const bool carries = op.Operator <= BlockDivide;
  if (carries) {
    const int leftProducer = State.Producers[State.Depth - 2];
    const int rightProducer = State.Producers[State.Depth - 1];
    if (leftProducer >= 0) State.Ops[static_cast<std::size_t>(leftProducer)].Check = false;
    if (rightProducer >= 0 && op.Operator != BlockDivide)
      State.Ops[static_cast<std::size_t>(rightProducer)].Check = false;
  }
  State.Ops.push_back(op);
  --State.Depth;
  State.Made(static_cast<uint8_t>(RuleType(static_cast<TValueType>(left),
                                           static_cast<TValueType>(right), Op.Operator)));
  if (carries) State.Producers[State.Depth - 1] = static_cast<int>(State.Ops.size() - 1);
  return true;
}

bool LowerOperation(const kx::TOp& Op, TCustomEvaluator& List, TLowering& State,
                    int Nesting) {
  switch (Op.Code) {
    case OpPushValue:
      return PushConstant(Op, State);
    case OpPushOwn:
      return PushLoad(Op, State);
    case OpCall: case OpCallNumeric:
      return LowerCall(*Op.Instruction, List, State, Nesting);
    case OpNegateFloat: case OpNegateInteger: {
      const uint8_t wanted = Op.Code == OpNegateFloat ? FloatType : IntegerType;
      if (State.Depth < 1 || State.Types[State.Depth - 1] != wanted) return false;
      TBlockOp op;
      op.Kind = Op.Code == OpNegateFloat ? TBlockOp::Negate : TBlockOp::NegateWrapping;
      State.Ops.push_back(op);
      return true;  // the record keeps its header
    }
    case OpGeneral: {
      // A conversion to Float: exact on doubles, only the record changes.
      const TInstruction& in = *Op.Instruction;
      if (in.Opcode != opConvert || in.Type != TValueType::Float || State.Depth < 1 ||
          !IsNumber(State.Types[State.Depth - 1]))
        return false;
      const int producer = State.Producers[State.Depth - 1];
      State.Made(FloatType);
      State.Producers[State.Depth - 1] = producer;  // the value is the same
      return true;
    }
    default:
      if (Op.Code >= FirstTyped && Op.Code < OpCodeCount) return LowerTyped(Op, State);
      return false;  // host variables, and operations without a block form
  }
}

bool LowerProgram(TCustomEvaluator& List, TLowering& State, int Nesting) {
  if (List.HasAssignment) return false;
  for (const kx::TOp& op : List.LoweredProgram().Ops) {
    if (op.Code == OpEnd) return true;
    if (!LowerOperation(op, List, State, Nesting)) return false;
  }
  return false;
}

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

std::unique_ptr<TBlockProgram> TBlockProgram::Lower(TCustomEvaluator& List,
                                                    const TBlockResolver& Resolve) {
  std::unique_ptr<TBlockProgram> program(new TBlockProgram());
  TLowering state{Resolve, program->Ops, {}, {}, {}, {}};
  if (!LowerProgram(List, state, 0)) return nullptr;
  // A result an operator made has the header bytes of a made record; a lone constant or
  // variable would carry its own.
  if (state.Depth != 1 || !state.Computed[0] || program->Ops.empty()) return nullptr;
  program->Result = static_cast<TValueType>(state.Types[0]);
  // Left uninitialised: every row a run reads it has written first.
  program->Scratch.reset(new double[static_cast<std::size_t>(state.Deepest) * BlockRows]);
  return program;
}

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
  // Entry d works in block d of Scratch when it cannot point at its rows elsewhere; the
  // last operation writes the results.
  auto rowsFor = [&](std::size_t Index, int Entry) {
    return Index == lastOp ? Values : Scratch.get() + static_cast<std::size_t>(Entry) * BlockRows;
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
        if (!Marking && source.Stride > 0 && source.Stride <= 8) {
          const uintptr_t next = reinterpret_cast<uintptr_t>(row) +
                                 static_cast<uintptr_t>(BlockRows * source.Stride);
          for (uintptr_t line = 0; line < static_cast<uintptr_t>(BlockRows * source.Stride);
               line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(next + line));
        }
#endif
        double* slot = Scratch.get() + static_cast<std::size_t>(depth) * BlockRows;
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
        double* out = rowsFor(index, depth - 1);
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
        double* out = rowsFor(index, depth);
        for (int a = 1; a < op.ArgCount; ++a) {
          const TOperand& next = stack[depth + a];
          bool good;
          if (running.Scalar && next.Scalar) {
            running.Value = Element(op.Operator, running.Value, next.Value, good);
            continue;
          }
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
        double* out = operand.Scalar ? &scalar : rowsFor(index, depth - 1);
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
        double* out = rowsFor(index, depth);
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
        double* out = rowsFor(index, depth - 1);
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
    for (int i = 0; i < Count; ++i, Out += Stride) {
      if (Type == TValueType::Float) {
        std::memcpy(Out, &Values[i], sizeof(double));
      } else if (Type == TValueType::Integer) {
        const int32_t n = static_cast<int32_t>(Values[i]);
        std::memcpy(Out, &n, sizeof n);
      } else {
        *Out = Values[i] != 0 ? 1 : 0;
      }
    }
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

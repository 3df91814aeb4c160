// Lowering a numeric instruction list to block operations, and running them. Every value
// is a double: Integer values are held exactly, and each operation either gives what the
// general rules give for that row or marks the row for them.
#include "eval/block_program.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "eval/numeric_calls.h"
#include "eval/operators.h"
#include "platform/fpu.h"
#include "symbols/symbol_table.h"
#include "value/status.h"

#if defined(__GNUC__)
#define KX_BLOCK_INLINE inline __attribute__((always_inline))
#else
#define KX_BLOCK_INLINE inline
#endif

namespace kx {

namespace {

enum TBlockOperator : uint8_t {
  Add, Subtract, Multiply, Divide, AddWrapping, SubtractWrapping,
  Equal, NotEqual, Greater, GreaterEqual, Less, LessEqual
};

constexpr uint8_t IntegerType = static_cast<uint8_t>(TValueType::Integer);
constexpr uint8_t FloatType = static_cast<uint8_t>(TValueType::Float);
constexpr uint8_t BooleanType = static_cast<uint8_t>(TValueType::Boolean);

// Integer + and - wrap to 32 bits; the exact sum of two of them is a double.
KX_BLOCK_INLINE double Wrapped(double X) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(X)));
}

// One row of an operator; Good is false where the general rules must decide: a result
// outside the finite range (an overflow, NaN, a division by zero) or a comparison with NaN.
template <int Operator>
KX_BLOCK_INLINE double Element(double L, double R, bool& Good) {
  double x;
  switch (Operator) {
    case Add: x = L + R; break;
    case Subtract: x = L - R; break;
    case Multiply: x = L * R; break;
    case Divide: x = L / R; break;  // a zero divisor gives no finite quotient: marked
    case AddWrapping: Good = true; return Wrapped(L + R);
    case SubtractWrapping: Good = true; return Wrapped(L - R);
    default:
      Good = L == L && R == R;
      switch (Operator) {
        case Equal: return L == R ? 1.0 : 0.0;
        case NotEqual: return L != R ? 1.0 : 0.0;
        case Greater: return L > R ? 1.0 : 0.0;
        case GreaterEqual: return L >= R ? 1.0 : 0.0;
        case Less: return L < R ? 1.0 : 0.0;
        default: return L <= R ? 1.0 : 0.0;
      }
  }
  Good = std::fabs(x) < DBL_MAX;
  return x;
}

// An operand of a block operation: a row per element, or one value for every row.
struct TOperand {
  const double* Rows = nullptr;
  double Value = 0;
  bool Scalar = false;
};

template <int Operator, bool LeftScalar, bool RightScalar>
void Kernel(const TOperand& Left, const TOperand& Right, double* Out, double* Redo,
            int Count) {
  const double* left = Left.Rows;
  const double* right = Right.Rows;
  const double leftValue = Left.Value, rightValue = Right.Value;
  for (int i = 0; i < Count; ++i) {
    bool good;
    Out[i] = Element<Operator>(LeftScalar ? leftValue : left[i],
                               RightScalar ? rightValue : right[i], good);
    // A select rather than an or of integers: it vectorizes with doubles alone.
    Redo[i] = good ? Redo[i] : 1.0;
  }
}

template <int Operator>
void ApplyKernel(const TOperand& Left, const TOperand& Right, double* Out, double* Redo,
                 int Count) {
  if (Left.Scalar) {
    Kernel<Operator, true, false>(Left, Right, Out, Redo, Count);
  } else if (Right.Scalar) {
    Kernel<Operator, false, true>(Left, Right, Out, Redo, Count);
  } else {
    Kernel<Operator, false, false>(Left, Right, Out, Redo, Count);
  }
}

using TKernel = void (*)(const TOperand&, const TOperand&, double*, double*, int);
constexpr TKernel Kernels[] = {
    &ApplyKernel<Add>, &ApplyKernel<Subtract>, &ApplyKernel<Multiply>,
    &ApplyKernel<Divide>, &ApplyKernel<AddWrapping>, &ApplyKernel<SubtractWrapping>,
    &ApplyKernel<Equal>, &ApplyKernel<NotEqual>, &ApplyKernel<Greater>,
    &ApplyKernel<GreaterEqual>, &ApplyKernel<Less>, &ApplyKernel<LessEqual>};

// The same operators two rows at a time (a vector of the base instruction set), for a block that is expected to be clean:
// false as soon as one row is not, and the block is then run again row-marking.
#if defined(__GNUC__)
typedef double TVector __attribute__((vector_size(16)));
typedef int64_t TMask __attribute__((vector_size(16)));

KX_BLOCK_INLINE TVector LoadVector(const double* P) {
  TVector v;
  std::memcpy(&v, P, sizeof v);
  return v;
}

// All-ones lanes where a result is strictly inside the finite range.
KX_BLOCK_INLINE TMask Ordinary(TVector X) {
  const TVector magnitude = reinterpret_cast<TVector>(reinterpret_cast<TMask>(X) &
                                                       INT64_MAX);
  const TVector largest = {DBL_MAX, DBL_MAX};
  return magnitude < largest;
}

// Good keeps all-ones lanes only while every row so far needs no general rule: and-ing
// masks stays in vector registers where or-ing their complements does not.
template <int Operator>
KX_BLOCK_INLINE TVector VectorElement(TVector L, TVector R, TMask& Good, TVector& Unordered) {
  const TMask one = reinterpret_cast<TMask>(TVector{1.0, 1.0});
  TVector x;
  switch (Operator) {
    case Add: x = L + R; break;
    case Subtract: x = L - R; break;
    case Multiply: x = L * R; break;
    case Divide: x = L / R; break;
    default: {
      // NaN on either side makes the difference NaN (an infinity as well, which only
      // sends its row to the general rules for nothing); the sum keeps it to the end.
      Unordered += (L - L) + (R - R);
      TMask truth;
      switch (Operator) {
        case Equal: truth = L == R; break;
        case NotEqual: truth = L != R; break;
        case Greater: truth = L > R; break;
        case GreaterEqual: truth = L >= R; break;
        case Less: truth = L < R; break;
        default: truth = L <= R; break;
      }
      return reinterpret_cast<TVector>(truth & one);
    }
  }
  Good &= Ordinary(x);
  return x;
}

#endif

template <int Operator, bool LeftScalar, bool RightScalar>
bool CleanKernel(const TOperand& Left, const TOperand& Right, double* Out, int Count) {
  bool good = true;
  int i = 0;
#if defined(__GNUC__)
  const TVector leftValue = {Left.Value, Left.Value};
  const TVector rightValue = {Right.Value, Right.Value};
  TMask goodLanes = {-1, -1};
  TVector unordered = {0.0, 0.0};
  for (; i + 2 <= Count; i += 2) {
    const TVector x = VectorElement<Operator>(LeftScalar ? leftValue : LoadVector(Left.Rows + i),
                                              RightScalar ? rightValue : LoadVector(Right.Rows + i),
                                              goodLanes, unordered);
    std::memcpy(Out + i, &x, sizeof x);
  }
  good = (goodLanes[0] & goodLanes[1]) == -1 && unordered[0] == unordered[0] &&
         unordered[1] == unordered[1];
#endif
  for (; i < Count; ++i) {
    bool rowGood;
    Out[i] = Element<Operator>(LeftScalar ? Left.Value : Left.Rows[i],
                               RightScalar ? Right.Value : Right.Rows[i], rowGood);
    good = good && rowGood;
  }
  return good;
}

template <int Operator>
bool ApplyCleanKernel(const TOperand& Left, const TOperand& Right, double* Out, int Count) {
  // The wrapping integer operations never mark a row: their row kernel serves.
  if (Operator == AddWrapping || Operator == SubtractWrapping) {
    double redo[BlockRows];
    ApplyKernel<Operator>(Left, Right, Out, redo, Count);
    return true;
  }
  if (Left.Scalar) return CleanKernel<Operator, true, false>(Left, Right, Out, Count);
  if (Right.Scalar) return CleanKernel<Operator, false, true>(Left, Right, Out, Count);
  return CleanKernel<Operator, false, false>(Left, Right, Out, Count);
}

using TCleanKernel = bool (*)(const TOperand&, const TOperand&, double*, int);
constexpr TCleanKernel CleanKernels[] = {
    &ApplyCleanKernel<Add>, &ApplyCleanKernel<Subtract>, &ApplyCleanKernel<Multiply>,
    &ApplyCleanKernel<Divide>, &ApplyCleanKernel<AddWrapping>,
    &ApplyCleanKernel<SubtractWrapping>, &ApplyCleanKernel<Equal>, &ApplyCleanKernel<NotEqual>,
    &ApplyCleanKernel<Greater>, &ApplyCleanKernel<GreaterEqual>, &ApplyCleanKernel<Less>,
    &ApplyCleanKernel<LessEqual>};

double ScalarElement(uint8_t Operator, double L, double R, bool& Good) {
  switch (Operator) {
    case Add: return Element<Add>(L, R, Good);
    case Subtract: return Element<Subtract>(L, R, Good);
    case Multiply: return Element<Multiply>(L, R, Good);
    case Divide: return Element<Divide>(L, R, Good);
    case AddWrapping: return Element<AddWrapping>(L, R, Good);
    case SubtractWrapping: return Element<SubtractWrapping>(L, R, Good);
    case Equal: return Element<Equal>(L, R, Good);
    case NotEqual: return Element<NotEqual>(L, R, Good);
    case Greater: return Element<Greater>(L, R, Good);
    case GreaterEqual: return Element<GreaterEqual>(L, R, Good);
    case Less: return Element<Less>(L, R, Good);
    default: return Element<LessEqual>(L, R, Good);
  }
}

bool IsNumber(uint8_t Type) { return Type == IntegerType || Type == FloatType; }

}  // namespace

struct TBlockProgram::TOp {
  enum TKind : uint8_t { Load, Constant, Binary, Negate, NegateWrapping, Call };
  TKind Kind = Constant;
  uint8_t Operator = 0;
  uint8_t Type = 0;  // Load: the variable's declared type; Call: the declared result type
  double Number = 0;
  TBlockSource Source;
  // Call: the function, its arguments' types and header flags as the general rules hand
  // them over (an argument that is a lone constant carries the constant's).
  TFunctionProc Proc = nullptr;
  TNumericForm Form = nullptr;  // the built-in on doubles, when every argument is a Float
  int32_t UserData = 0;
  uint8_t ArgCount = 0;
  uint8_t ArgTypes[MaxArguments] = {};
  uint8_t ArgFlags[MaxArguments] = {};
};

namespace {

// Built-ins whose result depends on their numeric arguments alone: called once per row in
// any order, they give what the row-by-row calls give. (RAND, the clock functions and host
// functions are not among them, and run row by row.)
bool IsPureNumericBuiltin(TFunctionProc Proc) {
  static const char* const Names[] = {
      "ABS", "SGN", "INT", "FRAC", "CEILING", "FLOOR", "ROUND", "SQR", "SQRT", "EXP", "LN",
      "LOG", "FACT", "DEGREES", "RADIANS", "SIN", "COS", "TAN", "COT", "SEC", "CSC", "ASIN",
      "ACOS", "ATAN", "ACOT", "ASEC", "ACSC", "SINH", "COSH", "TANH", "COTH", "SECH", "CSCH",
      "ASINH", "ACOSH", "ATANH", "ACOTH", "ASECH", "ACSCH", "SUM", "PRODUCT", "AVG", "MIN",
      "MAX"};
  if (SymbolTable == nullptr) return false;
  const std::string name = SymbolTable->FunctionNameOf(Proc);  // empty unless unique
  for (const char* candidate : Names)
    if (name == candidate) return true;
  return false;
}

// What lowering knows of each stack entry while it walks a list.
struct TLowering {
  uint8_t Types[EvaluationStackSize];
  bool Computed[EvaluationStackSize];  // made by an operator or a call
  uint8_t Flags[EvaluationStackSize];  // the header flags the entry's record would have
  int Depth = 0;
  int Deepest = 0;
};

bool LowerList(const TCustomEvaluator& List, const TBlockResolver& Resolve,
               std::vector<TBlockProgram::TOp>& Ops, TLowering& State);

bool LowerInstruction(const TInstruction& Instruction, const TCustomEvaluator& List,
                      const TBlockResolver& Resolve, std::vector<TBlockProgram::TOp>& Ops,
                      TLowering& State) {
  using TOp = TBlockProgram::TOp;
  uint8_t* types = State.Types;
  bool* computed = State.Computed;
  int& depth = State.Depth;
  TOp op;
  switch (Instruction.Opcode) {
    case opPushConst: {
      const TExprValue& constant = Instruction.Constant;
      if (!IsNumber(constant.Type) || depth == EvaluationStackSize) return false;
      op.Kind = TOp::Constant;
      op.Number = constant.Type == IntegerType ? constant.Payload.Integer : constant.Payload.Float;
      types[depth] = constant.Type;
      State.Flags[depth] = constant.Flags;
      computed[depth++] = false;
      break;
    }
    case opPushVar: {
      const uint8_t type = static_cast<uint8_t>(Instruction.Variable.Type);
      if (!IsNumber(type) || depth == EvaluationStackSize) return false;
      op.Kind = TOp::Load;
      op.Type = type;
      op.Source = Resolve(Instruction.Variable);
      // A Float column would have to be converted to an Integer variable, by rules of its
      // own: left to the general path.
      if (op.Source.Kind == TBlockSource::None ||
          (op.Source.Kind == TBlockSource::FloatColumn && type != FloatType) ||
          (op.Source.Kind == TBlockSource::Record && op.Source.Value == nullptr))
        return false;
      types[depth] = type;
      // Rows of a column are stored as made records; a record read as it is.
      State.Flags[depth] =
          op.Source.Kind == TBlockSource::Record ? op.Source.Value->Flags : FlagOwnsPayload;
      computed[depth++] = false;
      break;
    }
    case opBinary: {
      if (depth < 2) return false;
      const uint8_t left = types[depth - 2], right = types[depth - 1];
      if (!IsNumber(left) || !IsNumber(right)) return false;
      const bool integers = left == IntegerType && right == IntegerType;
      uint8_t result = FloatType;
      switch (Instruction.Code) {
        case OpAdd: op.Operator = integers ? AddWrapping : Add; break;
        case OpSubtract: op.Operator = integers ? SubtractWrapping : Subtract; break;
        case OpMultiply: op.Operator = Multiply; break;
        case OpDivide: op.Operator = Divide; break;
        default:
          if (Instruction.Code < OpEqual || Instruction.Code > OpLessEqual) return false;
          op.Operator = static_cast<uint8_t>(Equal + (Instruction.Code - OpEqual));
          break;
      }
      if (integers && (Instruction.Code == OpAdd || Instruction.Code == OpSubtract))
        result = IntegerType;
      if (Instruction.Code >= OpEqual) result = BooleanType;
      op.Kind = TOp::Binary;
      --depth;
      types[depth - 1] = result;
      State.Flags[depth - 1] = FlagOwnsPayload;
      computed[depth - 1] = true;
      break;
    }
    case opUnary: {
      if (depth < 1 || !IsNumber(types[depth - 1])) return false;
      if (Instruction.Code == OpPlus) return true;  // changes nothing
      if (Instruction.Code != OpNegate) return false;
      op.Kind = types[depth - 1] == IntegerType ? TOp::NegateWrapping : TOp::Negate;
      break;
    }
    case opConvert:
      // Integer to Float is exact on doubles: only the type changes.
      if (depth < 1 || Instruction.Type != TValueType::Float ||
          !IsNumber(types[depth - 1]))
        return false;
      if (types[depth - 1] == IntegerType) State.Flags[depth - 1] = FlagOwnsPayload;
      types[depth - 1] = FloatType;
      return true;
    case opCall: {
      const uint8_t result = static_cast<uint8_t>(Instruction.Type);
      const int count = Instruction.Arguments == nullptr ? 0 : Instruction.Arguments->Count();
      if (!IsNumber(result) || count == 0 || count > MaxArguments ||
          !IsPureNumericBuiltin(Instruction.Proc))
        return false;
      op.Kind = TOp::Call;
      op.Proc = Instruction.Proc;
      op.UserData = List.UserData;
      op.Type = result;
      op.ArgCount = static_cast<uint8_t>(count);
      // Each argument is a list of its own; its value lands on this stack, one above the
      // other, where the call takes them.
      for (int a = 0; a < count; ++a) {
        const TCustomEvaluator& argument = Instruction.Arguments->Item(a);
        const int before = depth;
        if (argument.HasAssignment || !LowerList(argument, Resolve, Ops, State) ||
            depth != before + 1)
          return false;
        op.ArgTypes[a] = types[depth - 1];
        op.ArgFlags[a] = State.Flags[depth - 1];
      }
      op.Form = NumericFormOf(op.Proc);
      for (int a = 0; a < count; ++a)
        if (op.ArgTypes[a] != FloatType) op.Form = nullptr;
      depth -= count;
      if (depth == EvaluationStackSize) return false;
      types[depth] = result;
      State.Flags[depth] = FlagOwnsPayload;
      computed[depth++] = true;
      break;
    }
    default:
      return false;
  }
  Ops.push_back(op);
  if (depth > State.Deepest) State.Deepest = depth;
  return true;
}

bool LowerList(const TCustomEvaluator& List, const TBlockResolver& Resolve,
               std::vector<TBlockProgram::TOp>& Ops, TLowering& State) {
  if (List.InstructionCount() == 0) return false;
  for (int index = 0; index < List.InstructionCount(); ++index)
    if (!LowerInstruction(*List.Instruction(index), List, Resolve, Ops, State)) return false;
  return true;
}

// The rows of a call: each row's arguments as the general rules hand them to the
// function, one call per row, results into Out. A row whose call fails, throws or gives
// another type than the function declares is marked (with Marking) for the general rules;
// without Marking the first such row ends it: false.
template <bool Marking>
bool CallRows(const TBlockProgram::TOp& Op, const TOperand* Operands, double* Out,
              double* Redo, int Count) {
  TExprValue args[MaxArguments];
  bool integer[MaxArguments];
  for (int a = 0; a < Op.ArgCount; ++a) integer[a] = Op.ArgTypes[a] == IntegerType;
  for (int i = 0; i < Count; ++i) {
    if (Op.Form != nullptr) {
      // The built-in on doubles gives what its calling convention gives, or declines and
      // leaves the row to the convention, as the run loop does.
      double numbers[MaxArguments];
      for (int a = 0; a < Op.ArgCount; ++a)
        numbers[a] = Operands[a].Scalar ? Operands[a].Value : Operands[a].Rows[i];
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
      const double x = Operands[a].Scalar ? Operands[a].Value : Operands[a].Rows[i];
      uint64_t payload;
      if (integer[a]) {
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

}  // namespace

TBlockProgram::~TBlockProgram() = default;

std::unique_ptr<TBlockProgram> TBlockProgram::Lower(const TCustomEvaluator& List,
                                                    const TBlockResolver& Resolve) {
  if (List.HasAssignment) return nullptr;
  std::unique_ptr<TBlockProgram> program(new TBlockProgram());
  TLowering state;
  if (!LowerList(List, Resolve, program->Ops, state)) return nullptr;
  // A result an operator made has the header bytes of a made record; a lone constant or
  // variable would carry its own.
  if (state.Depth != 1 || !state.Computed[0]) return nullptr;
  program->Result = static_cast<TValueType>(state.Types[0]);
  // Left uninitialised: every row a run reads it has written first.
  program->Scratch.reset(new double[static_cast<std::size_t>(state.Deepest) * BlockRows]);
  return program;
}

template <bool Marking>
bool TBlockProgram::Pass(int64_t First, int Count, double* Values, double* Redo) {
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
  for (std::size_t index = 0; index < Ops.size(); ++index) {
    const TOp& op = Ops[index];
    // Entry d works in block d of Scratch when it cannot point at its rows elsewhere.
    double* slot = Scratch.get() + static_cast<std::size_t>(depth) * BlockRows;
    switch (op.Kind) {
      case TOp::Constant:
        stack[depth++] = {nullptr, op.Number, true};
        break;
      case TOp::Load: {
        const TBlockSource& source = op.Source;
        if (source.Kind == TBlockSource::Record) {
          // Read as the general rules read it: a record of another type is theirs.
          if (source.Value->Type != op.Type) return markAll();
          double x;
          if (op.Type == IntegerType) {
            int32_t n;
            std::memcpy(&n, &source.Value->Payload, sizeof n);
            x = n;
          } else {
            std::memcpy(&x, &source.Value->Payload, sizeof x);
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
        if (source.Kind == TBlockSource::FloatColumn) {
          if (source.Stride == sizeof(double) &&
              reinterpret_cast<uintptr_t>(row) % alignof(double) == 0) {
            stack[depth++] = {reinterpret_cast<const double*>(row), 0, false};
            break;
          }
          for (int i = 0; i < Count; ++i) std::memcpy(&slot[i], row + i * source.Stride, 8);
        } else if (source.Stride == sizeof(int32_t) &&
                   reinterpret_cast<uintptr_t>(row) % alignof(int32_t) == 0) {
          const int32_t* numbers = reinterpret_cast<const int32_t*>(row);
          for (int i = 0; i < Count; ++i) slot[i] = numbers[i];
        } else {
          for (int i = 0; i < Count; ++i) {
            int32_t n;
            std::memcpy(&n, row + i * source.Stride, sizeof n);
            slot[i] = n;
          }
        }
        stack[depth++] = {slot, 0, false};
        break;
      }
      case TOp::Binary: {
        const TOperand right = stack[--depth];
        TOperand& left = stack[depth - 1];
        if (left.Scalar && right.Scalar) {
          bool good;
          left.Value = ScalarElement(op.Operator, left.Value, right.Value, good);
          if (!good) return markAll();
          break;
        }
        double* out = index == lastOp ? Values : slot - 2 * BlockRows;
        if (Marking) {
          Kernels[op.Operator](left, right, out, Redo, Count);
        } else if (!CleanKernels[op.Operator](left, right, out, Count)) {
          return false;
        }
        left = {out, 0, false};
        break;
      }
      case TOp::Call: {
        depth -= op.ArgCount;
        const TOperand* operands = stack + depth;
        double* out = index == lastOp ? Values : Scratch.get() +
                                                     static_cast<std::size_t>(depth) * BlockRows;
        if (!CallRows<Marking>(op, operands, out, Redo, Count)) return false;
        stack[depth++] = {out, 0, false};
        break;
      }
      case TOp::Negate:
      case TOp::NegateWrapping: {
        TOperand& operand = stack[depth - 1];
        const bool wrapping = op.Kind == TOp::NegateWrapping;
        if (operand.Scalar) {
          operand.Value = wrapping ? Wrapped(-operand.Value) : operand.Value * -1.0;
          break;
        }
        double* out = index == lastOp ? Values : slot - BlockRows;
        const double* in = operand.Rows;
        if (wrapping) {
          for (int i = 0; i < Count; ++i) out[i] = Wrapped(-in[i]);
        } else {
          for (int i = 0; i < Count; ++i) out[i] = in[i] * -1.0;
        }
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

bool TBlockProgram::Run(int64_t First, int Count, double* Values, double* Redo) {
  const bool clean = Pass<false>(First, Count, Values, Redo) || Pass<true>(First, Count, Values, Redo);
  // The general rules clear the flags before they test them; a later reader that does not
  // still finds them as the row-by-row runs would have left them.
  ClearFloatFaults();
  return !clean;
}

}  // namespace kx

// The column loops of a block run, for a block that is expected to be clean: each gives
// every row's value by the operator rules and says whether some row needs the general
// rules instead (then the block runs again, marking those rows). Written as plain loops
// over the rows for the compiler to vectorize; block_program.cpp includes this file once
// per instruction set it builds them for, inside namespace KX_BLOCK_KERNELS.
//
// Faults are found from the values' bits with integer operations, which vectorize as
// reductions where or-ing booleans of doubles would not: a double is not finite when its
// exponent bits are all ones, and is NaN when its bits beyond the sign exceed those.

namespace KX_BLOCK_KERNELS {

constexpr uint64_t ExponentBits = 0x7FF0000000000000;
constexpr uint64_t MagnitudeBits = 0x7FFFFFFFFFFFFFFF;

KX_ALWAYS_INLINE uint64_t BitsOf(double X) {
  uint64_t bits;
  std::memcpy(&bits, &X, sizeof bits);
  return bits;
}
// The top bit set when X is an infinity or NaN.
KX_ALWAYS_INLINE uint64_t NotFinite(double X) {
  return (BitsOf(X) & ExponentBits) + (uint64_t{1} << 52);
}
// The top bit set when X is NaN.
KX_ALWAYS_INLINE uint64_t Unordered(double X) {
  return (BitsOf(X) & MagnitudeBits) + (MagnitudeBits - ExponentBits);
}

// One operator over the rows; a scalar side takes its one value for every row. Without
// Check, rows that are not finite are left for a later operation to find.
template <int Operator, bool LeftScalar, bool RightScalar, bool Check>
bool BinaryColumn(const double* Left, double LeftValue, const double* Right, double RightValue,
                  double* Out, int Count) {
  uint64_t faults = 0;
  for (int i = 0; i < Count; ++i) {
    const double l = LeftScalar ? LeftValue : Left[i];
    const double r = RightScalar ? RightValue : Right[i];
    double x;
    if (Operator == BlockAddWrapping || Operator == BlockSubtractWrapping) {
      // Operands of the integer rules hold 32-bit values exactly.
      x = IntegerArithmetic(Operator == BlockAddWrapping ? OpAdd : OpSubtract,
                            static_cast<int32_t>(l), static_cast<int32_t>(r));
    } else if (Operator == BlockGreatest || Operator == BlockLeast) {
      // MAX and MIN keep the running value unless the next one beats it.
      x = (Operator == BlockGreatest ? r > l : r < l) ? r : l;
    } else if (Operator >= BlockEqual) {
      faults |= Unordered(l) | Unordered(r);
      x = Compared(static_cast<uint8_t>(OpEqual + (Operator - BlockEqual)), l, r) ? 1.0 : 0.0;
    } else {
      // A zero divisor gives no finite quotient: no need to look for it apart.
      x = FloatArithmetic(static_cast<uint8_t>(OpAdd + (Operator - BlockAdd)), l, r);
      if (Check) faults |= NotFinite(x);
    }
    Out[i] = x;
  }
  return (faults >> 63) == 0;
}

template <int Operator, bool Check = true>
bool Binary(const TOperand& Left, const TOperand& Right, double* Out, int Count) {
  if (Left.Scalar) {
    return BinaryColumn<Operator, true, false, Check>(nullptr, Left.Value, Right.Rows, 0, Out,
                                                      Count);
  }
  if (Right.Scalar) {
    return BinaryColumn<Operator, false, true, Check>(Left.Rows, 0, nullptr, Right.Value, Out,
                                                      Count);
  }
  return BinaryColumn<Operator, false, false, Check>(Left.Rows, 0, Right.Rows, 0, Out, Count);
}

// True when every row is finite.
bool AllFinite(const double* Values, int Count) {
  uint64_t faults = 0;
  for (int i = 0; i < Count; ++i) faults |= NotFinite(Values[i]);
  return (faults >> 63) == 0;
}

// ABS and SQRT: the functions' own finite results, and rows that are not finite for the
// calling convention to decide (SQRT of a negative number gives NaN).
bool Absolute(const double* In, double* Out, int Count) {
  uint64_t faults = 0;
  for (int i = 0; i < Count; ++i) {
    const double x = std::fabs(In[i]);
    faults |= NotFinite(x);
    Out[i] = x;
  }
  return (faults >> 63) == 0;
}

// The square root instruction, correctly rounded as the built-in's std::sqrt is; its NaN
// for a negative number sets no errno.
bool SquareRoot(const double* In, double* Out, int Count) {
  int i = 0;
#if defined(KX_BLOCK_WIDE)
  for (; i + 4 <= Count; i += 4) _mm256_storeu_pd(Out + i, _mm256_sqrt_pd(_mm256_loadu_pd(In + i)));
#endif
#if defined(__SSE2__)
  for (; i + 2 <= Count; i += 2) _mm_storeu_pd(Out + i, _mm_sqrt_pd(_mm_loadu_pd(In + i)));
  for (; i < Count; ++i) {
    const __m128d x = _mm_set_sd(In[i]);
    Out[i] = _mm_cvtsd_f64(_mm_sqrt_sd(x, x));
  }
#else
  for (; i < Count; ++i) Out[i] = std::sqrt(In[i]);
#endif
  return AllFinite(Out, Count);
}

void Negate(const double* In, double* Out, int Count, bool Wrapping) {
  if (Wrapping) {
    for (int i = 0; i < Count; ++i)
      Out[i] = IntegerArithmetic(OpSubtract, 0, static_cast<int32_t>(In[i]));
  } else {
    for (int i = 0; i < Count; ++i) Out[i] = In[i] * -1.0;  // as the run loop negates
  }
}

// Row I of a column of Integer elements, every row as a double.
void IntegersToDoubles(const unsigned char* Rows, intptr_t Stride, double* Out, int Count) {
  if (Stride == sizeof(int32_t)) {
    for (int i = 0; i < Count; ++i) {
      int32_t n;
      std::memcpy(&n, Rows + i * sizeof(int32_t), sizeof n);
      Out[i] = n;
    }
    return;
  }
  for (int i = 0; i < Count; ++i) {
    int32_t n;
    std::memcpy(&n, Rows + i * Stride, sizeof n);
    Out[i] = n;
  }
}

// Results as packed elements: Boolean bytes and Integer values.
void ToBytes(const double* Values, unsigned char* Out, int Count) {
  for (int i = 0; i < Count; ++i) Out[i] = Values[i] != 0 ? 1 : 0;
}
void ToIntegers(const double* Values, unsigned char* Out, int Count) {
  for (int i = 0; i < Count; ++i) {
    const int32_t n = static_cast<int32_t>(Values[i]);
    std::memcpy(Out + i * sizeof n, &n, sizeof n);
  }
}

constexpr TBlockKernels Kernels = {
    {&Binary<BlockAdd>, &Binary<BlockSubtract>, &Binary<BlockMultiply>, &Binary<BlockDivide>,
     &Binary<BlockAddWrapping>, &Binary<BlockSubtractWrapping>, &Binary<BlockEqual>,
     &Binary<BlockNotEqual>, &Binary<BlockGreater>, &Binary<BlockGreaterEqual>,
     &Binary<BlockLess>, &Binary<BlockLessEqual>, &Binary<BlockGreatest>, &Binary<BlockLeast>},
    {&Binary<BlockAdd, false>, &Binary<BlockSubtract, false>, &Binary<BlockMultiply, false>,
     &Binary<BlockDivide, false>},
    &AllFinite,
    &Absolute,
    &SquareRoot,
    &Negate,
    &IntegersToDoubles,
    &ToBytes,
    &ToIntegers,
};

}  // namespace KX_BLOCK_KERNELS

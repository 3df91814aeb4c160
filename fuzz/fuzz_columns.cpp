// Fuzzes the column calls: a formula over columns of random values, strides and ranges,
// evaluated through every column call and checked against one evaluation per row.
//
// Input: 6 header bytes (row count, which variables are bound, stride padding, first row,
// row count to evaluate, text length), then the formula up to the first newline, then
// the bytes the column values are made of (used round and round).
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kxeval.h"

namespace {

// VariableType is the type the variable is declared with, ColumnType the type its column is bound
// with, and Size the bytes of one column element.
struct TVariable {
  const char* Name;
  uint8_t VariableType;
  uint8_t ColumnType;
  int Size;
};
// Y is a Float variable fed by an Integer column.
const TVariable Variables[] = {{"A", KX_INTEGER, KX_INTEGER, 4}, {"X", KX_FLOAT, KX_FLOAT, 8},
                               {"Y", KX_FLOAT, KX_INTEGER, 4},   {"B", KX_BOOLEAN, KX_BOOLEAN, 1},
                               {"S", KX_STRING, KX_STRING, 8},   {"D", KX_DATE, KX_DATE, 8}};
// Must match the table above. A variable's index there is also its bit in the bind mask and its
// case in the replay switch, so the order matters.
constexpr int VariableCount = 6;

// Formulas whose rows depend on more than their values: the row-by-row replay would differ.
bool Replayable(const std::string& Formula) {
  std::string upper;
  for (char c : Formula) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // A plain substring search, so it also skips harmless formulas: the literal 'sometimes' contains
  // TIME. That costs a comparison but never raises a false alarm.
  for (const char* word : {":=", "RAND", "NOW", "TODAY", "TIME"})
    if (upper.find(word) != std::string::npos) return false;
  return true;
}

// Strings compare by their characters, since two equal results may sit at different addresses; a
// null string equals an empty one. Other types compare all ten bytes, including payload bytes the
// type doesn't use.
std::string Bytes(const TExprValue& Value) {
  if (Value.Type == KX_STRING) {
    const unsigned char* s = Value.Payload.String;
    return s == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(s + 1), s[0]);
  }
  return std::string(reinterpret_cast<const char*>(&Value), sizeof Value);
}

}  // namespace

// Only the records call is compared with the replay; the number and text calls just have to run
// cleanly on the same rows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 7) return 0;
  // The product binds first, so rows runs from 1 to 1 + 199 * 3 = 598.
  const int rows = 1 + Data[0] % 200 * 3;
  const unsigned mask = Data[1];
  const int padding = Data[2] % 4;
  const int first = Data[3] % rows;
  // Keeps first + count within rows, and lets count be 0. With 10 rows and first 7, count is 0 to
  // 3.
  const int count = Data[4] % (rows - first + 1);
  const int textLength = Data[5] % 256;
  const uint8_t* rest = Data + 6;
  size_t restSize = Size - 6;
  const uint8_t* newline = static_cast<const uint8_t*>(std::memchr(rest, '\n', restSize));
  const size_t formulaLength = newline == nullptr ? restSize : static_cast<size_t>(newline - rest);
  const std::string formula(reinterpret_cast<const char*>(rest), formulaLength);
  // The newline itself stays as the first value byte, so values run out only when the input has no
  // newline.
  const uint8_t* values = rest + formulaLength;
  size_t valueSize = restSize - formulaLength;
  // One byte keeps the modulo in nextByte from dividing by zero.
  std::string fallback(1, '\x01');
  if (valueSize == 0) {
    values = reinterpret_cast<const uint8_t*>(fallback.data());
    valueSize = 1;
  }
  size_t cursor = 0;
  auto nextByte = [&] { return values[cursor++ % valueSize]; };

  const int32_t h = KXINITEXPRESSION(0);
  for (const TVariable& v : Variables) KXADDVARIABLE(h, v.Name, v.VariableType);
  std::vector<std::vector<unsigned char>> columns(VariableCount);
  // String columns hold pointers into these texts, so the vector must not change once the columns
  // are filled.
  std::vector<std::string> texts(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) texts[static_cast<size_t>(r)] = std::string(
      static_cast<size_t>(nextByte() % 2 == 0 ? textLength : nextByte() % 8), 'a' + r % 26);
  for (int c = 0; c < VariableCount; ++c) {
    if ((mask & (1u << c)) == 0) continue;
    const TVariable& v = Variables[c];
    // Padding is in whole elements: size 4 with padding 2 gives a stride of 12.
    const int stride = v.Size * (1 + padding);
    std::vector<unsigned char>& column = columns[static_cast<size_t>(c)];
    column.assign(static_cast<size_t>(rows) * static_cast<size_t>(stride), 0);
    for (int r = 0; r < rows; ++r) {
      unsigned char* element = column.data() + static_cast<size_t>(r) * static_cast<size_t>(stride);
      if (v.ColumnType == KX_STRING) {
        // About one string in sixteen is null, a missing value.
        const char* text = nextByte() % 16 == 0 ? nullptr : texts[static_cast<size_t>(r)].c_str();
        std::memcpy(element, &text, sizeof text);
      } else {
        for (int b = 0; b < v.Size; ++b) element[b] = nextByte();
      }
    }
    KXBINDCOLUMN(h, v.Name, v.ColumnType, column.data(), stride);
  }
  if (KXSETEXPRESSION(h, formula.c_str()) != 1) {
    KXEVALUATECOLUMNS(h, first, count, KX_FLOAT, nullptr, 0, nullptr);
    KXFREEEXPRESSION(h);
    return 0;
  }
  // The extra element keeps data() non-null when count is 0.
  std::vector<TExprValue> records(static_cast<size_t>(count) + 1);
  std::vector<int16_t> statuses(static_cast<size_t>(count) + 1);
  std::vector<double> numbers(static_cast<size_t>(count) + 1);
  std::vector<char> buffer(static_cast<size_t>(count) * 32 + 1);
  const int16_t type = KXGETRETURNTYPE(h);
  KXEVALUATECOLUMNS(h, first, count, static_cast<uint8_t>(type == KX_INTEGER ? KX_INTEGER : KX_FLOAT),
                    numbers.data(), 0, statuses.data());
  KXEVALUATETEXTS(h, first, count, buffer.data(), 31, 32, statuses.data());
  // Runs last because all three calls write statuses, and the replay compares the ones left here.
  const int32_t failed = KXEVALUATERECORDS(h, first, count, records.data(), statuses.data());
  if (failed < 0) std::abort();  // the arguments were in range

  if (Replayable(formula)) {
    TExprValue expected;
    // Zeroed so that the first KXFREEVALUE in the loop finds no owned payload.
    std::memset(&expected, 0, sizeof expected);
    for (int i = 0; i < count; ++i) {
      const int r = first + i;
      int16_t status = 1;
      // Stops at the first variable that fails, so its status becomes the row's and the formula
      // isn't evaluated.
      for (int c = 0; c < VariableCount && status == 1; ++c) {
        if ((mask & (1u << c)) == 0) continue;
        const TVariable& v = Variables[c];
        const unsigned char* element = columns[static_cast<size_t>(c)].data() +
                                       static_cast<size_t>(r) * static_cast<size_t>(v.Size * (1 + padding));
        int32_t n;
        double x;
        const char* text;
        switch (c) {
          // Y takes the integer setter although it is a Float variable, because its column holds
          // integers.
          case 0: case 2: std::memcpy(&n, element, 4); status = KXSETINTEGERVARIABLE(h, v.Name, n); break;
          case 1: std::memcpy(&x, element, 8); status = KXSETFLOATVARIABLE(h, v.Name, x); break;
          case 3: status = KXSETBOOLEANVARIABLE(h, v.Name, *element); break;
          case 4:
            std::memcpy(&text, element, sizeof text);
            // A null text can't be stored, so the row is expected to fail with 12.
            status = text == nullptr ? 12 : KXSETSTRINGVARIABLE(h, v.Name, text);
            break;
          default: std::memcpy(&x, element, 8); status = KXSETDATEVARIABLE(h, v.Name, x); break;
        }
      }
      // Releases the previous row's result before the record is overwritten.
      KXFREEVALUE(&expected);
      std::memset(&expected, 0, sizeof expected);
      expected.Flags = KX_OWNS_PAYLOAD;  // the NoValue record a failed evaluation hands out
      expected.Type = KX_NOVALUE;
      if (status == 1) status = KXEVALUATEPRIM(h, &expected);
      if (status != statuses[static_cast<size_t>(i)] ||
          Bytes(expected) != Bytes(records[static_cast<size_t>(i)])) {
        std::fprintf(stderr, "row %d of \"%s\": status %d, alone %d\n", r, formula.c_str(),
                     statuses[static_cast<size_t>(i)], status);
        __builtin_trap();  // a row differs from its own evaluation
      }
    }
    KXFREEVALUE(&expected);
  }
  for (int i = 0; i < count; ++i) KXFREEVALUE(&records[static_cast<size_t>(i)]);
  KXFREEEXPRESSION(h);
  return 0;
}

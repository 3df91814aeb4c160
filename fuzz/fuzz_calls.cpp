// Fuzzes sequences of exported calls, as a real host could issue them: handles made and
// freed, variables added, set, read, peeked and freed, constants and host functions added
// and removed, formulas set, reparsed and evaluated. Value records are always well formed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_host.h"

namespace {

const char* const Names[] = {"A", "B", "X1", "NAME", "a", "Long_Variable_Name_Of_Forty_Chars_AAAAAA", "PI",
                             "SIN", "K", "HX"};
const uint8_t Types[] = {KX_INTEGER, KX_BOOLEAN, KX_FLOAT, KX_STRING, KX_DATE, KX_CHAR, KX_BOOL};
const char* const Formulas[] = {
    "A + 1", "B", "X1 * 2.5", "NAME + 'x'", "A := A + 1", "SIN(X1) + K", "HOSTFN(1, 2)",
    "IIF(B, A, 0)", "1 / A", "MID(NAME, 2, 3)", "HX + HN", "A LIKE 'a*'", "", "((((A))))",
    "NOW() - X1", "DATE(1995, 12, 25) + A", "SUM(A, X1, 3)", "K := 3", "HS + NAME", "2 ^ A"};
const char* const Texts[] = {"12", "-3.5", "TRUE", "hello", "12/25/95", "", "1E400", "abc'def"};

class TReader {
 public:
  TReader(const uint8_t* Data, size_t Size) : Data(Data), Size(Size) {}
  bool More() const { return Position < Size; }
  uint8_t Byte() { return Position < Size ? Data[Position++] : 0; }
  template <class T, size_t N>
  const T& Pick(const T (&Items)[N]) { return Items[Byte() % N]; }
 private:
  const uint8_t* Data;
  size_t Size;
  size_t Position = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TReader in(Data, Size);
  std::vector<int32_t> handles;
  std::vector<int16_t> functions;
  bool constantsAdded[sizeof Names / sizeof *Names] = {};
  char buffer[300];
  TExprValue v;
  auto handle = [&]() -> int32_t {
    const uint8_t b = in.Byte();
    if (handles.empty() || b == 255) return static_cast<int32_t>(b) - 2;  // also invalid ones
    return handles[b % handles.size()];
  };
  for (int steps = 0; in.More() && steps < 200; ++steps) {
    switch (in.Byte() % 22) {
      case 0:
        if (handles.size() < 8) handles.push_back(fuzzhost::MakeHandle());
        break;
      case 1:
        if (!handles.empty()) {
          const size_t i = in.Byte() % handles.size();
          KXFREEEXPRESSION(handles[i]);
          handles.erase(handles.begin() + static_cast<long>(i));
        }
        break;
      case 2: KXADDVARIABLE(handle(), in.Pick(Names), in.Pick(Types)); break;
      case 3: KXSETINTEGERVARIABLE(handle(), in.Pick(Names), static_cast<int8_t>(in.Byte())); break;
      case 4: KXSETFLOATVARIABLE(handle(), in.Pick(Names), in.Byte() / 7.0); break;
      case 5: KXSETSTRINGVARIABLE(handle(), in.Pick(Names), in.Pick(Texts)); break;
      case 6: KXSETVARFROMSTRING(handle(), in.Pick(Names), in.Pick(Texts)); break;
      case 7:
        if (KXGETVARIABLEPRIM(handle(), in.Pick(Names), &v) == 1) KXFREEVALUE(&v);
        break;
      case 8: {
        const int32_t h = handle();
        if (KXPEEKVARIABLE(h, static_cast<int8_t>(in.Byte()) % 12, buffer, 255, &v) == 1)
          KXFREEVALUE(&v);
        int16_t type;
        KXPEEKVARVB(h, in.Byte() % 12, buffer, 40, &type, buffer + 100, 100);
        break;
      }
      case 9: KXFREEVARIABLE(handle(), in.Pick(Names)); break;
      case 10: KXFREEVARIABLELIST(handle()); break;
      case 11: {
        const size_t i = in.Byte() % (sizeof Names / sizeof *Names);
        if (KXADDNUMERICCONSTANT(Names[i], in.Byte()) == 1) constantsAdded[i] = true;
        break;
      }
      case 12: {
        const size_t i = in.Byte() % (sizeof Names / sizeof *Names);
        if (constantsAdded[i] && KXFREECONSTANT(Names[i]) == 1) constantsAdded[i] = false;
        break;
      }
      case 13: {
        const int16_t id = KXREGISTERFUNCTION("HOSTFN", KX_INTEGER, "ii", 1, fuzzhost::HostSum);
        if (id >= 9000) functions.push_back(id);
        break;
      }
      case 14:
        if (!functions.empty()) {
          KXUNREGISTERFUNCTION(functions.back());
          functions.pop_back();
        }
        break;
      case 15: KXSETEXPRESSION(handle(), in.Pick(Formulas)); break;
      case 16: KXREPARSEEXPRESSION(handle()); break;
      case 17:
        if (KXEVALUATEPRIM(handle(), &v) == 1) KXFREEVALUE(&v);
        break;
      case 18: KXEVALUATE(handle(), buffer, in.Byte()); break;
      case 19: {
        uint8_t type = 0;
        void* address = nullptr;
        if (KXGETVARPTR(handle(), in.Pick(Names), &type, &address) == 1 && address != nullptr) {
          if (type == KX_FLOAT || type == KX_DATE) {
            const double x = in.Byte();
            std::memcpy(address, &x, sizeof x);
          } else if (type == KX_INTEGER) {
            const int32_t n = in.Byte();
            std::memcpy(address, &n, sizeof n);
          }
        }
        break;
      }
      case 20:
        KXSETVARIABLECALLBACKS(handle(), in.Byte() & 1 ? fuzzhost::Find : nullptr,
                               in.Byte() & 1 ? fuzzhost::Get : nullptr,
                               in.Byte() & 1 ? fuzzhost::Set : nullptr, in.Byte());
        break;
      case 21: {
        double x;
        int32_t n;
        int16_t b, pos;
        const int32_t h = handle();
        KXGETFLOATRESULT(h, &x);
        KXGETINTEGERRESULT(h, &n);
        KXGETBOOLEANRESULT(h, &b);
        KXGETSTRINGRESULT(h, buffer, 255);
        KXGETERRORPOS(h, &pos);
        KXGETRETURNTYPE(h);
        KXGETVARIABLECOUNT(h);
        break;
      }
    }
  }
  // Leave the library as this input found it.
  for (int32_t h : handles) KXFREEEXPRESSION(h);
  for (int16_t id : functions) KXUNREGISTERFUNCTION(id);
  for (size_t i = 0; i < sizeof Names / sizeof *Names; ++i)
    if (constantsAdded[i]) KXFREECONSTANT(Names[i]);
  return 0;
}

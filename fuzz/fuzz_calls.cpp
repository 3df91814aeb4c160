// Fuzzes sequences of exported calls, as a real host could issue them: handles made and
// freed, variables added, set, read, peeked and freed, constants and host functions added
// and removed, formulas set, reparsed and evaluated. Value records are always well formed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_host.h"

namespace {

// Variables, constants and function lookups draw from this one table, so their names collide on
// purpose. It holds a pair that differs only in case, an empty name, a bracketed one and one of 40
// characters.
const char* const Names[] = {
    "A", "B", "X1", "NAME", "a", "Long_Variable_Name_Of_Forty_Chars_AAAAAA", "PI", "SIN", "K",
    "HX", "[HX]", "", "HOSTFN", "TRUE", "HOSTFN2", "HP", "HS"};
constexpr size_t NameCount = sizeof Names / sizeof *Names;
const uint8_t Types[] = {KX_INTEGER, KX_BOOLEAN, KX_CHAR, KX_FLOAT, KX_STRING, KX_DATE,
                         KX_BOOL, KX_ANY, KX_POINTER, KX_PCHAR, KX_NOVALUE, 200};
// Several formulas assign to variables, so evaluating them changes what later steps read. Those
// with HOSTMESS read a variable after the call, and some before it as well, so the call can free
// or replace it in the middle of a run. In HOSTMESS(1, 2), for example, the 2 frees handle 1.
const char* const Formulas[] = {
    "A + 1", "B", "X1 * 2.5", "NAME + 'x'", "A := A + 1", "SIN(X1) + K", "HOSTFN(1, 2)",
    "IIF(B, A, 0)", "1 / A", "MID(NAME, 2, 3)", "HX + HN", "A LIKE 'a*'", "", "((((A))))",
    "NOW() - X1", "DATE(1995, 12, 25) + A", "SUM(A, X1, 3)", "K := 3", "HS + NAME", "2 ^ A",
    "HOSTFN(A, HOSTFN(1))", "[HX] := 2", "NAME := HOSTCAT(NAME, NAME)", "HOSTANY(NAME)",
    "HOSTEVAL('HOSTFN(1) + 1')", "A := 'text'", "X1 := {12/25/95}", "PI + K",
    "REPLICATE(NAME, 255) + NAME", "HOSTFN2(A) + HOSTFN2(HOSTFN2(1))", "HP", "HS := HS + 'x'",
    "A + HOSTMESS(0, A) + A", "NAME := NAME + STR(HOSTMESS(1, 2)) + NAME", "HOSTMESS(A, 3) + A"};
const char* const Texts[] = {"12", "-3.5", "TRUE", "hello", "12/25/95", "", "1E400", "abc'def",
                             "12/25/95 18:00", "2147483648"};
const char* const Signatures[] = {"ii", "", "s", "a", "iiiiiiiiiiiiiiiiii", "fq", nullptr};
const uint8_t ResultTypes[] = {KX_INTEGER, KX_FLOAT, KX_STRING, KX_ANY, KX_NOVALUE};

// Turns the input into a stream of choices. It borrows the data, which must outlive it. Past the
// end Byte gives 0, so a step cut short still completes, picking the first item of each table.
class TReader {
 public:
  TReader(const uint8_t* Data, size_t Size) : Data(Data), Size(Size) {}
  bool More() const { return Position < Size; }
  uint8_t Byte() { return Position < Size ? Data[Position++] : 0; }
  template <class T, size_t N>
  const T& Pick(const T (&Items)[N]) { return Items[Byte() % N]; }
  // Up to 255 raw bytes as a text of their own, stopping at a NUL.
  std::string Text() {
    std::string text;
    // The first byte is the wanted length. After an early stop at a NUL the rest of the counted
    // bytes stay unread and steer the following steps.
    for (uint8_t n = Byte(); n > 0 && More(); --n) {
      const char c = static_cast<char>(Byte());
      if (c == '\0') break;
      text += c;
    }
    return text;
  }

 private:
  const uint8_t* Data;
  size_t Size;
  size_t Position = 0;
};

// A well-formed record of a type the input picks; a String owns a library string.
TExprValue MakeRecord(TReader& In) {
  TExprValue v;
  std::memset(&v, 0, sizeof v);
  v.Flags = KX_OWNS_PAYLOAD;
  switch (In.Byte() % 7) {
    // The byte is read as signed, so integers run from -128 to 127.
    case 0: v.Type = KX_INTEGER; v.Payload.Integer = static_cast<int8_t>(In.Byte()); break;
    case 1: v.Type = KX_FLOAT; v.Payload.Float = In.Byte() / 3.0; break;
    case 2: v.Type = KX_BOOLEAN; v.Payload.Boolean = In.Byte() & 1; break;
    case 3: v.Type = KX_STRING; v.Payload.String = KXSTRINGFROMLPZ(In.Pick(Texts)); break;
    case 4:  // borrowed: the library must copy what it keeps
      v.Flags = 0;
      v.Type = KX_STRING;
      v.Payload.String = fuzzhost::HostText;
      break;
    // 728652 lies 1468 days before 730120, the day number of 1 January 2000, so these dates start
    // at 25 December 1995 and reach 255 days further.
    case 5: v.Type = KX_DATE; v.Payload.Float = 728652.0 + In.Byte(); break;
    default: v.Type = KX_BOOL; v.Payload.BOOL = In.Byte(); break;
  }
  return v;
}

void CountFunction(const char*, uint8_t, const char*, uint8_t, int32_t) {}

// HOSTMESS(H, K): a host function that works on handle H while a formula runs, maybe the
// very handle that is calling it; the library must keep its footing whatever K asks.
void HostMess(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  // With other arguments the function returns early and leaves Result as the library prepared it.
  if (ArgCount < 2 || Args[0].Type != KX_INTEGER || Args[1].Type != KX_INTEGER) return;
  const int32_t h = Args[0].Payload.Integer;
  char text[256];
  int16_t status = 0;
  // The mask keeps the choice between 0 and 7 even for a negative K: -1 gives 7, which removes the
  // callbacks.
  switch (Args[1].Payload.Integer & 7) {
    case 0: status = KXFREEVARIABLE(h, "A"); break;
    case 1: status = KXSETEXPRESSION(h, "A + 1"); break;
    case 2: status = KXFREEEXPRESSION(h); break;
    // If H is the handle now running, its formula may call HOSTMESS again, so this case can nest.
    case 3: status = KXEVALUATE(h, text, 255); break;
    case 4: status = KXFREEVARIABLELIST(h); break;
    case 5: status = KXREPARSEEXPRESSION(h); break;
    case 6: status = KXCLEAREXPRESSION(h); break;
    default: status = KXSETVARIABLECALLBACKS(h, nullptr, nullptr, nullptr, 0); break;
  }
  // The status becomes the value of the call and is not reported as an error, so the formula goes
  // on after the interference.
  Result->Payload.Integer = status;
}

}  // namespace

// Each step reads one byte to choose an operation and further bytes for its arguments. The fuzzer
// calls this function many times in one process, and constants and functions belong to the library
// rather than to a handle, so whatever an input adds must be removed before it returns.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // The static initialiser runs once per process, so these registrations serve all inputs and do
  // not spend new ids each time.
  static const bool registered = [] {
    fuzzhost::RegisterFunctions();
    KXREGISTERFUNCTION("HOSTMESS", KX_INTEGER, "ii", 2, HostMess);
    return true;
  }();
  (void)registered;
  TReader in(Data, Size);
  std::vector<int32_t> handles;
  std::vector<int16_t> functions;
  // Runs parallel to Names and marks what this input added. A name whose add failed is not marked
  // by it, so a constant that was there before is not freed by mistake.
  bool constantsAdded[NameCount] = {};
  char buffer[300];
  TExprValue v;
  auto handle = [&]() -> int32_t {
    const uint8_t b = in.Byte();
    // Without handles the result runs from -2 to 253. With handles, only the byte 255 leaves the
    // list, and it gives 253.
    if (handles.empty() || b == 255) return static_cast<int32_t>(b) - 2;  // also invalid ones
    // A handle freed by a HOSTMESS formula is still in this list, so later steps may use its
    // number after it is gone.
    return handles[b % handles.size()];
  };
  auto constantAdded = [&](size_t I, int16_t Status) {
    if (Status == 1) constantsAdded[I] = true;
  };
  // The 200-step limit bounds the time one input can take, as formulas may be evaluated at each
  // step.
  for (int steps = 0; in.More() && steps < 200; ++steps) {
    switch (in.Byte() % 34) {
      case 0:
        if (handles.size() < 8) handles.push_back(fuzzhost::MakeHandle());
        break;
      case 1:
        if (!handles.empty()) {
          const size_t i = in.Byte() % handles.size();
          KXFREEEXPRESSION(handles[i]);
          // The handle leaves the list along with being freed, or the cleanup at the end would
          // free it a second time.
          handles.erase(handles.begin() + static_cast<long>(i));
        }
        break;
      case 2: KXADDVARIABLE(handle(), in.Pick(Names), in.Pick(Types)); break;
      case 3: KXSETINTEGERVARIABLE(handle(), in.Pick(Names), static_cast<int8_t>(in.Byte())); break;
      case 4: KXSETFLOATVARIABLE(handle(), in.Pick(Names), in.Byte() / 7.0); break;
      case 5: KXSETSTRINGVARIABLE(handle(), in.Pick(Names), in.Pick(Texts)); break;
      case 6: KXSETVARFROMSTRING(handle(), in.Pick(Names), in.Pick(Texts)); break;
      case 7:
        // The record v is shared by all steps. It is freed only when the call reports 1, because
        // otherwise it may still hold a record that an earlier step released or gave away.
        if (KXGETVARIABLEPRIM(handle(), in.Pick(Names), &v) == 1) KXFREEVALUE(&v);
        break;
      case 8: {
        const int32_t h = handle();
        // The remainder keeps the sign of the signed byte, so the index runs from -11 to 11 and
        // includes negative ones. The call below uses 0 to 11.
        if (KXPEEKVARIABLE(h, static_cast<int8_t>(in.Byte()) % 12, buffer, 255, &v) == 1)
          KXFREEVALUE(&v);
        int16_t type;
        // Name and value go to separate parts of the buffer: 40 bytes from the start and 100 bytes
        // from offset 100.
        KXPEEKVARVB(h, in.Byte() % 12, buffer, 40, &type, buffer + 100, 100);
        break;
      }
      case 9: KXFREEVARIABLE(handle(), in.Pick(Names)); break;
      case 10: KXFREEVARIABLELIST(handle()); break;
      case 11: {
        const size_t i = in.Byte() % NameCount;
        constantAdded(i, KXADDNUMERICCONSTANT(Names[i], in.Byte()));
        break;
      }
      case 12: {
        const size_t i = in.Byte() % NameCount;
        // The mark is cleared only when the library confirms the removal, so after a refusal the
        // cleanup tries again.
        if (constantsAdded[i] && KXFREECONSTANT(Names[i]) == 1) constantsAdded[i] = false;
        break;
      }
      case 13: {
        // Every call spends a host id, and ids run out after some 23000: the functions
        // the formulas rely on were registered once, this one comes and goes.
        const uint8_t result = in.Pick(ResultTypes);
        // The result type is picked beforehand because the callback depends on it: a String result
        // needs HostCat, the others use HostSum. The argument count runs from -1 to 2 and need not
        // agree with the signature.
        const int16_t id = KXREGISTERFUNCTION(
            "HOSTFN2", result, in.Pick(Signatures), static_cast<int16_t>(in.Byte() % 4 - 1),
            result == KX_STRING ? fuzzhost::HostCat : fuzzhost::HostSum);
        // Only ids from 9000 up are kept for unregistering, either by the next case or by the
        // cleanup.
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
      // The size is one byte, so it stays below the 300 bytes of the buffer, and it can be 0.
      case 18: KXEVALUATE(handle(), buffer, in.Byte()); break;
      case 19: {
        uint8_t type = 0;
        void* address = nullptr;
        // The reported type decides how many bytes may be written: eight for a Float or Date, four
        // for an Integer. Other types are left alone. The address is used at once and not kept,
        // since a later step may free the variable.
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
        // Each callback is present or null independently, so incomplete sets occur, such as a
        // getter without a finder.
        KXSETVARIABLECALLBACKS(handle(), in.Byte() & 1 ? fuzzhost::Find : nullptr,
                               in.Byte() & 1 ? fuzzhost::Get : nullptr,
                               in.Byte() & 1 ? fuzzhost::Set : nullptr, in.Byte());
        break;
      case 21: {
        double x;
        int32_t n;
        int16_t b, pos;
        // All getters are called whatever the handle's state, even if nothing was evaluated or the
        // handle is invalid. The outputs are not read, so a refused call does no harm here.
        const int32_t h = handle();
        KXGETFLOATRESULT(h, &x);
        KXGETINTEGERRESULT(h, &n);
        KXGETBOOLEANRESULT(h, &b);
        KXGETDATERESULT(h, &x);
        KXGETSTRINGRESULT(h, buffer, 255);
        KXGETERRORPOS(h, &pos);
        KXGETRETURNTYPE(h);
        KXGETVARIABLECOUNT(h);
        break;
      }
      case 22: {  // a formula of the input's own
        const int32_t h = handle();
        // The text is a temporary that is destroyed when this statement ends, so the library
        // cannot rely on the pointer after the call.
        KXSETEXPRESSION(h, in.Text().c_str());
        break;
      }
      case 23: {
        const int32_t h = handle();
        const char* name = in.Pick(Names);
        KXPARSEADDVARIABLE(h, name, in.Pick(Formulas));
        break;
      }
      case 24: {  // a record the library takes over only when the store succeeds
        const int32_t h = handle();
        const char* name = in.Pick(Names);
        v = MakeRecord(in);
        // On any status but 1 the record still belongs to this function and must be freed here.
        // After a success, freeing it would release a payload the library now holds.
        if (KXSETVARIABLEPRIM(h, name, &v) != 1) KXFREEVALUE(&v);
        break;
      }
      case 25: {
        const size_t i = in.Byte() % NameCount;
        switch (in.Byte() % 5) {
          case 0: constantAdded(i, KXADDSTRINGCONSTANT(Names[i], in.Pick(Texts))); break;
          case 1: constantAdded(i, KXPARSEADDCONSTANT(Names[i], in.Pick(Formulas))); break;
          case 2: constantAdded(i, KXADDDATECONSTANT(Names[i], 728652.5)); break;
          case 3: constantAdded(i, KXADDBOOLEANCONSTANT(Names[i], in.Byte())); break;
          default: {
            v = MakeRecord(in);
            // The status is kept because it answers two questions: whether the record must be
            // freed here and whether the constant must be removed later.
            const int16_t status = KXADDCONSTANTPRIM(Names[i], &v);
            if (status != 1) KXFREEVALUE(&v);
            constantAdded(i, status);
          }
        }
        break;
      }
      case 26: {
        const char* name = in.Pick(Names);
        if (KXGETCONSTANTPRIM(name, &v) == 1) {
          // Copy and original are both freed, so the copy must have a payload of its own.
          TExprValue copy = KXCOPYVALUE(&v);
          KXFREEVALUE(&copy);
          KXFREEVALUE(&v);
        }
        // The buffer may be null while the size is not zero, and either way the size stays below
        // the buffer's 300 bytes.
        KXGETCONSTASSTRING(name, in.Byte() & 1 ? buffer : nullptr, in.Byte());
        break;
      }
      case 27: {
        const int32_t h = handle();
        KXGETEXPRESSION(h, buffer, in.Byte());
        if (in.Byte() & 1) KXCLEAREXPRESSION(h);
        break;
      }
      case 28: {
        const int32_t h = handle();
        const char* name = in.Pick(Names);
        double x;
        int32_t n;
        int16_t b;
        // One name goes through all the typed getters, so a variable is also asked for as types it
        // does not have.
        KXGETINTEGERVARIABLE(h, name, &n);
        KXGETFLOATVARIABLE(h, name, &x);
        KXGETBOOLEANVARIABLE(h, name, &b);
        KXGETDATEVARIABLE(h, name, &x);
        KXGETSTRINGVARIABLE(h, name, buffer, in.Byte());
        KXGETVARASSTRING(h, name, in.Byte() & 1 ? buffer : nullptr, 255);
        break;
      }
      case 29: {
        char signature[32];
        uint8_t minArgs;
        KXGETFUNCTIONPROTO(in.Pick(Names), 0, signature, &minArgs);
        // HOSTFN2 comes and goes with cases 13 and 14, so this lookup meets it both registered and
        // missing.
        KXGETFUNCTIONPROTO("HOSTFN2", 0, signature, &minArgs);
        KXGETFUNCTIONCOUNT();
        break;
      }
      case 30: KXENUMFUNCTIONS(in.Byte() & 1 ? CountFunction : nullptr, in.Byte()); break;
      case 31: KXSETBOOLEANVARIABLE(handle(), in.Pick(Names), in.Byte()); break;
      case 32: KXSETDATEVARIABLE(handle(), in.Pick(Names), 728652.0 + in.Byte()); break;
      case 33:  // ids no function of this input has: built-ins refuse, unknown ones do nothing
        KXUNREGISTERFUNCTION(
            static_cast<int16_t>(in.Byte() & 1 ? 6990 + in.Byte() : 30000 + in.Byte()));
        break;
    }
  }
  // Leave the library as this input found it.
  for (int32_t h : handles) KXFREEEXPRESSION(h);
  // The functions go after the handles, so that no formula in the list still refers to a function
  // being removed.
  for (int16_t id : functions) KXUNREGISTERFUNCTION(id);
  for (size_t i = 0; i < NameCount; ++i)
    if (constantsAdded[i]) KXFREECONSTANT(Names[i]);
  return 0;
}

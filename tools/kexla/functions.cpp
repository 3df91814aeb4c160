// --functions: the library's function list with prototypes and result types.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "modes.h"

namespace kexla {

namespace {

// Signature holds one letter per parameter, and the first MinArgs of them are required.
struct TFunctionInfo {
  std::string Name;
  int ResultType;
  std::string Signature;
  int MinArgs;
};

// The enumeration callback has only a 32-bit cookie, too small for a pointer.
std::vector<TFunctionInfo>* Collected = nullptr;

// Runs once per function while KXENUMFUNCTIONS is under way, so Collected must be set by then. A
// null name or signature is stored as empty text, since a std::string can't be built from null.
void CollectFunction(const char* Name, uint8_t ResultType, const char* Signature,
                     uint8_t MinArgs, int32_t) {
  Collected->push_back({Name ? Name : "", ResultType, Signature ? Signature : "", MinArgs});
}

std::vector<TFunctionInfo> EnumerateFunctions() {
  std::vector<TFunctionInfo> functions;
  Collected = &functions;
  KXENUMFUNCTIONS(&CollectFunction, 0);
  // The vector is a local, so the pointer must not outlive this call.
  Collected = nullptr;
  std::sort(functions.begin(), functions.end(),
            [](const TFunctionInfo& A, const TFunctionInfo& B) { return A.Name < B.Name; });
  return functions;
}

// Folds only a-z, so the match doesn't depend on the locale.
bool SameName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    char a = A[i], b = B[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// ATAN2(F, F) -> Float; optional parameters in brackets: LOG(F[, I]), RAND([I, I, I]).
std::string Prototype(const TFunctionInfo& Function) {
  std::string text = Function.Name + "(";
  for (size_t i = 0; i < Function.Signature.size(); ++i) {
    // With signature "FI" and MinArgs 1, the bracket opens at i = 1, ahead of the comma, which
    // gives "F[, I". With MinArgs 0 it opens before the first letter.
    const bool firstOptional = static_cast<int>(i) == Function.MinArgs;
    if (firstOptional) text += "[";
    if (i > 0) text += ", ";
    text += Function.Signature[i];
  }
  // Closes the bracket under the same condition that opened it: some parameter lies beyond
  // MinArgs.
  if (static_cast<int>(Function.Signature.size()) > Function.MinArgs) text += "]";
  return text + ") -> " + TypeName(Function.ResultType);
}

}  // namespace

int RunFunctions(const TOptions& Options) {
  const std::vector<TFunctionInfo> functions = EnumerateFunctions();
  if (Options.Positionals.empty()) {
    for (const TFunctionInfo& function : functions) std::printf("%s\n", Prototype(function).c_str());
    return ExitOk;
  }
  int exitStatus = ExitOk;
  for (const std::string& name : Options.Positionals) {
    // Room for any signature the library can hold, not only the built-ins' 17 letters.
    char signature[1024] = "";
    uint8_t minArgs = 0;
    const int16_t status = KXGETFUNCTIONPROTO(name.c_str(), 0, signature, &minArgs);
    // The prototype call gives no result type, so that comes from the enumerated list.
    const auto found = std::find_if(functions.begin(), functions.end(),
                                    [&](const TFunctionInfo& F) { return SameName(F.Name, name); });
    if (status != 1 || found == functions.end()) {
      TFailure failure;
      // A status of 1 here means the name is absent from the list, so 13 is reported instead.
      failure.Status = status != 1 ? status : 13;
      failure.Context = name;
      ReportFailure(failure);
      // One failed name sets the exit status, but the names after it are still printed.
      exitStatus = ExitFailed;
      continue;
    }
    TFunctionInfo function = *found;
    function.Signature = signature;
    function.MinArgs = minArgs;
    std::printf("%s\n", Prototype(function).c_str());
  }
  return exitStatus;
}

}  // namespace kexla

// --refs: the names each formula uses, one line a name, without evaluating anything.
#include <cstdio>
#include <string>
#include <vector>

#include "modes.h"

namespace kexla {

namespace {

// Lists the names that formulas refer to by asking the library for them, without evaluating the
// formulas. Both the listing mode and the collector of host names go through ListReferences, which
// owns the buffer sizing and turns a failed call into a TFailure. The mode prints that failure and
// carries on, while the collector drops it. Kinds without a label of their own print as "unknown".
const char* KindName(uint8_t Kind) {
  switch (Kind) {
    case KX_REF_OWN_VARIABLE: return "own";
    case KX_REF_HOST_VARIABLE: return "host";
    case KX_REF_BRACKETED: return "bracketed";
    case KX_REF_CONSTANT: return "constant";
    case KX_REF_FUNCTION: return "function";
    case KX_REF_HOST_FUNCTION: return "host function";
    default: return "unknown";
  }
}

}  // namespace

// On success Out holds exactly the references found, possibly none. On failure it is empty and
// Failure carries the status, formula and position; Failure is left untouched on success.
bool ListReferences(int32_t Handle, const std::string& Formula, std::vector<KXReference>& Out,
                    TFailure& Failure) {
  int16_t count = 0, position = -1;
  Out.assign(64, KXReference{});
  int16_t status = KXGETTEXTREFERENCES(Handle, Formula.c_str(), Out.data(),
                                       static_cast<int16_t>(Out.size()), &count, &position);
  // The first call offers 64 entries. If it succeeds but reports more, say 70, the buffer is
  // rebuilt with 70 and the call repeated, since the resize below would otherwise pad the list
  // with blank entries.
  if (status == 1 && count > static_cast<int16_t>(Out.size())) {
    Out.assign(static_cast<size_t>(count), KXReference{});
    status = KXGETTEXTREFERENCES(Handle, Formula.c_str(), Out.data(), count, &count, &position);
  }
  if (status != 1) {
    Out.clear();
    Failure.Status = status;
    Failure.Formula = Formula;
    Failure.Position = position;
    return false;
  }
  Out.resize(static_cast<size_t>(count));
  return true;
}

// Names come back in formula order and are not deduplicated, so a caller that needs each name once
// must filter them itself.
std::vector<std::string> HostNamesUsed(const std::vector<std::string>& Formulas) {
  std::vector<std::string> names;
  for (const std::string& formula : Formulas) {
    std::vector<KXReference> references;
    TFailure ignored;  // a formula that does not parse fails when it is compiled
    if (!ListReferences(KX_NO_HANDLE, formula, references, ignored)) continue;
    for (const KXReference& reference : references)
      if (reference.Kind == KX_REF_UNKNOWN || reference.Kind == KX_REF_BRACKETED)
        names.push_back(reference.Name);
  }
  return names;
}

// One bad formula does not stop the rest, but it fixes the exit status at ExitFailed even if later
// ones succeed.
int RunReferences(const TOptions& Options, TCalculator& Calculator) {
  int exitStatus = ExitOk;
  const bool several = Options.Positionals.size() > 1;
  for (const std::string& formula : Options.Positionals) {
    if (several) std::printf("%s:\n", formula.c_str());
    std::vector<KXReference> references;
    TFailure failure;
    if (!ListReferences(Calculator.Expression(), formula, references, failure)) {
      ReportFailure(failure);
      exitStatus = ExitFailed;
      continue;
    }
    // Name, kind, type, and whether the formula assigns it, tab-separated.
    for (const KXReference& reference : references)
      std::printf("%s\t%s\t%s\t%s\n", reference.Name, KindName(reference.Kind),
                  reference.Type == KX_NOVALUE ? "-" : TypeName(reference.Type).c_str(),
                  reference.Flags & KX_REF_ASSIGNED ? "assigned" : "-");
  }
  return exitStatus;
}

}  // namespace kexla

// Exported functions for what a formula refers to: the names of a handle's formula, or of
// any text, with their kinds and types.
#include <algorithm>
#include <cstring>
#include <vector>

#include "api/boundary.h"
#include "api/expression/on_handle.h"
#include "compiler/references.h"

using kx::StatusOk;
using kx::TReference;
using kx::TSession;

namespace {

// A text that does not compile throws, with ErrorPos set, for the boundary to report.
std::vector<TReference> Collect(TSession* Expression, std::string_view Text,
                                int16_t& ErrorPos) {
  if (Expression == nullptr) {
    kx::TBufParser parser;  // the library's names only
    return kx::CollectReferences(parser, Text.data(), Text.size(), ErrorPos);
  }
  // Resolving asks the host, which must not reach a compilation of this handle meanwhile.
  if (Expression->InUse()) throw kx::EKXException(kx::StatusInvalidCallback);
  kx::TBufParser parser;
  Expression->InstallHooks(parser);  // names resolve as the handle's next compilation's do
  return kx::CollectReferences(parser, Text.data(), Text.size(), ErrorPos);
}

int16_t Deliver(const std::vector<TReference>& List, KXReference* References,
                int16_t MaxCount, int16_t* Count) {
  const std::size_t room = References == nullptr || MaxCount < 0 ? 0 : MaxCount;
  for (std::size_t i = 0; i < std::min(room, List.size()); ++i) {
    const TReference& item = List[i];
    KXReference& out = References[i];
    std::memset(&out, 0, sizeof out);
    kx::CopyToBuffer(out.Name, sizeof out.Name - 1, item.Name);
    out.Kind = static_cast<uint8_t>(item.Kind);
    out.Type = static_cast<uint8_t>(item.Type);
    out.Flags = item.Assigned ? KX_REF_ASSIGNED : 0;
    out.Position = static_cast<int16_t>(item.Position);
  }
  if (Count != nullptr) *Count = static_cast<int16_t>(List.size());
  return StatusOk;
}

}  // namespace

extern "C" {

KX_API int16_t KXGETREFERENCES(int32_t Handle, KXReference* References, int16_t MaxCount,
                               int16_t* Count) {
  if (Count != nullptr) *Count = 0;
  return kx::OnHandle(Handle, [&](TSession& expression) -> int16_t {
    if (!expression.HoldsText()) return expression.Status;  // 1, or why it failed
    const std::string text = expression.GetText();
    int16_t position = -1;  // this export reports no position
    return Deliver(Collect(&expression, text, position), References, MaxCount, Count);
  });
}

KX_API int16_t KXGETTEXTREFERENCES(int32_t Handle, const char* Formula,
                                   KXReference* References, int16_t MaxCount, int16_t* Count,
                                   int16_t* ErrorPos) {
  if (Count != nullptr) *Count = 0;
  if (ErrorPos != nullptr) *ErrorPos = -1;
  // Reading one character past the longest formula is enough to refuse a longer one.
  const std::string_view text = kx::HostText(Formula, kx::MaxFormulaLength + 1);
  int16_t position = -1;
  auto run = [&](TSession* expression) -> int16_t {
    // Set before a failure goes on to the boundary, which turns it into the status.
    return Deliver(Collect(expression, text, ErrorPos != nullptr ? *ErrorPos : position),
                   References, MaxCount, Count);
  };
  if (static_cast<int16_t>(Handle) == KX_NO_HANDLE)
    return kx::Guarded([&] { return run(nullptr); });
  return kx::OnHandle(Handle, [&](TSession& expression) { return run(&expression); });
}

}  // extern "C"

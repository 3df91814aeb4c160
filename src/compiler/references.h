// What a formula refers to: each name it uses, resolved as compiling resolves it, in the
// order of first use, without the formula having to compile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "value/value.h"

namespace kx {

class TBufParser;

// The codes hosts see; their order is part of the interface.
enum class TReferenceKind : uint8_t {
  OwnVariable = 1,
  HostVariable = 2,
  Bracketed = 3,  // a [bracketed] name, whoever resolves it; Type NoValue when nobody does
  Constant = 4,
  Function = 5,
  HostFunction = 6,
  Unknown = 7,
};

struct TReference {
  std::string Name;  // upper case; variables (and unknown names) cut to 32 characters
  TReferenceKind Kind;
  TValueType Type;   // a function's result type; NoValue where nothing is known
  bool Assigned;     // some use is the target of ":="
  int32_t Position;  // 1-based index of the first use's first character
};

// Parser: a parser nobody else uses, with the resolving hooks a compilation by the same
// owner would install. Each name is resolved once, by those hooks, in text order (host
// code may run); the grammar is then checked with the answers replayed. A name nobody
// knows stands in as an ANY variable (or, before "(", as a function taking anything), so
// the rest is still checked; type mismatches are not reported once an unknown name is in
// the formula, since its type might have fitted. A text that does not compile throws what
// compiling it throws, once ErrorPos holds the position compiling gives (1-based); ErrorPos
// is -1 otherwise.
std::vector<TReference> CollectReferences(TBufParser& Parser, const char* Text,
                                          std::size_t Length, int16_t& ErrorPos);

}  // namespace kx

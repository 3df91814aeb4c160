// Collecting a formula's names: one pass of the tokenizer resolves every name through the
// owner's hooks, a second compiles the text with those answers replayed, for its failure.
#include "compiler/references.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "compiler/parser.h"
#include "eval/evaluator.h"
#include "platform/alphabet.h"
#include "symbols/routines.h"
#include "symbols/symbol_table.h"
#include "value/ascii.h"
#include "value/status.h"

namespace kx {

namespace {

// Variables are looked up on this many characters, functions and constants on 50.
constexpr std::size_t VariableNameLength = 32;

bool IsBlank(char C) { return C == '\t' || C == '\n' || C == '\r' || C == ' '; }

// One identifier or bracketed name of the text, with the answer its resolution gave.
struct TOccurrence {
  std::string Name;      // as the tokenizer reads it; bracketed: "[text]"
  int32_t Start = 0;     // its first character
  int32_t End = 0;       // the parser's position once it was read: how replay finds it
  uint8_t Token = TokenUnresolved;  // the classification; a bracketed name keeps 39
  bool Bracketed = false;
  std::string Resolved;  // the text a compiled variable would carry
  intptr_t Data = 0;
  std::shared_ptr<TOwnVariable> Own;  // the own variable it resolved to, or null
  TValueType Type = TValueType::NoValue;
  std::shared_ptr<const TFuncdef> Routine;  // a copy: host code may unregister the original
  bool Assigned = false;   // followed by ":="
  bool BeforeCall = false; // followed by "("

  bool Known() const {
    return Bracketed ? Type != TValueType::NoValue : Token != TokenUnresolved;
  }
  bool IsReference() const {
    return Bracketed || Token == TokenVariable || Token == TokenConstant ||
           Token == TokenFunction || Token == TokenUnresolved;
  }
};

// Reads every token, resolving names as compiling would. Stops at the first failure of the
// tokenizer; the replayed compilation reports it. A name whose resolution a hook refused
// (a host's find callback that does not know it) is unknown.
std::vector<TOccurrence> ReadNames(TBufParser& Parser, const char* Text, std::size_t Length) {
  std::vector<TOccurrence> names;
  std::size_t first = 0;
  while (first < Length && IsBlank(Text[first])) ++first;
  int32_t start = static_cast<int32_t>(first) + 1;
  TOccurrence* previous = nullptr;  // the name read just before, while it is the last token
  for (bool started = false;;) {
    bool refused = false;
    try {
      if (started) {
        Parser.SkipBlanks();  // NextToken would skip them too: this only learns the start
        start = Parser.GetPosition();
        Parser.NextToken();
      } else {
        started = true;
        Parser.SetInput(Text, Length);
      }
    } catch (const EKXParserError&) {
      break;
    } catch (const EKXException&) {
      refused = true;
    }
    const int32_t end = Parser.GetPosition();
    const bool identifier = start >= 1 && static_cast<std::size_t>(start) <= Length &&
                            IsCharAlpha(static_cast<unsigned char>(Text[start - 1]));
    // Nothing consumed (a letter that cannot be part of a name): the compilation stops here.
    if ((identifier || refused) && end <= start) break;
    if (refused && !identifier) break;
    const uint8_t token = refused ? TokenUnresolved : Parser.Token;
    if (!refused && token == TokenEnd) break;
    if (previous != nullptr && token == TokenAssign) previous->Assigned = true;
    if (previous != nullptr && token == TokenOpen) previous->BeforeCall = true;
    previous = nullptr;
    if (!identifier && token != TokenBracketed) continue;

    TOccurrence name;
    name.Start = start;
    name.End = end;
    name.Token = token;
    if (identifier) {
      const std::size_t span = std::min<std::size_t>(end - start, MaxStringLength);
      name.Name.reserve(span);
      for (std::size_t i = 0; i < span; ++i) name.Name += AsciiUpper(Text[start - 1 + i]);
      if (token == TokenVariable) {
        name.Resolved = Parser.TokenText;
        name.Data = Parser.TokenData;
        name.Own = Parser.TokenOwn;
        name.Type = Parser.TokenType;
      } else if (token == TokenConstant) {
        name.Type = Parser.TokenType;
      } else if (token == TokenFunction && Parser.TokenData != 0) {
        const TFuncdef& routine = *reinterpret_cast<const TFuncdef*>(Parser.TokenData);
        name.Routine = std::make_shared<const TFuncdef>(routine);
        name.Type = routine.ResultType;
      }
    } else {
      name.Bracketed = true;
      name.Name = "[" + Parser.TokenText + "]";
      name.Resolved = name.Name;
      if (Parser.OnFindBracketed) {
        TVariableBinding binding;
        try {
          Parser.OnFindBracketed.Proc(Parser.OnFindBracketed.Context, Parser, name.Resolved,
                                      binding, name.Type);
        } catch (const EKXException&) {
          name.Type = TValueType::NoValue;
        }
        name.Data = binding.VarData;
        name.Own = std::move(binding.Own);
      }
      if (name.Type == TValueType::NoValue) {
        name.Resolved = name.Name;
        name.Data = 0;
        name.Own.reset();
      }
    }
    names.push_back(std::move(name));
    previous = &names.back();
  }
  return names;
}

// Stands in for a function nobody knows: any sixteen arguments or fewer, any result.
void CallNothing(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t) {}
const TFuncdef& AnyFunction() {
  static const TFuncdef routine(&CallNothing, TValueType::ANY, "AAAAAAAAAAAAAAAA", 0);
  return routine;
}

// Answers the second pass's parser from the first pass's record.
struct TReplay {
  const std::vector<TOccurrence>& Names;
  std::size_t Next = 0;

  const TOccurrence* At(int32_t End, bool Bracketed) {
    while (Next < Names.size() && Names[Next].End < End) ++Next;
    if (Next == Names.size() || Names[Next].End != End || Names[Next].Bracketed != Bracketed)
      return nullptr;
    return &Names[Next];
  }
};

void ReplayIdentifier(void* Context, TParserBase& Sender, const std::string&, uint8_t& Token,
                      TValueType& ValueType, intptr_t& Data) {
  const TOccurrence* name = static_cast<TReplay*>(Context)->At(Sender.GetPosition(), false);
  if (name == nullptr) return;  // not expected; the defaults then resolve it
  switch (name->Token) {
    case TokenVariable:
      Sender.TokenText = name->Resolved;
      Sender.TokenOwn = name->Own;
      ValueType = name->Type;
      Data = name->Data;
      Token = TokenVariable;
      return;
    case TokenFunction:
      Data = reinterpret_cast<intptr_t>(name->Routine.get());  // null gives 13, as compiling
      Token = TokenFunction;
      return;
    case TokenConstant:
      ValueType = name->Type;
      Token = TokenConstant;
      return;
    case TokenUnresolved:
      if (name->BeforeCall) {
        Data = reinterpret_cast<intptr_t>(&AnyFunction());
        Token = TokenFunction;
      } else {
        ValueType = TValueType::ANY;
        Token = TokenVariable;
      }
      return;
    default:
      Token = name->Token;  // a keyword, or whatever a hook made of the name
  }
}

void ReplayBracketed(void* Context, TParserBase& Sender, std::string& Name,
                     TVariableBinding& Binding, TValueType& ValueType) {
  const TOccurrence* name = static_cast<TReplay*>(Context)->At(Sender.GetPosition(), true);
  if (name == nullptr) return;
  if (name->Type == TValueType::NoValue) {
    ValueType = TValueType::ANY;
    return;
  }
  Name = name->Resolved;
  Binding.VarData = name->Data;
  Binding.Own = name->Own;
  ValueType = name->Type;
}

// True inside a catch when the failure being handled is a type mismatch.
bool IsTypeMismatch() {
  try {
    throw;
  } catch (const EKXException& e) {
    return e.Code == StatusTypeMismatch;
  } catch (...) {
    return false;
  }
}

// Compiles the text with the recorded answers. A failure goes on to the caller as
// compiling raised it, with ErrorPos set, unless it is a mismatch an unknown name before
// it may have caused.
void CheckGrammar(const TBufParser& Owner, const std::vector<TOccurrence>& Names,
                  const char* Text, std::size_t Length, int16_t& ErrorPos) {
  TReplay replay{Names};
  TBufParser parser;
  parser.OnClassifyIdentifier = {&ReplayIdentifier, &replay};
  parser.OnFindBracketed = {&ReplayBracketed, &replay};
  parser.OnFindConstant = Owner.OnFindConstant;
  parser.OnScanChar = Owner.OnScanChar;
  try {
    parser.CompileText(Text, Length);
  } catch (...) {  // the evaluator's and the conversions' failures too, as compiling gives them
    const int16_t position = std::max<int16_t>(-1, parser.FailurePosition());
    // An unknown name stood in as ANY; a mismatch found after it may be its doing.
    const bool guessed = std::any_of(Names.begin(), Names.end(), [&](const TOccurrence& name) {
      return name.IsReference() && !name.Known() && name.Start < position;
    });
    if (guessed && IsTypeMismatch()) return;
    ErrorPos = position;
    throw;
  }
}

TReferenceKind KindOf(const TOccurrence& Name) {
  if (Name.Bracketed) return TReferenceKind::Bracketed;
  switch (Name.Token) {
    case TokenVariable:
      return Name.Own != nullptr ? TReferenceKind::OwnVariable : TReferenceKind::HostVariable;
    case TokenConstant: return TReferenceKind::Constant;
    case TokenFunction:
      return Name.Routine != nullptr && Name.Routine->Id >= FirstHostId
                 ? TReferenceKind::HostFunction
                 : TReferenceKind::Function;
    default: return TReferenceKind::Unknown;
  }
}

// Names of the symbol table keep their length (it compares 50 characters); everything
// looked up as a variable is known by its first 32, as the host's find callback sees it.
std::string ReportedName(const TOccurrence& Name, TReferenceKind Kind) {
  if (Kind == TReferenceKind::Constant || Kind == TReferenceKind::Function ||
      Kind == TReferenceKind::HostFunction)
    return Name.Name;
  return Name.Name.substr(0, VariableNameLength);
}

// Uses of one name collapse into one record: symbol-table names compare on 50 characters,
// the others as reported; bracketed names never meet plain ones.
std::string DedupeKey(const std::string& Reported, TReferenceKind Kind) {
  switch (Kind) {
    case TReferenceKind::Constant:
    case TReferenceKind::Function:
    case TReferenceKind::HostFunction:
      return "S" + Reported.substr(0, SignificantNameLength);
    case TReferenceKind::Bracketed:
      return "B" + Reported;
    default:
      return "V" + Reported;
  }
}

}  // namespace

std::vector<TReference> CollectReferences(TBufParser& Parser, const char* Text,
                                          std::size_t Length, int16_t& ErrorPos) {
  ErrorPos = -1;
  std::vector<TReference> references;
  if (Text == nullptr) Length = 0;
  if (Text == nullptr) Text = "";
  const std::vector<TOccurrence> names = ReadNames(Parser, Text, Length);
  CheckGrammar(Parser, names, Text, Length, ErrorPos);
  std::unordered_map<std::string, std::size_t> seen;
  for (const TOccurrence& name : names) {
    if (!name.IsReference()) continue;
    const TReferenceKind kind = KindOf(name);
    std::string reported = ReportedName(name, kind);
    const auto [at, added] = seen.emplace(DedupeKey(reported, kind), references.size());
    if (!added) {
      TReference& same = references[at->second];
      same.Assigned = same.Assigned || name.Assigned;
      continue;
    }
    references.push_back({std::move(reported), kind, name.Type, name.Assigned, name.Start});
  }
  return references;
}

}  // namespace kx

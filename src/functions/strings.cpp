// Built-in functions: the text functions, and IIF, which is registered with them.
#include <cstdint>
#include <string>
#include <string_view>

#include "functions/builtin_table.h"
#include "functions/builtins.h"
#include "functions/group_rows.h"
#include "value/ascii.h"

namespace kx {

namespace {

// Arguments arrive converted to the declared types; strings are at most 255 characters,
// so every std::string below stays small.
std::string_view Text(const TExprValue& Arg) { return TPasView(Arg.Payload.String).View(); }

// Counts, widths and word numbers of FIRST, LAST, EXTRACT and the PAD functions: the low
// 8 bits of the Integer (300 acts as 44, -1 as 255).
uint8_t Low8(const TExprValue& Arg) {
  return static_cast<uint8_t>(static_cast<uint32_t>(Arg.Payload.Integer));
}

// The character an argument supplies is its first one. An empty argument supplies the
// blank, the natural filler for trimming and padding.
char FirstCharOr(const TExprValue& Arg, char Fallback) {
  const std::string_view text = Text(Arg);
  return text.empty() ? Fallback : text[0];
}

// The optional trim character: a blank unless the second argument is given.
char TrimChar(uint8_t ArgCount, const TExprValue* Args) {
  return ArgCount >= 2 ? FirstCharOr(Args[1], ' ') : ' ';
}

void SetString(TExprValue* Result, std::string_view Value) { MakeString(*Result, Value); }

void Clean(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  std::string out;
  for (const char c : Text(Args[0])) {
    const unsigned char code = static_cast<unsigned char>(c);
    if (code >= 32 && code <= 126) out += c;
  }
  SetString(Result, out);
}

// True when C is one of the separator characters.
bool IsSeparator(char C, std::string_view Separators) {
  return Separators.find(C) != std::string_view::npos;
}

// Calls Visit(word) for each maximal run of non-separators, in order, until it returns false.
template <class TVisit>
void ForEachWord(std::string_view S, std::string_view Separators, TVisit&& Visit) {
  std::size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && IsSeparator(S[i], Separators)) ++i;
    if (i == S.size()) return;
    const std::size_t start = i;
    while (i < S.size() && !IsSeparator(S[i], Separators)) ++i;
    if (!Visit(S.substr(start, i - start))) return;
  }
}

void Extract(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const uint8_t wanted = Low8(Args[0]);
  std::string_view found;
  uint8_t number = 0;
  if (wanted > 0) {
    ForEachWord(Text(Args[1]), Text(Args[2]), [&](std::string_view Word) {
      if (++number < wanted) return true;
      found = Word;
      return false;
    });
  }
  SetString(Result, found);
}

void WordCount(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  int32_t count = 0;
  ForEachWord(Text(Args[0]), Text(Args[1]), [&](std::string_view) { return ++count, true; });
  MakeInteger(*Result, count);
}

void First(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  SetString(Result, Text(Args[1]).substr(0, Low8(Args[0])));
}

void Last(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const std::string_view s = Text(Args[1]);
  const std::size_t n = Low8(Args[0]);
  SetString(Result, n >= s.size() ? s : s.substr(s.size() - n));
}

void Lower(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  std::string out(Text(Args[0]));
  for (char& c : out) c = AsciiLower(c);
  SetString(Result, out);
}

void Upper(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  std::string out(Text(Args[0]));
  for (char& c : out) c = AsciiUpper(c);
  SetString(Result, out);
}

std::string_view TrimLeft(std::string_view S, char C) {
  while (!S.empty() && S.front() == C) S.remove_prefix(1);
  return S;
}

std::string_view TrimRight(std::string_view S, char C) {
  while (!S.empty() && S.back() == C) S.remove_suffix(1);
  return S;
}

void LTrim(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  SetString(Result, TrimLeft(Text(Args[0]), TrimChar(ArgCount, Args)));
}

void RTrim(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  SetString(Result, TrimRight(Text(Args[0]), TrimChar(ArgCount, Args)));
}

void Trim(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const char c = TrimChar(ArgCount, Args);
  SetString(Result, TrimRight(TrimLeft(Text(Args[0]), c), c));
}

// With two arguments the second is a count from the start, not a start position.
void Mid(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const std::string_view s = Text(Args[0]);
  const int32_t a = Low16(Args[1]);
  if (ArgCount < 3) {
    SetString(Result, a <= 0 ? std::string_view() : s.substr(0, static_cast<std::size_t>(a)));
    return;
  }
  const int32_t start = a < 1 ? 1 : a;
  const int32_t count = Low16(Args[2]) < 0 ? 0 : Low16(Args[2]);
  if (static_cast<std::size_t>(start) > s.size()) {
    SetString(Result, {});
    return;
  }
  SetString(Result, s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

// Count copies of the pad character.
std::string Padding(std::size_t Count, char Pad) { return std::string(Count, Pad); }

void PadCenter(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const std::string_view s = Text(Args[0]);
  const std::size_t width = Low8(Args[1]);
  if (s.size() > width) {
    SetString(Result, s);  // uncut, unlike the other two
    return;
  }
  std::string out = Padding(width, FirstCharOr(Args[2], ' '));
  out.replace((width - s.size()) / 2, s.size(), s);
  SetString(Result, out);
}

// Left-aligned: the text, then the pad characters.
void PadLeft(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const std::string_view s = Text(Args[0]);
  const std::size_t width = Low8(Args[1]);
  if (s.size() >= width) {
    SetString(Result, s.substr(0, width));
    return;
  }
  SetString(Result, std::string(s) + Padding(width - s.size(), FirstCharOr(Args[2], ' ')));
}

// Right-aligned: the pad characters, then the text.
void PadRight(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const std::string_view s = Text(Args[0]);
  const std::size_t width = Low8(Args[1]);
  if (s.size() >= width) {
    SetString(Result, s.substr(0, width));
    return;
  }
  SetString(Result, Padding(width - s.size(), FirstCharOr(Args[2], ' ')) + std::string(s));
}

// Only a blank opens a word, and whatever character follows it uses the opening up, so a
// digit or a second blank leaves the next letter in lower case.
void Proper(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  std::string out(Text(Args[0]));
  bool wordStart = true;
  for (char& c : out) {
    c = AsciiLower(c);
    if (wordStart) {
      c = AsciiUpper(c);
      wordStart = false;
    } else if (c == ' ') {
      wordStart = true;
    }
  }
  SetString(Result, out);
}

// Replacements are not scanned again; the text stops growing at 255 characters.
void Replace(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const std::string_view s = Text(Args[0]);
  const std::string_view search = Text(Args[1]);
  const std::string_view replacement = Text(Args[2]);
  if (search.empty()) {
    SetString(Result, s);
    return;
  }
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = s.find(search); at != std::string_view::npos && out.size() < MaxStringLength;
       at = s.find(search, from)) {
    out.append(s.substr(from, at - from)).append(replacement);
    from = at + search.size();
  }
  if (out.size() < MaxStringLength) out.append(s.substr(from));
  SetString(Result, out);  // cut to 255
}

// Only the first character repeats. The count is signed 16 bits: above 255 it is 255, a
// negative count uses its low 8 bits. An empty text has no character to repeat.
void Replicate(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const std::string_view s = Text(Args[0]);
  const int16_t n = Low16(Args[1]);
  const std::size_t count = n > 255 ? 255 : static_cast<uint8_t>(n);
  SetString(Result, s.empty() ? std::string() : Padding(count, s[0]));
}

// The digit of a letter, or 0 for the characters that leave none.
char SoundexDigit(char C) {
  switch (C) {
    case 'B': case 'F': case 'P': case 'V': return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
    case 'D': case 'T': return '3';
    case 'L': return '4';
    case 'M': case 'N': return '5';
    case 'R': return '6';
    default: return 0;
  }
}

// Neither padded nor cut to four; vowels leave no digit, so equal digits merge across
// them, and the first digit is compared with the first letter, never merged with it.
std::string Soundex(std::string_view S) {
  if (S.empty()) return std::string();
  std::string code(1, AsciiUpper(S[0]));
  for (const char c : S.substr(1))
    if (const char digit = SoundexDigit(AsciiUpper(c))) code += digit;
  std::string out(1, code[0]);
  for (std::size_t i = 1; i < code.size(); ++i)
    if (code[i] != code[i - 1]) out += code[i];
  return out;
}

void SoundexProc(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  SetString(Result, Soundex(Text(Args[0])));
}

void SoundAlike(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeBoolean(*Result, Soundex(Text(Args[0])) == Soundex(Text(Args[1])) ? 1 : 0);
}

// T goes before position P of S; a position past the end appends.
void Insert(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const std::string_view insert = Text(Args[0]);
  std::string out(Text(Args[1]));
  const int32_t p = Low16(Args[2]);
  const std::size_t at = p < 1 ? 0 : static_cast<std::size_t>(p - 1);
  out.insert(at > out.size() ? out.size() : at, insert);
  SetString(Result, out);  // cut to 255
}

// std::string_view compares as unsigned characters, shorter prefix first: the ordinal order.
void MaxStr(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  std::string_view best;
  for (uint8_t i = 0; i < ArgCount; ++i)
    if (Text(Args[i]) > best) best = Text(Args[i]);
  SetString(Result, best);
}

// Starts from the first argument, so the result is always one of the arguments; a start
// value (four characters of code 255) would win over arguments that all sort above it.
void MinStr(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  std::string_view best = ArgCount > 0 ? Text(Args[0]) : std::string_view();
  for (uint8_t i = 1; i < ArgCount; ++i)
    if (Text(Args[i]) < best) best = Text(Args[i]);
  SetString(Result, best);
}

void Length(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  MakeInteger(*Result, static_cast<int32_t>(Text(Args[0]).size()));
}

// The position counted in S of the first occurrence at or after the start; 0 for none.
void Find(uint8_t ArgCount, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  const std::string_view search = Text(Args[0]);
  const std::string_view s = Text(Args[1]);
  int32_t start = ArgCount >= 3 ? Low16(Args[2]) : 1;
  if (start < 1) start = 1;
  std::size_t at = std::string_view::npos;
  if (!search.empty() && static_cast<std::size_t>(start) <= s.size())
    at = s.find(search, static_cast<std::size_t>(start - 1));
  MakeInteger(*Result, at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1));
}

// Both branches are already evaluated; the result takes the type of the copied one.
void Iif(uint8_t, TExprValue* Args, TExprValue* Result, int16_t*, int32_t) {
  CopyValue(*Result, Args[0].Payload.Boolean != 0 ? Args[1] : Args[2]);
}

constexpr TBuiltinRow StringRows[] = {
    {BuiltinClean, TValueType::String, "s", 1, &Clean},
    {BuiltinExtract, TValueType::String, "iss", 3, &Extract},
    {BuiltinFirst, TValueType::String, "is", 2, &First},
    {BuiltinIif, TValueType::ANY, "baa", 3, &Iif},
    {BuiltinLast, TValueType::String, "is", 2, &Last},
    {BuiltinLower, TValueType::String, "s", 1, &Lower},
    {BuiltinLtrim, TValueType::String, "ss", 1, &LTrim},
    {BuiltinMid, TValueType::String, "sii", 2, &Mid},
    {BuiltinPadcenter, TValueType::String, "sis", 3, &PadCenter},
    {BuiltinPadleft, TValueType::String, "sis", 3, &PadLeft},
    {BuiltinPadright, TValueType::String, "sis", 3, &PadRight},
    {BuiltinProper, TValueType::String, "s", 1, &Proper},
    {BuiltinReplace, TValueType::String, "sss", 3, &Replace},
    {BuiltinReplicate, TValueType::String, "si", 2, &Replicate},
    {BuiltinRtrim, TValueType::String, "ss", 1, &RTrim},
    {BuiltinSoundalike, TValueType::Boolean, "ss", 2, &SoundAlike},
    {BuiltinSoundex, TValueType::String, "s", 1, &SoundexProc},
    {BuiltinInsert, TValueType::String, "ssi", 3, &Insert},
    {BuiltinMaxstr, TValueType::String, "ssssssssssssssss", 2, &MaxStr},
    {BuiltinMinstr, TValueType::String, "ssssssssssssssss", 2, &MinStr},
    {BuiltinLength, TValueType::Integer, "s", 1, &Length},
    {BuiltinFind, TValueType::Integer, "SSI", 2, &Find},
    {BuiltinTrim, TValueType::String, "ss", 1, &Trim},
    {BuiltinUpper, TValueType::String, "s", 1, &Upper},
    {BuiltinWordcount, TValueType::Integer, "ss", 2, &WordCount},
};
static_assert(sizeof StringRows / sizeof StringRows[0] == 25, "the text group has 25 functions");

}  // namespace

TRowSpan StringTableRows() { return RowsOf(StringRows); }

void RegisterStringFunctions() { RegisterRows(StringRows); }

}  // namespace kx

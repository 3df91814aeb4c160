// Error reports on standard error, in the library's own words.
#include "report.h"

#include <cstdio>

#include "kxeval.h"

namespace kexla {

// Turns type codes and failures into the text shown to the user. ReportFailure builds the message,
// falling back to StatusMessage when the failure has no text of its own, then prints the formula
// and the line from CaretLine. That line depends on two helpers: IsValidUtf8 decides whether the
// text is walked by character or by byte, and ColumnsOf gives the width of each decoded character.
// Type codes index a name table directly, so its order must match the library's numbering; a code
// such as 12 comes out as "type 12".
std::string TypeName(int Type) {
  static const char* const Names[] = {"Integer", "Boolean", "Char",   "Float",
                                      "String",  "Pointer", "PChar",  "Object",
                                      "Class",   "Date",    "BOOL",   "ANY"};
  if (Type >= 0 && Type < static_cast<int>(sizeof Names / sizeof Names[0])) return Names[Type];
  if (Type == KX_NOVALUE) return "NoValue";
  return "type " + std::to_string(Type);
}

std::string StatusMessage(int16_t Status) {
  char buffer[256];
  KXGETERRORSTRING(Status, buffer, sizeof buffer - 1);
  return buffer;
}

namespace {

// Terminal columns of a code point: East Asian wide and fullwidth forms take two,
// combining marks none (the common ranges; anything else one).
int ColumnsOf(uint32_t C) {
  struct TRange { uint32_t First, Last; };
  static const TRange Combining[] = {{0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD},
                                     {0x0610, 0x061A}, {0x064B, 0x065F}, {0x1AB0, 0x1AFF},
                                     {0x1DC0, 0x1DFF}, {0x200B, 0x200F}, {0x20D0, 0x20FF},
                                     {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
  static const TRange Wide[] = {{0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},
                                {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
                                {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},
                                {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
                                {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD}};
  // Both ends of a range are inclusive. The zero-width table is searched first, so it would win if
  // the two tables ever overlapped.
  for (const TRange& range : Combining)
    if (C >= range.First && C <= range.Last) return 0;
  for (const TRange& range : Wide)
    if (C >= range.First && C <= range.Last) return 2;
  return 1;
}

// The answer covers the whole text: a single bad byte makes CaretLine count every byte as one
// column. Empty text is valid.
bool IsValidUtf8(const std::string& Text) {
  size_t i = 0;
  while (i < Text.size()) {
    const unsigned char lead = static_cast<unsigned char>(Text[i]);
    size_t more = 0;
    // The lead byte gives the number of continuation bytes. 0x80 to 0xC1 and 0xF5 upwards cannot
    // start a character and are rejected.
    if (lead < 0x80) more = 0;
    else if (lead >= 0xC2 && lead <= 0xDF) more = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) more = 2;
    else if (lead >= 0xF0 && lead <= 0xF4) more = 3;
    else return false;
    // This must come before the loop below, which reads up to Text[i + more]. A lone 0xC3 at the
    // end gives more = 1 and is refused here.
    if (i + more >= Text.size()) return false;  // sequence cut off by the end
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(Text[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

}  // namespace

std::string CaretLine(const std::string& Formula, int Position) {
  if (Position < 0) return {};
  const bool utf8 = IsValidUtf8(Formula);
  std::string line;
  // Position is 1-based, so the bytes in front of it number one less. Positions 0 and 1 both put
  // the caret in the first column.
  const size_t before = Position > 1 ? static_cast<size_t>(Position - 1) : 0;
  for (size_t i = 0; i < before && i < Formula.size();) {
    const unsigned char c = static_cast<unsigned char>(Formula[i]);
    if (!utf8 || c < 0x80) {
      // Copying the tab lets the terminal move the caret line to the same tab stop as the formula
      // above it.
      line += c == '\t' ? '\t' : ' ';
      ++i;
      continue;
    }
    const size_t more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // further bytes. For E4 B8 AD the code grows from 0x4 to 0x138 to 0x4E2D, which is wide, so
    // two blanks are added and i moves on by three.
    uint32_t code = c & (0x3F >> more);
    for (size_t k = 1; k <= more && i + k < Formula.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(Formula[i + k]) & 0x3F);
    line.append(static_cast<size_t>(ColumnsOf(code)), ' ');
    i += more + 1;
  }
  // Positions past the end point one column after the last character.
  if (before > Formula.size()) line.append(before - Formula.size(), ' ');
  return line + '^';
}

void ReportFailure(const TFailure& Failure) {
  std::string head = "kexla: ";
  if (!Failure.Context.empty()) head += Failure.Context + ": ";
  if (!Failure.Message.empty()) {
    std::fprintf(stderr, "%s%s\n", head.c_str(), Failure.Message.c_str());
  } else {
    std::fprintf(stderr, "%serror %d: %s\n", head.c_str(), Failure.Status,
                 StatusMessage(Failure.Status).c_str());
  }
  // The formula and the caret line share the same two-blank indent; changing one without the other
  // would shift the caret. A negative position prints the formula alone.
  if (!Failure.Formula.empty()) {
    std::fprintf(stderr, "  %s\n", Failure.Formula.c_str());
    if (Failure.Position >= 0)
      std::fprintf(stderr, "  %s\n", CaretLine(Failure.Formula, Failure.Position).c_str());
  }
}

}  // namespace kexla

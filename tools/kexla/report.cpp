// Error reports on standard error, in the library's own words.
#include "report.h"

#include <cstdio>

#include "kxeval.h"

namespace kexla {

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

bool IsValidUtf8(const std::string& Text) {
  size_t i = 0;
  while (i < Text.size()) {
    const unsigned char lead = static_cast<unsigned char>(Text[i]);
    size_t more = 0;
    if (lead < 0x80) more = 0;
    else if (lead >= 0xC2 && lead <= 0xDF) more = 1;
    else if (lead >= 0xE0 && lead <= 0xEF) more = 2;
    else if (lead >= 0xF0 && lead <= 0xF4) more = 3;
    else return false;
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
  const size_t before = Position > 1 ? static_cast<size_t>(Position - 1) : 0;
  for (size_t i = 0; i < before && i < Formula.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(Formula[i]);
    if (utf8 && (c & 0xC0) == 0x80) continue;  // continuation byte: same column
    line += c == '\t' ? '\t' : ' ';
  }
  // Positions past the end point one column after the last character.
  if (before > Formula.size()) line.append(before - Formula.size(), ' ');
  return line + '^';
}

void ReportFailure(const TFailure& Failure) {
  std::string head = "kexla: ";
  if (!Failure.Context.empty()) head += Failure.Context + ": ";
  std::fprintf(stderr, "%serror %d: %s\n", head.c_str(), Failure.Status,
               StatusMessage(Failure.Status).c_str());
  if (!Failure.Formula.empty()) {
    std::fprintf(stderr, "  %s\n", Failure.Formula.c_str());
    if (Failure.Position >= 0)
      std::fprintf(stderr, "  %s\n", CaretLine(Failure.Formula, Failure.Position).c_str());
  }
}

}  // namespace kexla

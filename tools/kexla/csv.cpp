// CSV reading and writing.
#include "csv.h"

namespace kexla {

namespace {

size_t AfterByteOrderMark(const std::string& Text) {
  return Text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

}  // namespace

bool ParseCsv(const std::string& Text, char Delimiter, std::vector<TRecord>& Records,
              std::string& Error) {
  size_t i = AfterByteOrderMark(Text);
  TRecord record;
  std::string field;
  bool fieldStarted = false;  // something (even "") was read for the current field
  auto endField = [&] {
    record.push_back(field);
    field.clear();
    fieldStarted = false;
  };
  auto endRecord = [&] {
    const bool blank = record.empty() && !fieldStarted && field.empty();
    if (!blank) {
      endField();
      Records.push_back(record);
    }
    record.clear();
  };
  while (i < Text.size()) {
    const char c = Text[i];
    if (c == '"' && field.empty() && !fieldStarted) {
      fieldStarted = true;
      size_t j = i + 1;
      for (;;) {
        if (j >= Text.size()) {
          Error = "record " + std::to_string(Records.size() + 1) + ": unterminated quoted field";
          return false;
        }
        if (Text[j] == '"') {
          if (j + 1 < Text.size() && Text[j + 1] == '"') {
            field += '"';
            j += 2;
            continue;
          }
          break;
        }
        field += Text[j++];
      }
      i = j + 1;
      if (i < Text.size() && Text[i] != Delimiter && Text[i] != '\n' && Text[i] != '\r') {
        Error = "record " + std::to_string(Records.size() + 1) + ": text after a closing quote";
        return false;
      }
    } else if (c == Delimiter) {
      endField();
      ++i;
    } else if (c == '\n' || c == '\r') {
      endRecord();
      i += (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ? 2 : 1;
    } else {
      field += c;
      fieldStarted = true;
      ++i;
    }
  }
  endRecord();
  return true;
}

char DetectDelimiter(const std::string& Text) {
  bool inQuotes = false, comma = false, semicolon = false, tab = false;
  for (size_t i = AfterByteOrderMark(Text); i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == '\n' || c == '\r') break;
    comma = comma || c == ',';
    semicolon = semicolon || c == ';';
    tab = tab || c == '\t';
  }
  if (semicolon && !comma && !tab) return ';';
  if (tab && !comma && !semicolon) return '\t';
  return ',';
}

std::string CsvField(const std::string& Field, char Delimiter) {
  const std::string special = std::string("\"\r\n") + Delimiter;
  const bool quote = Field.find_first_of(special) != std::string::npos ||
                     (!Field.empty() && (Field.front() == ' ' || Field.back() == ' '));
  if (!quote) return Field;
  std::string out = "\"";
  for (char c : Field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace kexla

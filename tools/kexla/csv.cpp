// CSV reading and writing.
#include "csv.h"

namespace kexla {

namespace {

// A text shorter than three bytes compares unequal, so empty or short input gives 0.
size_t AfterByteOrderMark(std::string_view Text) {
  return Text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
}

}  // namespace

TCsvReader::TCsvReader(char* Text, size_t Size, char Separator)
    : At(Text + AfterByteOrderMark(std::string_view(Text, Size))), End(Text + Size),
      Delimiter(Separator) {
  *End = '\0';
  for (const char c : {Delimiter, '\n', '\r', '\0'}) Stops[static_cast<unsigned char>(c)] = true;
}

// Records counts finished records, so the one that fails is the next; blank lines are not counted,
// and the number can fall behind the line number.
TCsvReader::TStep TCsvReader::Failure(const char* Reason, std::string& Error) const {
  Error = "record " + std::to_string(Records + 1) + ": " + Reason;
  return TStep::Failed;
}

TCsvReader::TStep TCsvReader::Next(std::vector<std::string_view>& Fields, std::string& Error) {
  Fields.clear();
  // A line end where a record would start ends a blank line (unless it delimits fields).
  while (At < End && (*At == '\n' || *At == '\r') && *At != Delimiter) ++At;
  if (At >= End) return TStep::End;
  auto stops = [this](char C) { return C == Delimiter || C == '\n' || C == '\r'; };
  for (;;) {
    char* const start = At;
    if (At < End && *At == '"') {
      // Unescaped where it lies: the text only shrinks, so writing trails reading.
      char* out = At;
      char* in = At + 1;
      for (;;) {
        if (in >= End) return Failure("unterminated quoted field", Error);
        if (*in == '"') {
          if (in + 1 < End && in[1] == '"') {
            *out++ = '"';
            in += 2;
            continue;
          }
          break;
        }
        *out++ = *in++;
      }
      // Given "a""b",c the bytes a"b now lie from the opening quote on, and the NUL goes to offset
      // 3. It lands at the latest on the closing quote, so the delimiter after it is still there
      // to be checked.
      Fields.emplace_back(start, static_cast<size_t>(out - start));
      *out = '\0';
      At = in + 1;
      if (At < End && !stops(*At))
        return Failure("text after a closing quote", Error);
    } else {
      // The NUL past the end stops the scan without a bound check per byte.
      for (;;) {
        while (!Stops[static_cast<unsigned char>(*At)]) ++At;
        // With NUL as the delimiter, a NUL inside the text ends the field instead of being stepped
        // over.
        if (*At != '\0' || At >= End || Delimiter == '\0') break;
        ++At;  // a NUL inside the text
      }
      Fields.emplace_back(start, static_cast<size_t>(At - start));
    }
    if (At >= End) {
      *End = '\0';  // the byte past the text
      ++Records;
      return TStep::Record;
    }
    // Kept before the NUL that ends an unquoted field overwrites it, since it decides whether the
    // record goes on.
    const char c = *At;
    *At++ = '\0';
    // After a delimiter that ends the text, as in "a,", the next pass adds an empty last field
    // before it returns the record.
    if (c == Delimiter) continue;
    if (c == '\r' && At < End && *At == '\n') ++At;
    ++Records;
    return TStep::Record;
  }
}

char DetectDelimiter(std::string_view Text) {
  bool inQuotes = false, comma = false, semicolon = false, tab = false;
  for (size_t i = AfterByteOrderMark(Text); i < Text.size(); ++i) {
    const char c = Text[i];
    // A doubled quote flips the state twice and so leaves it as it was.
    if (c == '"') inQuotes = !inQuotes;
    if (inQuotes) continue;
    if (c == '\n' || c == '\r') break;
    comma = comma || c == ',';
    semicolon = semicolon || c == ';';
    tab = tab || c == '\t';
  }
  // "a;b" gives ';' but "a;b,c" falls through to the comma.
  if (semicolon && !comma && !tab) return ';';
  if (tab && !comma && !semicolon) return '\t';
  return ',';
}

TCsvWriter::TCsvWriter(char Delimiter) {
  for (const char c : {Delimiter, '"', '\r', '\n'}) Special[static_cast<unsigned char>(c)] = true;
}

void TCsvWriter::Append(std::string& Out, std::string_view Field) const {
  // An empty field is written as nothing, without quotes.
  bool quote = !Field.empty() && (Field.front() == ' ' || Field.back() == ' ');
  for (size_t i = 0; i < Field.size() && !quote; ++i)
    quote = Special[static_cast<unsigned char>(Field[i])];
  if (!quote) {
    Out.append(Field);
    return;
  }
  Out += '"';
  for (char c : Field) {
    if (c == '"') Out += '"';
    Out += c;
  }
  Out += '"';
}

}  // namespace kexla

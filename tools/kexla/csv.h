// Comma-separated values: records with quoted fields, as spreadsheets write them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kexla {

// Splits a file's text into records of fields separated by a delimiter, in place: each
// field is unescaped where it lies and ends in a NUL, so a field is a view of the text
// and a C string at once, and no field is copied. Fields may be quoted ("a, b",
// "say ""hi"""), quoted fields may span lines; lines end in LF, CRLF or CR; blank lines
// are skipped; a leading UTF-8 byte order mark is dropped.
class TCsvReader {
 public:
  // Text holds the file and one byte more past its end (the NUL of the last field); it
  // must outlive the fields read.
  TCsvReader(char* Text, size_t Size, char Separator);

  enum class TStep { Record, End, Failed };
  // The next record's fields into Fields; on malformed input Failed, with the record
  // number in Error.
  TStep Next(std::vector<std::string_view>& Fields, std::string& Error);

 private:
  TStep Failure(const char* Reason, std::string& Error) const;
  char* At;
  char* End;
  char Delimiter;
  size_t Records = 0;  // read so far
  bool Stops[256] = {};  // the bytes an unquoted field ends at, and NUL (checked apart)
};

// The delimiter of a file whose delimiter was not given: ';' or a tab when the header
// line (outside quotes) holds that and no comma nor the other one, else ','.
char DetectDelimiter(std::string_view Text);

// Fields as CSV writes them: quoted when they hold the delimiter, a quote, a line break
// or blanks at either end.
class TCsvWriter {
 public:
  explicit TCsvWriter(char Delimiter);
  void Append(std::string& Out, std::string_view Field) const;

 private:
  bool Special[256] = {};  // the bytes that make a field quoted
};

}  // namespace kexla

// Comma-separated values: records with quoted fields, as spreadsheets write them.
#pragma once

#include <string>
#include <vector>

namespace kexla {

using TRecord = std::vector<std::string>;

// Splits Text into records of fields separated by Delimiter. Fields may be quoted
// ("a, b", "say ""hi"""), quoted fields may span lines; lines end in LF or CRLF; blank
// lines are skipped; a leading UTF-8 byte order mark is dropped. On malformed input
// returns false with the record number in Error.
bool ParseCsv(const std::string& Text, char Delimiter, std::vector<TRecord>& Records,
              std::string& Error);

// The delimiter of a file whose delimiter was not given: ';' or a tab when the header
// line (outside quotes) holds that and no comma nor the other one, else ','.
char DetectDelimiter(const std::string& Text);

// One field as CSV writes it: quoted when it holds the delimiter, a quote, a line break
// or blanks at either end.
std::string CsvField(const std::string& Field, char Delimiter);

}  // namespace kexla

// Comma-separated values: records with quoted fields, as spreadsheets write them.
#pragma once

#include <string>
#include <vector>

namespace kexla {

using TRecord = std::vector<std::string>;

// Splits Text into records. Fields may be quoted ("a, b", "say ""hi"""), quoted fields
// may span lines; lines end in LF or CRLF; blank lines are skipped; a leading UTF-8 byte
// order mark is dropped. On malformed input returns false with the record number in
// Error.
bool ParseCsv(const std::string& Text, std::vector<TRecord>& Records, std::string& Error);

// One field as CSV writes it: quoted when it holds a comma, a quote, a line break or
// blanks at either end.
std::string CsvField(const std::string& Field);

}  // namespace kexla

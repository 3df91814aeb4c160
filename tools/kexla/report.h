// Names of the library's types and statuses, and the error report kexla prints.
#pragma once

#include <cstdint>
#include <string>

namespace kexla {

// One failed operation as the user sees it: the status, the text it concerns and where.
struct TFailure {
  int16_t Status = 1;
  std::string Formula;  // the text shown under the message; may be empty
  int Position = -1;    // 1-based index into Formula, -1 when the failure has no position
  std::string Context;  // what failed, for example "row 3" or "-D RATE=…"; may be empty
  std::string Message;  // kexla's own reason, shown instead of the status when not empty
};

// "Integer", "Float", … for the type codes 0 to 11 and 14; "type N" for any other code.
std::string TypeName(int Type);

// The library's message of a status code.
std::string StatusMessage(int16_t Status);

// Blanks (tabs where the text has tabs) up to the error position, then "^". The position
// counts bytes; in valid UTF-8 text each character takes the columns a terminal gives it
// (two for East Asian wide characters, none for combining marks), so the caret stands
// under the character the position names.
std::string CaretLine(const std::string& Formula, int Position);

// Writes the failure to standard error: status and message, the formula, the caret.
void ReportFailure(const TFailure& Failure);

}  // namespace kexla

// Reading the formula from a text buffer in memory.
#include "compiler/parser.h"

namespace kx {

void TBufParser::SetInput(const char* Source, std::size_t SourceLength) {
  Buffer = Source;
  Length = 0;
  Reset();  // a parser kept from an earlier text must not see its last token as previous
  if (Source != nullptr && SourceLength > MaxFormulaLength) {
    Status = StatusFormulaTooComplex;
    throw EKXParserError(StatusFormulaTooComplex, 1);
  }
  Length = Source == nullptr ? 0 : static_cast<uint16_t>(SourceLength);
  PinTable();  // from the first token, which may already name a function
  SetPosition(0);
  NextChar();
  NextToken();
}

void TBufParser::SetPosition(int32_t Pos) {
  if (Pos < 0) Pos = 0;
  Position = static_cast<uint16_t>(Pos > Length ? Length : Pos);
}

char TBufParser::NextChar() {
  if (Position <= Length) ++Position;  // stays one past the end once there
  CurrentChar = Position > Length ? '\xFF' : Buffer[Position - 1];
  return CurrentChar;
}

}  // namespace kx

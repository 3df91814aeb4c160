// Reading the formula from a text buffer in memory.
#include "compiler/parser.h"

#include <algorithm>
#include <limits>

#include "eval/evaluator.h"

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

std::unique_ptr<TCustomEvaluator> TBufParser::CompileText(const char* Source,
                                                         std::size_t SourceLength) {
  if (Source == nullptr) SourceLength = 0;
  SetInput(Source == nullptr ? "" : Source, SourceLength);
  if (SourceLength == 0) throw EKXException(StatusSyntaxError);
  return ParseExpression(TTokenSet());
}

int16_t TBufParser::FailurePosition() const {
  try {
    throw;
  } catch (const EKXParserError& e) {
    return e.Position;
  } catch (...) {
    const long long position =
        static_cast<long long>(GetPosition()) - static_cast<long long>(TokenText.size());
    return static_cast<int16_t>(std::clamp<long long>(
        position, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
  }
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

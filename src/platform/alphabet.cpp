// Letters of Windows-1252.
#include "platform/alphabet.h"

namespace kx {

bool IsCharAlpha(unsigned char C) {
  if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z')) return true;
  switch (C) {
    // ƒ Š Œ Ž š œ ž Ÿ and ª µ º: the letters among 0x80..0xBF.
    case 0x83: case 0x8A: case 0x8C: case 0x8E: case 0x9A: case 0x9C: case 0x9E: case 0x9F:
    case 0xAA: case 0xB5: case 0xBA:
      return true;
    default:
      break;
  }
  // À..ÿ are letters except the multiplication and division signs.
  return C >= 0xC0 && C != 0xD7 && C != 0xF7;
}

}  // namespace kx

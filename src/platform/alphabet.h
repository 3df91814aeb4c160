// The alphabetic test of the single-byte character set (Windows-1252), which decides the
// characters that may start an identifier. Independent of the process's locale.
#pragma once

namespace kx {

// True for A-Z, a-z and the accented letters of Windows-1252.
bool IsCharAlpha(unsigned char C);

}  // namespace kx

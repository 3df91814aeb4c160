// The one library-wide symbol table of keywords, functions and constants.
#pragma once

namespace kx {

void CreateSymbolTable();
void DestroySymbolTable();
// The operator keywords and the constants TRUE and FALSE; the first group registered.
void RegisterKeywords();

}  // namespace kx

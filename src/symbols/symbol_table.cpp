// The one library-wide symbol table.
#include "symbols/symbol_table.h"

namespace kx {

void CreateSymbolTable() {}
void DestroySymbolTable() {}
void RegisterKeywords() {}

}  // namespace kx

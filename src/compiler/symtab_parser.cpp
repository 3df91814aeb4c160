// The default name resolution: keywords, functions and constants of the symbol table.
#include "compiler/parser.h"

#include "symbols/symbol_table.h"

namespace kx {

namespace {

TSymTab* TableOf(TParserBase& Sender) { return static_cast<TSymtabParser&>(Sender).SymTab; }

void FindFunctionDefault(void*, TParserBase& Sender, const std::string& Name,
                         TFuncdef*& Routine) {
  if (TSymTab* table = TableOf(Sender)) Routine = table->FindFunction(Name);
}

void FindConstantDefault(void*, TParserBase& Sender, const std::string& Name,
                         TExprValue& Value, bool& Found) {
  if (TSymTab* table = TableOf(Sender)) Found = table->FindConstant(Name, Value);
}

void ClassifyDefault(void*, TParserBase& Sender, const std::string& Name, uint8_t& Token,
                     TValueType& ValueType, intptr_t& Data) {
  TSymTab* table = TableOf(Sender);
  if (table == nullptr) return;
  TFuncdef* funcdef = nullptr;
  table->ClassifySymbol(Name, Token, ValueType, funcdef);
  if (funcdef != nullptr) Data = reinterpret_cast<intptr_t>(funcdef);
}

}  // namespace

// The defaults read SymTab when they run, so a parser may be pointed at another table.
TSymtabParser::TSymtabParser() : SymTab(SymbolTable) {
  OnFindFunction.Proc = &FindFunctionDefault;
  OnFindConstant.Proc = &FindConstantDefault;
  OnClassifyIdentifier.Proc = &ClassifyDefault;
}

TSymtabParser::~TSymtabParser() { UnpinTable(); }

void TSymtabParser::PinTable() {
  UnpinTable();
  if (SymTab == nullptr) return;
  PinTicket = SymTab->Pin();
  Pinned = SymTab;
}

void TSymtabParser::UnpinTable() {
  if (Pinned != nullptr) Pinned->Unpin(PinTicket);
  Pinned = nullptr;
}

}  // namespace kx

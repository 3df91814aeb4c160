// Routine descriptors, signatures and registration.
#include "symbols/routines.h"

#include <gtest/gtest.h>

#include <string>

#include "support/unit_support.h"
#include "symbols/symbol_table.h"
#include "value/status.h"

namespace kx {
namespace {

// Exercises routine descriptors first on their own and then through registration. A descriptor is
// built from a procedure, a result type, a signature of one letter per parameter and a minimum
// argument count, and bad input makes it throw; the registration calls report such refusals as
// status codes. The two empty procedures differ only in identity, which shows whose registration a
// table entry holds. Tests that call the overloads without a table argument need SymbolTable set,
// which the LibraryTable fixture does around each one.
void Nothing(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t) {}
void Other(uint8_t, TExprValue*, TExprValue*, int16_t*, int32_t) {}

// The descriptor is a temporary inside the lambda, so what counts is whether its constructor
// throws; StatusOf turns the exception into the code compared below.
int16_t StatusOfDescriptor(TValueType Result, const char* Signature, int MinArgs) {
  return StatusOf([&] { TFuncdef f(&Nothing, Result, Signature, MinArgs); });
}

TEST(Funcdef, SignatureRulesAndRefusals) {
  // The cases hold bare pointers into these strings, so both must outlive the loop.
  const std::string sixteen(16, 'f'), seventeen(17, 'F');
  struct TCase { uint8_t Result; const char* Signature; int MinArgs; int16_t Status; };
  for (const TCase& c : {
           // A null signature and an empty one are both accepted when no arguments are required.
           TCase{3, "", 0, StatusOk},        TCase{3, nullptr, 0, StatusOk},
           TCase{0, "iii", 0, StatusOk},     TCase{4, "ssi", 3, StatusOk},
           TCase{3, sixteen.c_str(), 2, StatusOk},
           TCase{11, "a", 1, StatusOk},
           TCase{3, "ss", 3, StatusOutOfRange},     // fewer letters than MinArgs
           TCase{3, "f", -1, StatusOutOfRange},
           TCase{3, seventeen.c_str(), 2, StatusOutOfRange},  // no call passes 17
           TCase{3, "sx", 1, StatusInvalidType},
           TCase{3, "s ", 1, StatusInvalidType},
           TCase{14, "f", 1, StatusInvalidType},
           TCase{12, "f", 1, StatusInvalidType},  // only the twelve value types
           TCase{255, "f", 1, StatusInvalidType},
           TCase{14, "ss", 3, StatusInvalidType},  // the result type is checked first
       }) {
    // A std::string cannot be built from a null pointer, so that case gets a label of its own.
    SCOPED_TRACE(std::string(c.Signature == nullptr ? "(null)" : c.Signature) + " / " +
                 std::to_string(c.MinArgs) + " / " + std::to_string(c.Result));
    EXPECT_EQ(StatusOfDescriptor(static_cast<TValueType>(c.Result), c.Signature, c.MinArgs),
              c.Status);
  }
}

TEST(Funcdef, ParameterTypesAndCanonicalForm) {
  const TFuncdef lower(&Nothing, TValueType::String, "ssi", 2);
  const TFuncdef upper(&Nothing, TValueType::String, "SSI", 2);
  for (const TFuncdef* f : {&lower, &upper}) {
    EXPECT_EQ(f->ParamCount(), 3);
    EXPECT_EQ(f->MinArgs(), 2);
    EXPECT_EQ(f->CanonicalSignature(), "SSI");
    EXPECT_EQ(f->ParamType(1), TValueType::String);
    EXPECT_EQ(f->ParamType(3), TValueType::Integer);
    // Positions count from 1, so for SSI both 0 and 4 fall outside and give NoValue instead of
    // failing.
    EXPECT_EQ(f->ParamType(0), TValueType::NoValue);
    EXPECT_EQ(f->ParamType(4), TValueType::NoValue);
  }
  const TFuncdef none(&Nothing, TValueType::Date, "", 0);
  EXPECT_EQ(none.ParamCount(), 0);
  EXPECT_EQ(none.Signature(), nullptr);
  EXPECT_EQ(none.CanonicalSignature(), "");
  EXPECT_EQ(TFuncdef(&Nothing, TValueType::Float, "ibcfspzokdla", 0).CanonicalSignature(),
            "IBCFSPZOKDLA");
}

TEST(Funcdef, SetSignatureKeepsTheOldOneWhenRefused) {
  TFuncdef f(&Nothing, TValueType::Float, "ff", 2);
  // The f is valid and the x is not; a refusal halfway must not leave a partly changed signature.
  EXPECT_THROW(f.SetSignature("fx", 1), EKXException);
  EXPECT_EQ(f.CanonicalSignature(), "FF");
  f.SetSignature("s", 0);
  EXPECT_EQ(f.CanonicalSignature(), "S");
  EXPECT_EQ(f.MinArgs(), 0);
}

TEST(RegisterFunction, EntersTheDescriptorOrRefuses) {
  TSymTab table;
  // This puts TRUE and AND in the table, so the refusals below cover clashes with other kinds of
  // symbol as well as with SIN.
  RegisterKeywords(table);
  ASSERT_EQ(RegisterFunction(table, 7100, "SIN", TValueType::Float, "f", 1, &Nothing), StatusOk);
  TFuncdef* sin = table.FindFunction("SIN");
  ASSERT_NE(sin, nullptr);
  EXPECT_EQ(sin->Id, 7100);
  EXPECT_EQ(sin->Proc, &Nothing);
  EXPECT_EQ(sin->ResultType, TValueType::Float);
  // Refused registrations leave the table as it was and leak nothing.
  for (const char* name : {"sin", "TRUE", "and"})
    EXPECT_EQ(RegisterFunction(table, 9000, name, TValueType::Float, "f", 1, &Other),
              StatusDuplicateIdentifier) << name;
  EXPECT_EQ(RegisterFunction(table, 9000, "NULLPROC", TValueType::Float, "f", 1, nullptr),
            StatusInvalidFunction);
  // The descriptor's refusals are statuses too, in the order the descriptor checks them.
  EXPECT_EQ(RegisterFunction(table, 9000, "BAD", TValueType::Float, "f", 2, &Other),
            StatusOutOfRange);
  EXPECT_EQ(RegisterFunction(table, 9000, "BAD", TValueType::Float, "x", 0, &Other),
            StatusInvalidType);
  EXPECT_EQ(RegisterFunction(table, 9000, "BAD", static_cast<TValueType>(12), "x", 9, &Other),
            StatusInvalidType);
  EXPECT_EQ(table.FunctionCount(), 1);
  EXPECT_EQ(table.FindFunction("SIN")->Proc, &Nothing);
}

// Registration through the library's own table, which each test gets fresh.
class LibraryTable : public ::testing::Test {
 protected:
  void SetUp() override { SymbolTable = &Table; }
  // Clears the global pointer before the Table member it refers to is destroyed.
  void TearDown() override { SymbolTable = nullptr; }
  TSymTab Table;
};

TEST_F(LibraryTable, BuiltinsTakeTheirNameFromTheStringTable) {
  RegisterBuiltin(7000, TValueType::Float, "f", 1, &Nothing);  // ABS
  RegisterBuiltin(7999, TValueType::Float, "f", 1, &Other);    // no text: nothing
  EXPECT_EQ(SymbolTable->FunctionCount(), 1);
  ASSERT_NE(SymbolTable->FindFunction("abs"), nullptr);
  EXPECT_EQ(SymbolTable->FindFunction("ABS")->Id, 7000);
}

TEST_F(LibraryTable, HostIdsAdvanceAlsoOnFailure) {
  ASSERT_EQ(RegisterFunction(7100, "SIN", TValueType::Float, "f", 1, &Nothing), StatusOk);
  const int16_t first = RegisterHostFunction("HOSTA", TValueType::Float, "ff", 2, &Other);
  // Success returns the id and failure a status in the same 16-bit result, so this check tells
  // them apart.
  ASSERT_GE(first, static_cast<int16_t>(FirstHostId));
  EXPECT_EQ(RegisterHostFunction("SIN", TValueType::Float, "f", 1, &Other),
            StatusDuplicateIdentifier);
  EXPECT_EQ(RegisterHostFunction("BAD", TValueType::Float, "ff", 3, &Other), StatusOutOfRange);
  // A null procedure is refused before it takes an id.
  EXPECT_EQ(RegisterHostFunction("NULLPROC", TValueType::Float, "f", 1, nullptr),
            StatusInvalidFunction);
  const int16_t second = RegisterHostFunction("HOSTB", TValueType::Integer, "", 0, &Other);
  // HOSTA took first, the duplicate SIN first + 1 and BAD first + 2; the null procedure took none,
  // so HOSTB gets first + 3.
  EXPECT_EQ(second, first + 3);
  EXPECT_EQ(SymbolTable->FunctionCount(), 3);

  // Removal goes by id, so HOSTA leaves while HOSTB and SIN stay.
  UnregisterFunction(static_cast<uint16_t>(first));
  EXPECT_EQ(SymbolTable->FindFunction("HOSTA"), nullptr);
  EXPECT_NE(SymbolTable->FindFunction("HOSTB"), nullptr);
  EXPECT_NE(SymbolTable->FindFunction("SIN"), nullptr);
  EXPECT_EQ(SymbolTable->FunctionCount(), 2);
}

}  // namespace
}  // namespace kx

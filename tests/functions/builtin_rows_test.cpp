// Every group's row table against the string table and the signature language.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "functions/group_rows.h"
#include "resources/string_table.h"
#include "value/value.h"

namespace kx {
namespace {

// Walks the rows of all six function groups and checks that each one has a unique name, a readable
// signature, a reachable minimum argument count, a result type and a procedure.
const TRowSpan Groups[] = {MathTableRows(), RandTableRows(), MiscTableRows(), DateTableRows(),
                           StringTableRows(), FinancialTableRows()};

TEST(BuiltinRows, NamesSignaturesAndMinimaAreSound) {
  std::set<std::string> names;
  for (const TRowSpan& group : Groups) {
    for (const TBuiltinRow& row : group) {
      const std::string name(ResourceText(row.Id));
      EXPECT_FALSE(name.empty()) << "id " << row.Id << " has no name";
      // The set is declared outside both loops, so a name repeated in another group is caught too.
      EXPECT_TRUE(names.insert(name).second) << name << " is registered twice";
      const std::size_t length = std::strlen(row.Signature);
      // Sixteen is also the size of the argument array in CallBuiltin.
      EXPECT_LE(length, 16u) << name;
      EXPECT_LE(row.MinArgs, length) << name;
      for (const char* letter = row.Signature; *letter != '\0'; ++letter)
        EXPECT_NE(TypeFromLetter(*letter), TValueType::NoValue) << name << ": " << *letter;
      EXPECT_NE(row.ResultType, TValueType::NoValue) << name;
      EXPECT_NE(row.Proc, nullptr) << name;
    }
  }
}

}  // namespace
}  // namespace kx

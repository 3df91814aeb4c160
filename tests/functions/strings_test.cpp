// The text group's row table. Its behaviour is tested through formulas; what formulas
// cannot see is the registration order, which decides where hosts meet each name when
// they enumerate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "functions/group_rows.h"
#include "resources/string_table.h"

namespace kx {
namespace {

TEST(StringRows, RegisterInTheirFixedOrder) {
  const std::vector<std::string> expected = {
      "CLEAN",   "EXTRACT", "FIRST",    "IIF",       "LAST",       "LOWER",   "LTRIM",
      "MID",     "PADCENTER", "PADLEFT", "PADRIGHT", "PROPER",     "REPLACE", "REPLICATE",
      "RTRIM",   "SOUNDALIKE", "SOUNDEX", "INSERT",  "MAXSTR",     "MINSTR",  "LENGTH",
      "FIND",    "TRIM",    "UPPER",    "WORDCOUNT"};
  std::vector<std::string> names;
  for (const TBuiltinRow& row : StringTableRows()) names.emplace_back(ResourceText(row.Id));
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace kx

// The fuzzers' dictionary names every function the library enumerates, so a new built-in
// is fuzzed by name from the day it is added.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "kxeval.h"

namespace {

std::set<std::string> Names;
void Collect(const char* Name, uint8_t, const char*, uint8_t, int32_t) { Names.insert(Name); }

TEST(FuzzDictionary, HoldsEveryFunctionName) {
  std::ifstream dictionary(KX_FUZZ_DICTIONARY);
  ASSERT_TRUE(dictionary) << KX_FUZZ_DICTIONARY;
  std::set<std::string> entries;
  for (std::string line; std::getline(dictionary, line);) entries.insert(line);
  ASSERT_EQ(KXENUMFUNCTIONS(Collect, 0), 1);
  ASSERT_FALSE(Names.empty());
  for (const std::string& name : Names)
    EXPECT_EQ(entries.count('"' + name + "(\""), 1u) << name << " is missing";
}

}  // namespace

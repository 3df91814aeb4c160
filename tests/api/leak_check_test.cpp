// A host that runs LeakSanitizer's check in the middle of its run must find no leak in
// what the library holds: every string the library keeps for long (constants of the
// symbol table, constants compiled into formulas) has an owning pointer on an aligned
// word, the only places the checker looks. So do the names compiled into formulas and
// the values of own variables.
#include <string>
#include <vector>

#include "api_support.h"

extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace {

using namespace kxtest;

TEST(LeakCheck, StringsHeldByTheLibraryAreNoLeakMidRun) {
  if (__lsan_do_recoverable_leak_check == nullptr) GTEST_SKIP() << "no LeakSanitizer";
  std::vector<std::string> names;
  std::vector<THandle> handles(16);
  for (int i = 0; i < 16; ++i) {
    names.push_back("LEAKCHECK" + std::to_string(i));
    const std::string text = "constant text number " + std::to_string(i);
    ASSERT_EQ(KXADDSTRINGCONSTANT(names.back().c_str(), text.c_str()), Ok);
    const int32_t handle = handles[static_cast<std::size_t>(i)].Id;
    ASSERT_EQ(KXADDVARIABLE(handle, "AN_OWN_VARIABLE_WITH_A_LONG_NAME", KX_STRING), Ok);
    ASSERT_EQ(KXSETSTRINGVARIABLE(handle, "AN_OWN_VARIABLE_WITH_A_LONG_NAME", text.c_str()), Ok);
    const std::string formula = "'a literal of formula " + std::to_string(i) + "' + " +
                                names.back() + " + UPPER('another literal')" +
                                " + AN_OWN_VARIABLE_WITH_A_LONG_NAME";
    ASSERT_EQ(KXSETEXPRESSION(handle, formula.c_str()), Ok);
  }
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
  for (const std::string& name : names) EXPECT_EQ(KXFREECONSTANT(name.c_str()), Ok);
}

}  // namespace

// Unloading the library destroys everything it held, and loading it again gives a fresh
// library: handles from 0, the built-ins alone, host ids from the first. The leak checker
// of the sanitizer build sees whatever an unload left behind.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>

#include "kxeval.h"

namespace {

extern "C" void HostOne(uint8_t, TExprValue*, TExprValue* Result, int16_t*, int32_t) {
  Result->Flags = 0;
  Result->Type = KX_INTEGER;
  const int32_t one = 1;
  std::memcpy(&Result->Payload, &one, sizeof one);
}

template <class TFunction>
TFunction* Symbol(void* Library, const char* Name) {
  return reinterpret_cast<TFunction*>(dlsym(Library, Name));
}

TEST(Reload, UnloadingFreesEverythingAndTheNextLoadStartsAfresh) {
  int16_t builtins = -1;
  for (int load = 0; load < 3; ++load) {
    void* library = dlopen(KX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto* functionCount = Symbol<decltype(KXGETFUNCTIONCOUNT)>(library, "KXGETFUNCTIONCOUNT");
    auto* initExpression = Symbol<decltype(KXINITEXPRESSION)>(library, "KXINITEXPRESSION");
    auto* setExpression = Symbol<decltype(KXSETEXPRESSION)>(library, "KXSETEXPRESSION");
    auto* floatResult = Symbol<decltype(KXGETFLOATRESULT)>(library, "KXGETFLOATRESULT");
    auto* addConstant = Symbol<decltype(KXADDNUMERICCONSTANT)>(library, "KXADDNUMERICCONSTANT");
    auto* registerFunction = Symbol<decltype(KXREGISTERFUNCTION)>(library, "KXREGISTERFUNCTION");
    ASSERT_TRUE(functionCount && initExpression && setExpression && floatResult &&
                addConstant && registerFunction);

    if (load == 0) builtins = functionCount();
    EXPECT_EQ(functionCount(), builtins) << "load " << load;
    EXPECT_EQ(registerFunction("HOSTONE", KX_INTEGER, "", 0, &HostOne), 9000);
    EXPECT_EQ(addConstant("K", 41), 1);  // refused as a duplicate if anything survived
    const int32_t first = initExpression(0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(initExpression(0), 1);
    ASSERT_EQ(setExpression(first, "K + HOSTONE() + LENGTH('ab')"), 1);
    double value = 0;
    EXPECT_EQ(floatResult(first, &value), 1);
    EXPECT_EQ(value, 44);
    // Both handles are still held: the unload destroys them.
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlopen(KX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "still loaded: the next load would not start afresh";
  }
}

}  // namespace

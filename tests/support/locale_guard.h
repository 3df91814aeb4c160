// Tests of a locale the machine lacks: outside CI they are skipped, with the way to get
// the locale; in CI (CI set, as CI services set it) the setup installs it, so its
// absence is a failure rather than a silent skip.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define KX_LOCALE_MISSING(Locale)                                                          \
  do {                                                                                     \
    const char* ci_ = std::getenv("CI");                                                   \
    if (ci_ != nullptr && *ci_ != '\0')                                                    \
      GTEST_FAIL() << Locale << " is not installed; scripts/setup.sh generates it";        \
    GTEST_SKIP() << Locale << " is not installed; scripts/setup.sh generates it";          \
  } while (0)

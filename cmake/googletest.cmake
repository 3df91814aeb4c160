# GoogleTest for the test suite: the installed package, else the sources Debian's googletest
# package puts under /usr/src/googletest, else none: the library and kexla still build.
# Sets KX_HAVE_GTEST and, when found, the targets GTest::gtest and GTest::gtest_main.
set(KX_HAVE_GTEST FALSE)
find_package(GTest QUIET)
if(GTest_FOUND)
  set(KX_HAVE_GTEST TRUE)
elseif(KX_GTEST_SOURCES AND EXISTS /usr/src/googletest/CMakeLists.txt)
  set(BUILD_GMOCK OFF)
  set(INSTALL_GTEST OFF)  # nothing of it joins an install of Kexla
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)  # recent versions name them so themselves
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  set(KX_HAVE_GTEST TRUE)
  message(STATUS "GoogleTest: built from /usr/src/googletest")
else()
  message(STATUS "GoogleTest not found, so the tests are not built: "
                 "./scripts/test.sh installs what they need (or apt-get install libgtest-dev)")
endif()

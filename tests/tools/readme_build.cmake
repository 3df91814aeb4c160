# The README's first command where GoogleTest is missing: a scratch build must configure
# without the tests, build the library and kexla, and kexla must print for the README's
# formulas what the README says it prints.
# Run as: cmake -DSOURCE=... -DWORK=... -DCXX=... -DC=... -P this.
file(REMOVE_RECURSE "${WORK}")
# Debug without debug information builds fastest; what is checked is that it builds.
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}"
                        -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0
                        -DCMAKE_C_FLAGS_DEBUG=-O0
                        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C}
                        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DKX_GTEST_SOURCES=OFF
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
  message(FATAL_ERROR "configuring without GoogleTest failed:\n${log}")
endif()
if(NOT log MATCHES "GoogleTest not found, so the tests are not built: [^\n]*test\\.sh")
  message(FATAL_ERROR "no line saying how to get the tests:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${WORK}" -j 4
                RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
  message(FATAL_ERROR "building without GoogleTest failed:\n${log}")
endif()
if(EXISTS "${WORK}/tests")
  message(FATAL_ERROR "tests were configured without GoogleTest")
endif()
# A fresh machine has MPFR's shared library but not its headers: the library must not
# need it (only the tests' reference does).
file(GLOB shipped "${WORK}/libkxeval.so.*.*")
file(STRINGS "${shipped}" needed REGEX "libmpfr|libgmp")
if(NOT shipped OR needed)
  message(FATAL_ERROR "libkxeval.so (${shipped}) depends on MPFR or GMP: ${needed}")
endif()
# The formulas of the README's command, and the results its text says they print.
file(READ "${SOURCE}/README.md" readme)
if(NOT readme MATCHES "\ncmake -S [^\n]*/kexla/kexla ([^\n]*)\n")
  message(FATAL_ERROR "no kexla command in the README's first lines")
endif()
separate_arguments(formulas UNIX_COMMAND "${CMAKE_MATCH_1}")
if(NOT readme MATCHES "\\(it prints ([^)]*)\\)")
  message(FATAL_ERROR "the README does not say what the command prints")
endif()
string(REGEX MATCHALL "`[^`]*`" results "${CMAKE_MATCH_1}")
string(REPLACE "`" "" results "${results}")
list(JOIN results "\n" expected)
execute_process(COMMAND "${WORK}/tools/kexla/kexla" ${formulas}
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
if(failed OR NOT printed STREQUAL "${expected}\n")
  message(FATAL_ERROR "kexla ${formulas} printed:\n${printed}\nthe README says:\n${expected}")
endif()
# With GoogleTest's sources but MPFR hidden, the tests still configure, less the
# elementary functions' (configured only, to stay cheap).
file(REMOVE_RECURSE "${WORK}")
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}"
                          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C}
                          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_MPFR=ON
                  RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(failed OR NOT log MATCHES "MPFR not found, so the elementary functions' tests are not built")
    message(FATAL_ERROR "configuring the tests without MPFR failed:\n${log}")
  endif()
  file(REMOVE_RECURSE "${WORK}")
endif()

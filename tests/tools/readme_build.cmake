# The README's first command where GoogleTest is missing: a scratch build must configure
# without the tests, build the library and kexla, and print the README's three results.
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
execute_process(COMMAND "${WORK}/tools/kexla/kexla" "SUM(1, 2, 3) / 4" "UPPER('kexla') + '!'"
                        "{12/25/95} + 7"
                RESULT_VARIABLE failed OUTPUT_VARIABLE printed ERROR_VARIABLE printed)
if(failed OR NOT printed STREQUAL "1.5\nKEXLA!\n1/1/96\n")
  message(FATAL_ERROR "kexla printed:\n${printed}")
endif()
file(REMOVE_RECURSE "${WORK}")

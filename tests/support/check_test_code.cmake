# Fails when the shared library defines a symbol the test-support library defines, hidden
# ones included. Run as: cmake -DLIBRARY=libkxeval.so -DSUPPORT=libkx_test_support.a -P this.
cmake_policy(SET CMP0057 NEW)  # IN_LIST

# The kx:: symbols defined as code or data, demangled, leaving out the weak copies of
# inline functions every user of a header gets: of the support with external linkage,
# of the library hidden ones too, which linking made local.
include(${CMAKE_CURRENT_LIST_DIR}/defined_symbols.cmake)
kx_defined_symbols("${SUPPORT}" --demangle "[TDBR]" support)
kx_defined_symbols("${LIBRARY}" --demangle "[TDBRtdbr]" library)
list(FILTER support INCLUDE REGEX "^kx::")
list(FILTER library INCLUDE REGEX "^kx::")
if(NOT library)
  message(FATAL_ERROR "${LIBRARY} lists no kx:: symbols: stripped? The check needs them")
endif()
if(NOT support)
  message(FATAL_ERROR "${SUPPORT} defines no kx:: symbols")
endif()
set(leaked "")
foreach(symbol IN LISTS support)
  if(symbol IN_LIST library)
    list(APPEND leaked "${symbol}")
  endif()
endforeach()
if(leaked)
  message(FATAL_ERROR "test-only code in ${LIBRARY}: ${leaked}")
endif()
list(LENGTH support count)
message(STATUS "none of the ${count} symbols of the test support is in the library")

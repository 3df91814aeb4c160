# Fails when the shared library runs a static initialiser of its own: start-up must not
# hang on the order the linker put initialisers in, so the library's state needs none and
# the load notification is the only code of the library that runs at load.
# Run as: cmake -DLIBRARY=libkxeval.so -P this.
include(${CMAKE_CURRENT_LIST_DIR}/../support/defined_symbols.cmake)
kx_defined_symbols("${LIBRARY}" "" "[tT]" code)
set(hooks "${code}")
list(FILTER hooks INCLUDE REGEX "LibraryLoaded")
if(NOT hooks)
  message(FATAL_ERROR "${LIBRARY} lists no load notification: stripped? The check needs it")
endif()
list(FILTER code INCLUDE REGEX "^_GLOBAL__sub_I_")
# The one allowed: the exported readers publish their run loops' code addresses for the
# lowering. It reads no library state (a lookup of slot -1 in the constant-initialised
# handle table), so the order it runs in beside the load notification does not matter.
list(REMOVE_ITEM code "_GLOBAL__sub_I_exports_expression.cpp")
if(code)
  message(FATAL_ERROR "static initialisers in ${LIBRARY}: ${code}")
endif()

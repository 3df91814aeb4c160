# kx_defined_symbols(<file> <nm options> <kinds> <variable>): the names of the symbols
# <file> defines whose nm kind letter matches <kinds> (a regular expression), as a list.
function(kx_defined_symbols file options kinds variable)
  execute_process(COMMAND nm --defined-only ${options} "${file}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    message(FATAL_ERROR "nm could not read ${file}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(symbols "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *${kinds} (.+)$")
      list(APPEND symbols "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${variable} "${symbols}" PARENT_SCOPE)
endfunction()

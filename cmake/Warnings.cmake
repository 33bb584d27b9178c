# One place for the warning flags of every target. Implicit conversions that
# may change a value or its sign are warned about too: byte counts, sizes and
# tick counts mix signed and unsigned types all through the program.
function(linkchk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wsign-conversion)
  if(LINKCHK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()


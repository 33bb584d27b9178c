# One place for the warning flags of every target.
function(linkchk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow)
  if(LINKCHK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

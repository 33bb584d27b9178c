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

# Files whose implicit conversions are still to be mended: they warn without
# failing a -Werror build. Drop a file from here once it is mended.
set(LINKCHK_CONVERSIONS_PENDING ${CMAKE_SOURCE_DIR}/src/stats/run_stats.cpp)
set_source_files_properties(${LINKCHK_CONVERSIONS_PENDING} PROPERTIES COMPILE_OPTIONS
                            "-Wno-error=conversion;-Wno-error=sign-conversion")

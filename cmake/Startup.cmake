# How the program is linked, in one place: what the dynamic loader does before
# main() is most of the start-up time. Measured from execve to the first full
# screen (bench/start_launcher, median of 7, 80 x 25 pty):
#   shared libstdc++, libgcc, ncursesw, tinfo (and formw, unused)   3.3 ms
#   libstdc++ and libgcc static                                      2.6 ms
#   and ncursesw and tinfo static, --gc-sections                     2.3 ms
# Static libraries also lower the resident set (5.2 -> 3.9 MB) but raise the
# proportional share (1.5 -> 1.9 MB): their pages are no longer shared with
# other programs. A distribution package, which wants the system's libraries
# (and their security updates), turns LINKCHK_STATIC_LIBS off.
option(LINKCHK_STATIC_LIBS "Link libstdc++, libgcc and tinfo statically (faster start)" ON)
# With them glibc too, as a static PIE (still placed at random): no dynamic
# loader, no libc and libm to map and relocate. 0.4 ms less to the first full
# screen (1.8 against 2.2 ms median), RSS 2.1 against 3.4 MiB, but PSS 2.0
# against 1.4 (glibc's pages are no longer shared). Off by default: a library
# in LD_PRELOAD, as the tests' and the benchmarks' modem-lines shims, cannot
# reach a static program, and a fix to glibc would need a rebuild.
option(LINKCHK_STATIC_GLIBC "With LINKCHK_STATIC_LIBS, link glibc in as well (static PIE)" OFF)

# The kernel maps a program's pages 64 KB around each page it touches, so the
# resident set of a start is every 64 KB stretch that holds some code run at
# start: with the code laid out as it comes, nearly all of the program's 1.3
# MB. lld lays out first the functions a start runs (cmake/startup-order.txt,
# written by scripts/startup-order), each in a section of its own: RSS and PSS
# after start fall by about 0.8 MB. Without lld the program links as before.
find_program(LINKCHK_LLD NAMES ld.lld)
if(LINKCHK_STATIC_LIBS AND LINKCHK_LLD AND NOT LINKCHK_SANITIZE AND NOT LINKCHK_TSAN
   AND NOT WIN32)
  add_compile_options(-ffunction-sections)
  set(LINKCHK_STARTUP_ORDER ON)
endif()

function(linkchk_startup target)
  # Only the libraries used; read-only relocations resolved at once (nothing
  # is looked up lazily later, and the GOT is write-protected).
  target_link_options(${target} PRIVATE -Wl,-O1,--as-needed,--gc-sections,-z,relro,-z,now)
  if(LINKCHK_STATIC_LIBS AND NOT LINKCHK_SANITIZE AND NOT LINKCHK_TSAN)
    if(LINKCHK_STATIC_GLIBC)
      # Everything static already; gcc 12's static PIE made with -static-libgcc
      # besides crashes at its first instruction. The frame index keeps the
      # unwinder from sorting every frame at the first exception.
      target_link_options(${target} PRIVATE -static-pie -Wl,--eh-frame-hdr)
    else()
      target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
    find_library(LINKCHK_TINFO_A NAMES libtinfo.a)
    if(LINKCHK_TINFO_A)
      target_link_libraries(${target} PRIVATE ${LINKCHK_TINFO_A})
    endif()
    if(LINKCHK_STARTUP_ORDER)
      set(order ${CMAKE_SOURCE_DIR}/cmake/startup-order.txt)
      target_link_options(${target} PRIVATE -fuse-ld=lld -Wl,--symbol-ordering-file=${order}
                          -Wl,--no-warn-symbol-ordering)
      set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
    endif()
  endif()
endfunction()

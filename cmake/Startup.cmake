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
# loader, no libc and libm to map and relocate. 0.7 ms less to the first full
# screen (1.9-2.1 against 2.6-2.9 ms median), RSS 1.7 against 3.3 MiB, PSS 1.6
# against 1.4-1.7 (glibc's pages are no longer shared, but the start order
# lays out those a start runs together). A fix to glibc needs a rebuild, as
# for the other static libraries. A library in LD_PRELOAD cannot reach a
# static program: the tests and benchmarks that preload one run
# linkchk-preload, the same objects linked with the system's glibc.
option(LINKCHK_STATIC_GLIBC "With LINKCHK_STATIC_LIBS, link glibc in as well (static PIE)" ON)
if(LINKCHK_STATIC_LIBS AND LINKCHK_STATIC_GLIBC AND NOT LINKCHK_SANITIZE AND NOT LINKCHK_TSAN
   AND NOT WIN32)
  set(LINKCHK_GLIBC_LINKED_IN ON)
endif()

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

# linkchk_startup(TARGET [SHARED_GLIBC]): SHARED_GLIBC links the system's glibc
# whatever LINKCHK_STATIC_GLIBC says (the program for preloaded shims).
function(linkchk_startup target)
  # Only the libraries used; read-only relocations resolved at once (nothing
  # is looked up lazily later, and the GOT is write-protected).
  target_link_options(${target} PRIVATE -Wl,-O1,--as-needed,--gc-sections,-z,relro,-z,now)
  if(LINKCHK_STATIC_LIBS AND NOT LINKCHK_SANITIZE AND NOT LINKCHK_TSAN)
    if(LINKCHK_GLIBC_LINKED_IN AND NOT "${ARGV1}" STREQUAL "SHARED_GLIBC")
      # Everything static already; gcc 12's static PIE made with -static-libgcc
      # besides crashes at its first instruction. The frame index keeps the
      # unwinder from sorting every frame at the first exception.
      target_link_options(${target} PRIVATE -static-pie -Wl,--eh-frame-hdr)
      if(LINKCHK_STARTUP_ORDER)
        # The program relocates itself before main, reading every relocation:
        # packed (DT_RELR, glibc 2.36), 108 kB of them become 2 kB. No dynamic
        # loader checks for their version here, as it would for the shared build.
        target_link_options(${target} PRIVATE -Wl,--pack-dyn-relocs=relr)
      endif()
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

# linkchk_preload_twin(TARGET LIBRARIES...): linkchk-preload, the objects of
# TARGET linked again with LIBRARIES and the system's glibc, where glibc is
# linked into TARGET. LINKCHK_PRELOAD_TARGET names the program a shim reaches.
function(linkchk_preload_twin target)
  if(LINKCHK_GLIBC_LINKED_IN)
    add_executable(linkchk-preload $<TARGET_OBJECTS:${target}>)
    target_link_libraries(linkchk-preload PRIVATE ${ARGN})
    set_target_properties(linkchk-preload PROPERTIES LINKER_LANGUAGE CXX)
    linkchk_startup(linkchk-preload SHARED_GLIBC)
    set(LINKCHK_PRELOAD_TARGET linkchk-preload PARENT_SCOPE)
  else()
    set(LINKCHK_PRELOAD_TARGET ${target} PARENT_SCOPE)
  endif()
endfunction()

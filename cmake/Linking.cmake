# How the program is linked, in one place: with the system's libraries, as a
# distribution ships it, so that a fix to glibc, libstdc++ or tinfo reaches it
# with the library's update. The tests run this same program.
#
# LINKCHK_STATIC_LIBS links libstdc++, libgcc and tinfo in, for one binary to
# copy to Linux systems whose libstdc++ is older or that lack ncurses' tinfo.
# glibc stays the system's either way: a program is only as portable as the
# oldest glibc it was built against, and a static glibc cannot load the
# system's name services or a preloaded library. Off by default: it is not
# what a package ships, and what is tested should be what ships.
option(LINKCHK_STATIC_LIBS "Link libstdc++, libgcc and tinfo in (a portable Linux binary)" OFF)

# linkchk_link(TARGET): the link options of the program.
function(linkchk_link target)
  # Only the libraries used; relocations resolved at once, so that the table
  # they write is read-only before main() (full RELRO).
  target_link_options(${target} PRIVATE -Wl,--as-needed,-z,relro,-z,now)
  if(LINKCHK_STATIC_LIBS)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

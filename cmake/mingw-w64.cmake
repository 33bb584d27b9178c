# Cross-builds linkchk.exe for 64-bit Windows with Debian's mingw-w64:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The posix thread model gives std::thread and std::mutex; everything is linked
# statically, so linkchk.exe is one file with no DLL beside it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LINKCHK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LINKCHK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LINKCHK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LINKCHK_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LINKCHK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")


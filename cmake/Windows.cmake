# What a Windows build needs that Debian has no mingw-w64 package of.

# nlohmann::json is headers only: the host's copy, without the rest of the host's /usr/include.
find_path(LINKCHK_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(LINKCHK_JSON_LINK ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${LINKCHK_JSON_LINK})
file(CREATE_LINK ${LINKCHK_JSON_DIR}/nlohmann ${LINKCHK_JSON_LINK}/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${LINKCHK_JSON_LINK})

# GoogleTest from its sources (package googletest), built with this toolchain.
if(LINKCHK_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# Tests run under wine, in a scratch prefix of this build, inside the serial-port guard.
set(LINKCHK_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-run ${LINKCHK_WINEPREFIX})

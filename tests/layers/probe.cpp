// Compiled with one library's include directories alone (tests/CMakeLists.txt,
// the layers.* tests): does that library see LINKCHK_PROBE?
#include LINKCHK_PROBE

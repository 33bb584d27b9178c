#include "platform/posix/terminfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

// Last: its macros would rename much of the above.
#include <term.h>

namespace {

// The ANSI cursor move is made without tiparm: its bytes must be tiparm's, at
// the corners and past them, for terminals whose move it is (vt100's with a
// delay) and for one whose move is another (vt52).
TEST(Terminfo, CursorMovesAreTheEntrysOwn) {
  const char* kept = std::getenv("TERM");
  const std::string kept_type = kept ? kept : "";
  for (const char* type : {"xterm-256color", "vt100", "linux", "vt52"}) {
    SCOPED_TRACE(type);
    ::setenv("TERM", type, 1);
    ASSERT_TRUE(posix::LoadTerminfo(STDERR_FILENO));
    const std::string cup = posix::TerminfoString("cup");
    ASSERT_FALSE(cup.empty());
    for (const auto& [row, column] : {std::pair{0, 0}, {24, 79}, {9, 10}, {99, 199}}) {
      std::string made;
      posix::AppendTerminfo(made, cup, row, column);
      EXPECT_EQ(made, tiparm(cup.c_str(), row, column)) << row << "," << column;
    }
    posix::UnloadTerminfo();
  }
  if (kept) {
    ::setenv("TERM", kept_type.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
}

}  // namespace

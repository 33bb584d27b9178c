// The emergency restore on the fatal paths: a terminal left raw in the
// session's screen gets its modes and the leave sequence back before the
// program dies, from std::terminate and from a fatal signal alike, and from
// a path that gives it back by hand (RunFatalRestore); once in every case.

#include "platform/posix/fatal_restore.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <exception>
#include <string>

namespace posix {
namespace {

struct Case {
  const char* name;
  void (*die)();
};

// The "fast" death-test style: the child is a fork, sharing the pty with us.
TEST(FatalRestore, TheTerminalIsGivenBackBeforeTheProgramDies) {
  GTEST_FLAG_SET(death_test_style, "fast");
  const Case cases[] = {
      {"terminate", [] { std::terminate(); }},
      {"SIGSEGV", [] { std::raise(SIGSEGV); }},
      {"SIGABRT", [] { std::raise(SIGABRT); }},
      {"SIGBUS", [] { std::raise(SIGBUS); }},
      {"by hand, then SIGSEGV",
       [] {
         RunFatalRestore();
         std::raise(SIGSEGV);
       }},
  };
  for (const Case& c : cases) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios cooked{};
    ASSERT_EQ(::tcgetattr(slave, &cooked), 0);
    ASSERT_NE(cooked.c_lflag & ICANON, 0u);
    EXPECT_DEATH(
        {
          termios raw = cooked;
          cfmakeraw(&raw);
          ::tcsetattr(slave, TCSANOW, &raw);
          InstallFatalRestore();
          ArmFatalRestore(slave, cooked, "\x1b[?25h\x1b[?1049l");
          c.die();
        },
        "")
        << c.name;
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_NE(after.c_lflag & ICANON, 0u) << c.name;
    EXPECT_NE(after.c_lflag & ECHO, 0u) << c.name;
    std::string written;
    pollfd p{master, POLLIN, 0};
    char buffer[256];
    while (::poll(&p, 1, 100) == 1) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      written.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string leave = "\x1b[?25h\x1b[?1049l";
    const std::size_t at = written.find(leave);
    EXPECT_NE(at, std::string::npos) << c.name;
    EXPECT_EQ(written.find(leave, at + 1), std::string::npos) << c.name << ": given back twice";
    ::close(slave);
    ::close(master);
  }
}

}  // namespace
}  // namespace posix

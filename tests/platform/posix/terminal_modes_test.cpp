// The terminal's modes taken and given back, and a terminal whose modes cannot
// be read or set (no terminal at all, or a pty whose other side has closed)
// reported by name with the system's reason.

#include "platform/posix/terminal_modes.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/errors.h"

namespace posix {
namespace {

// The text of the PlatformError `action` throws; "" when it throws none.
template <typename Action>
std::string ErrorOf(Action action) {
  // Exceptions of other types pass through and fail the test.
  try {
    action();
  } catch (const platform::PlatformError& e) {
    return e.what();
  }
  return "";
}

// Compares the flag words and control characters only; line speeds are left out.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class TerminalModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    name_ = name;
  }
  void TearDown() override {
    // A test that closes the master itself sets it to -1, so that it is not closed twice.
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }
  // Asks the terminal directly, so the checks do not depend on what TerminalModes remembers.
  termios Now() const {
    termios modes{};
    EXPECT_EQ(::tcgetattr(slave_, &modes), 0);
    return modes;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

TEST_F(TerminalModesTest, EnterTakesTheProgramsModesAndLeaveGivesTheShellsBack) {
  const termios shell = Now();
  {
    TerminalModes modes(slave_);
    modes.Enter();
    EXPECT_TRUE(SameModes(Now(), ProgramModes(shell)));
    // The comparison above would hold even if ProgramModes changed nothing; this checks the flags
    // themselves.
    EXPECT_EQ(Now().c_lflag & (ICANON | ECHO | ISIG), 0u);
    modes.Leave();
    EXPECT_TRUE(SameModes(Now(), shell));
    // Entered again without a Leave, so that the destructor has modes to give back.
    modes.Enter();
  }
  EXPECT_TRUE(SameModes(Now(), shell)) << "the destructor gives them back too";
}

TEST_F(TerminalModesTest, NoTerminalIsReportedWithTheSystemsReason) {
  int pipe_fds[2];
  // A pipe has no terminal name, so the message must give the descriptor's number. The constructor
  // already reads the modes, so it is what throws.
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const std::string error = ErrorOf([&] { TerminalModes modes(pipe_fds[1]); });
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  EXPECT_NE(error.find("Cannot read the modes of the terminal on descriptor " +
                       std::to_string(pipe_fds[1]) + ": " + std::strerror(ENOTTY)),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("run LINKCHK in a terminal"), std::string::npos) << error;
}

TEST_F(TerminalModesTest, ATerminalThatHangsUpIsReportedByNameOnce) {
  TerminalModes modes(slave_);
  // Must succeed before the hang-up, or Leave would have nothing to put back.
  modes.Enter();
  ::close(master_);
  master_ = -1;
  const std::string leave = ErrorOf([&] { modes.Leave(); });
  EXPECT_NE(
      leave.find("Cannot put back the modes of the terminal " + name_ + ": " + std::strerror(EIO)),
      std::string::npos)
      << leave;
  EXPECT_NE(leave.find("stty sane"), std::string::npos) << leave;
  // The failed Leave counts as done. The destructor still runs on the dead terminal at the end of
  // the test, where an escaping exception would end the program.
  EXPECT_EQ(ErrorOf([&] { modes.Leave(); }), "") << "reported once";
  const std::string enter = ErrorOf([&] { modes.Enter(); });
  EXPECT_NE(enter.find("Cannot set the modes of the terminal " + name_), std::string::npos)
      << enter;
}

}  // namespace
}  // namespace posix

#pragma once
// The terminal's modes while the program has it: every key as it is typed
// (no line editing, no echo, no signals from ^C or ^Z, no XON/XOFF, no CR/LF
// translation either way, a read returns what is there), and the shell's modes
// put back when it gives the terminal up: at a suspend, at the end, and by the
// destructor whatever the way out.
//
// A terminal whose modes cannot be read or set (not a terminal, or one that
// has hung up) is a PlatformError naming the terminal and the system's reason.

#include <termios.h>

#include <string>

namespace posix {

// The shell's modes with what the program needs changed, and nothing else.
termios ProgramModes(const termios& shell);

class TerminalModes {
 public:
  // Takes the shell's modes of terminal `fd`; changes nothing yet.
  explicit TerminalModes(int fd);
  // The shell's modes back, if they were changed and can be set.
  ~TerminalModes();
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  void Enter();
  // The shell's modes back, if they were changed. Safe to call more than once:
  // after a failure too, which is reported once.
  void Leave();

  const termios& shell() const { return shell_; }

 private:
  int fd_;
  std::string name_;  // for errors: a terminal that has hung up has no name
  termios shell_{};
  bool entered_ = false;
};

}  // namespace posix

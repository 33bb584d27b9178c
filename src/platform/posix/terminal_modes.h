#pragma once
// The terminal's modes while the program has it: every key as it is typed
// (no line editing, no echo, no signals from ^C or ^Z, no XON/XOFF, no CR/LF
// translation either way, a read returns what is there), and the shell's modes
// put back when it gives the terminal up: at a suspend, at the end, and by the
// destructor whatever the way out.

#include <termios.h>

namespace posix {

// The shell's modes with what the program needs changed, and nothing else.
termios ProgramModes(const termios& shell);

class TerminalModes {
 public:
  // Takes the shell's modes of terminal `fd`; changes nothing yet.
  explicit TerminalModes(int fd);
  ~TerminalModes() { Leave(); }
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;

  void Enter();
  // The shell's modes back, if they were changed. Safe to call more than once.
  void Leave() noexcept;

  const termios& shell() const { return shell_; }

 private:
  int fd_;
  termios shell_{};
  bool entered_ = false;
};

}  // namespace posix

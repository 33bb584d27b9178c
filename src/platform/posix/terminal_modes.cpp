#include "platform/posix/terminal_modes.h"

namespace posix {

termios ProgramModes(const termios& shell) {
  termios modes = shell;
  // What curses' raw(), noecho() and nonl() amounted to, flag for flag (the
  // eighth bit and ISTRIP are left as they are, as curses left them).
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  // intrflush(FALSE): a signal character flushes nothing (none is taken as one).
  modes.c_lflag |= NOFLSH;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

TerminalModes::TerminalModes(int fd) : fd_(fd) {
  tcgetattr(fd_, &shell_);
}

void TerminalModes::Enter() {
  const termios modes = ProgramModes(shell_);
  tcsetattr(fd_, TCSANOW, &modes);
  entered_ = true;
}

void TerminalModes::Leave() noexcept {
  if (!entered_) return;
  entered_ = false;
  tcsetattr(fd_, TCSANOW, &shell_);
}

}  // namespace posix

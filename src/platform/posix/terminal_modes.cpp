#include "platform/posix/terminal_modes.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/errors.h"

namespace posix {
namespace {

// The name the terminal has now: once it has hung up it may have none.
std::string TerminalName(int fd) {
  char name[256];
  if (ttyname_r(fd, name, sizeof name) == 0) return name;
  if (fd == STDOUT_FILENO) return "on standard output";
  return "on descriptor " + std::to_string(fd);
}

[[noreturn]] void Fail(int error, const std::string& terminal, const std::string& what,
                       const std::string& what_to_do) {
  throw platform::PlatformError("Cannot " + what + " of the terminal " + terminal + ": " +
                                std::strerror(error) + "; " + what_to_do);
}

bool SetModes(int fd, const termios& modes) {
  int result = 0;
  do {
    result = tcsetattr(fd, TCSANOW, &modes);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

constexpr const char* kRunInTerminal = "run LINKCHK in a terminal window or console";

}  // namespace

termios ProgramModes(const termios& shell) {
  termios modes = shell;
  // Raw, without echo and without CR/LF translation, flag for flag (the eighth
  // bit and ISTRIP are left as they are).
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  // A signal character flushes nothing (none is taken as one).
  modes.c_lflag |= NOFLSH;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

TerminalModes::TerminalModes(int fd) : fd_(fd) {
  if (tcgetattr(fd_, &shell_) != 0) {
    const int error = errno;
    Fail(error, TerminalName(fd_), "read the modes", kRunInTerminal);
  }
  name_ = TerminalName(fd_);
}

TerminalModes::~TerminalModes() {
  // The terminal is gone, or an error is on its way out already.
  if (entered_) SetModes(fd_, shell_);
}

void TerminalModes::Enter() {
  if (!SetModes(fd_, ProgramModes(shell_))) Fail(errno, name_, "set the modes", kRunInTerminal);
  entered_ = true;
}

void TerminalModes::Leave() {
  if (!entered_) return;
  entered_ = false;
  if (!SetModes(fd_, shell_)) {
    Fail(errno, name_, "put back the modes",
         "if the shell then shows no typing, type `stty sane` and Enter");
  }
}

}  // namespace posix

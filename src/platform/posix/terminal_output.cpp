#include "platform/posix/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/posix/monotonic.h"
#include "platform/errors.h"

namespace posix {

namespace {

// A full 80 x 25 paint with a colour change in every cell is under 64 KB; the
// pipe must hold a whole paint, since curses blocks on it until we read.
constexpr int kPipeSize = 256 * 1024;

sigset_t StopSignalsLetThrough() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigdelset(&mask, s);
  return mask;
}

}  // namespace

TerminalOutput::TerminalOutput(int terminal_fd) : terminal_fd_(terminal_fd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    throw platform::PlatformError(std::string("Cannot set up the screen output: ") +
                                  std::strerror(errno));
  }
  pipe_read_.Reset(ends[0]);
  pipe_write_.Reset(ends[1]);
  fcntl(pipe_read_.get(), F_SETFL, O_NONBLOCK);
  fcntl(pipe_write_.get(), F_SETPIPE_SZ, kPipeSize);  // the default 64 KB does too
  saved_fd_.Reset(fcntl(terminal_fd_, F_DUPFD_CLOEXEC, 3));
  // A description of our own: non-blocking there leaves standard input alone.
  const std::string self = "/proc/self/fd/" + std::to_string(terminal_fd_);
  out_fd_.Reset(open(self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!saved_fd_ || !out_fd_) {
    const int error = errno;
    throw platform::PlatformError(std::string("Cannot open the terminal for output: ") +
                                  std::strerror(error));
  }
}

TerminalOutput::Capture::Capture(TerminalOutput& output) : output_(output) {
  dup2(output_.pipe_write_.get(), output_.terminal_fd_);
}

TerminalOutput::Capture::~Capture() {
  dup2(output_.saved_fd_.get(), output_.terminal_fd_);
  output_.Gather();
}

void TerminalOutput::Gather() {
  if (!Pending()) {
    queued_.clear();
    written_ = 0;
  }
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(pipe_read_.get(), buffer, sizeof buffer);
    if (n > 0) {
      queued_.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // empty (EAGAIN)
    }
  }
}

bool TerminalOutput::Flush(std::chrono::milliseconds limit) {
  const auto deadline = MonotonicNow() + limit;
  while (Pending()) {
    const ssize_t n = write(out_fd_.get(), queued_.data() + written_, queued_.size() - written_);
    if (n >= 0) {
      written_ += static_cast<std::size_t>(n);
      ++writes_;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      // The terminal is gone (its hang-up ends the program): nothing to keep.
      Drop();
      return true;
    }
    const auto left = deadline - MonotonicNow();
    if (left <= std::chrono::nanoseconds::zero()) return false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>((left - seconds).count())};
    pollfd fd{out_fd_.get(), POLLOUT, 0};
    const sigset_t mask = StopSignalsLetThrough();
    if (ppoll(&fd, 1, &timeout, &mask) < 0 && errno == EINTR) return false;
  }
  queued_.clear();
  written_ = 0;
  return true;
}

void TerminalOutput::Drop() {
  queued_.clear();
  written_ = 0;
  tcflush(out_fd_.get(), TCOFLUSH);
}

}  // namespace posix

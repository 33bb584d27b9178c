/*
 * Queues output bytes and writes them through a non-blocking descriptor, waiting in ppoll when the
 * terminal is full. Append extends one string and written_ marks how far into it Flush has got, so
 * a Flush cut short resumes at the first unsent byte. Both are reset once everything went out or
 * Drop discards the rest.
 */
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
#include "platform/posix/own_description.h"

namespace posix {

namespace {

sigset_t StopSignalsLetThrough() {
  sigset_t mask;
  // With a null new set this only reads the thread's mask; ppoll installs the edited copy just for
  // its wait.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigdelset(&mask, s);
  return mask;
}

}  // namespace

TerminalOutput::TerminalOutput(int terminal_fd) {
  // A description of our own: non-blocking there leaves standard output alone.
  out_fd_ = OpenOwnDescription(terminal_fd, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (!out_fd_) {
    throw platform::PlatformError(std::string("Cannot open the terminal for output: ") +
                                  std::strerror(errno));
  }
}

void TerminalOutput::Append(std::string_view bytes) {
  // What the terminal took is forgotten before more is queued.
  if (!Pending()) {
    queued_.clear();
    written_ = 0;
  }
  queued_ += bytes;
}

bool TerminalOutput::Flush(std::chrono::milliseconds limit) {
  // Fixed once, so partial writes do not extend the wait; even a zero limit still writes what the
  // terminal takes at once.
  const auto deadline = MonotonicNow() + limit;
  behind_ = true;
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
    // 1500 ms left becomes 1 s and 500000000 ns.
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>((left - seconds).count())};
    pollfd fd{out_fd_.get(), POLLOUT, 0};
    const sigset_t mask = StopSignalsLetThrough();
    // A timeout returns 0 and loops, giving write one last try before the deadline check.
    if (ppoll(&fd, 1, &timeout, &mask) < 0 && errno == EINTR) return false;
  }
  queued_.clear();
  written_ = 0;
  behind_ = false;
  return true;
}

void TerminalOutput::Drop() {
  queued_.clear();
  written_ = 0;
  tcflush(out_fd_.get(), TCOFLUSH);
}

}  // namespace posix

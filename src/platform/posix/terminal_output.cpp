#include "platform/posix/terminal_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "os/posix/monotonic.h"
#include "platform/errors.h"

// Where curses' writes go while a paint is gathered, when the program is
// linked with -Wl,--wrap=write (cmake/Startup.cmake, with curses linked in
// statically): then every write() of curses comes through here, and a paint
// is gathered in memory, with no system call until the one write out. Global
// because the linker's hook is: set only by the thread that paints.
namespace {
std::atomic<std::string*> g_gathering{nullptr};
std::atomic<int> g_gathered_fd{-1};
std::atomic<bool> g_writes_wrapped{false};
}  // namespace

extern "C" ssize_t __real_write(int fd, const void* data, size_t size) __attribute__((weak));

extern "C" ssize_t __wrap_write(int fd, const void* data, size_t size) {
  if (fd < 0 && size == 0) g_writes_wrapped = true;  // TerminalOutput's probe
  std::string* gathering = g_gathering.load(std::memory_order_relaxed);
  if (gathering != nullptr && fd == g_gathered_fd.load(std::memory_order_relaxed)) {
    gathering->append(static_cast<const char*>(data), size);
    return static_cast<ssize_t>(size);
  }
  return __real_write(fd, data, size);
}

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
  // Comes to __wrap_write only when the linker put it in front of write().
  [[maybe_unused]] const ssize_t probe = write(-1, "", 0);
  in_memory_ = g_writes_wrapped.load();
  const std::string self = "/proc/self/fd/" + std::to_string(terminal_fd_);
  // A description of our own: non-blocking there leaves standard input alone.
  out_fd_.Reset(open(self.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!out_fd_) {
    throw platform::PlatformError(std::string("Cannot open the terminal for output: ") +
                                  std::strerror(errno));
  }
  if (in_memory_) return;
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
  if (!saved_fd_) {
    const int error = errno;
    throw platform::PlatformError(std::string("Cannot open the terminal for output: ") +
                                  std::strerror(error));
  }
}

TerminalOutput::Capture::Capture(TerminalOutput& output) : output_(output) {
  if (!output_.in_memory_) {
    dup2(output_.pipe_write_.get(), output_.terminal_fd_);
    return;
  }
  output_.StartAfterWritten();
  g_gathered_fd = output_.terminal_fd_;
  g_gathering = &output_.queued_;
}

TerminalOutput::Capture::~Capture() {
  if (output_.in_memory_) {
    g_gathering = nullptr;
    return;
  }
  dup2(output_.saved_fd_.get(), output_.terminal_fd_);
  output_.Gather();
}

void TerminalOutput::StartAfterWritten() {
  // What the terminal took is forgotten before more is queued.
  if (!Pending()) {
    queued_.clear();
    written_ = 0;
  }
}

void TerminalOutput::Append(std::string_view bytes) {
  StartAfterWritten();
  queued_ += bytes;
}

void TerminalOutput::Gather() {
  StartAfterWritten();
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
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>((left - seconds).count())};
    pollfd fd{out_fd_.get(), POLLOUT, 0};
    const sigset_t mask = StopSignalsLetThrough();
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

/*
 * Watches the DSR line from a thread of its own and turns each change into a readable event
 * descriptor. Run compares the line with its last known state, sleeps in the kernel until DSR
 * moves, and calls Raise; Lower empties the descriptor again. The destructor ends the sleep with a
 * signal.
 */
#include "platform/posix/dsr_watch.h"

#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/errors.h"

namespace posix {

namespace {

// A function because SIGRTMIN is not a compile-time constant in glibc.
int WakeSignal() {
  return SIGRTMIN + 3;
}

// An empty handler, not SIG_IGN: an ignored signal would not interrupt the wait.
void Ignore(int) {}

// The kernel's ENOIOCTLCMD; some drivers let it through to user space.
constexpr int kNoIoctlCommand = 515;

}  // namespace

DsrWatch::DsrWatch(int device_fd) : device_fd_(device_fd) {
  struct sigaction action = {};
  action.sa_handler = Ignore;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the wait must end
  if (sigaction(WakeSignal(), &action, nullptr) != 0) {
    throw platform::PlatformError(std::string("Cannot set up the DSR wait: ") +
                                  std::strerror(errno));
  }
  event_fd_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!event_fd_.get()) {
    throw platform::PlatformError(std::string("Cannot set up the DSR wait: ") +
                                  std::strerror(errno));
  }
  // Started last: the handler must be in place before a wake signal can arrive, as its default
  // action ends the process.
  thread_ = std::thread([this] { Run(); });
}

DsrWatch::~DsrWatch() {
  stop_ = true;
  // The signal may come just before the thread enters its wait: send it again
  // until the thread has seen the flag.
  while (!done_.load()) {
    pthread_kill(thread_.native_handle(), WakeSignal());
    const timespec pause{0, 1'000'000};
    nanosleep(&pause, nullptr);
  }
  thread_.join();
}

void DsrWatch::Lower() {
  std::uint64_t value = 0;
  // One read resets the counter to zero; the next fails at once because the descriptor does not
  // block.
  while (::read(event_fd_.get(), &value, sizeof value) > 0) {
  }
}

void DsrWatch::Raise() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(event_fd_.get(), &one, sizeof one);
}

void DsrWatch::Run() {
  sigset_t wake;
  sigemptyset(&wake);
  sigaddset(&wake, WakeSignal());
  // A thread inherits its creator's signal mask, and a blocked signal would never end the wait.
  pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
  int seen = -1;
  while (!stop_.load()) {
    int lines = 0;
    if (::ioctl(device_fd_, TIOCMGET, &lines) != 0) {
      Raise();
      break;
    }
    if ((lines & TIOCM_DSR) != seen) {
      // The first pass only records the state; -1 matches neither 0 nor TIOCM_DSR.
      if (seen != -1) Raise();
      seen = lines & TIOCM_DSR;
    }
    if (stop_.load()) break;
    // A change and a signal both lead back to the top, where the flag and the line are read
    // afresh.
    if (::ioctl(device_fd_, TIOCMIWAIT, TIOCM_DSR) == 0 || errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOTTY || errno == kNoIoctlCommand) unsupported_ = true;
    Raise();
    break;
  }
  // Every way out of the loop comes here; the destructor keeps signalling until it sees this.
  done_ = true;
}

}  // namespace posix

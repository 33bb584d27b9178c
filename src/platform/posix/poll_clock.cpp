#include "platform/posix/poll_clock.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "os/posix/monotonic.h"
#include "platform/errors.h"
#include "platform/posix/signals.h"
#include "platform/posix/timer_slack.h"

namespace posix {

using namespace platform;

namespace {

constexpr short kGone = POLLHUP | POLLERR | POLLNVAL;

// poll() may sleep a thousandth of its timeout too long: the kernel's slack for
// long sleeps, half a millisecond of a keyed lead and 5 ms of a retry interval.
// A long wait aims that much early, so that it always wakes before its
// deadline, and then sleeps the short rest, whose slack is only microseconds.
Duration AimedTimeout(Duration left) {
  constexpr Duration kSlackNegligible = std::chrono::milliseconds(50);
  return left > kSlackNegligible ? left - left / 1000 : left;
}

// A wait with nothing to watch wakes this much early and spins the rest: more
// than a wake-up is late on a machine whose every core is busy.
constexpr Duration kSpinFinish = std::chrono::microseconds(1500);

bool StopSignalPending() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    if (sigismember(&pending, s) == 1) return true;
  }
  return false;
}

}  // namespace

PollClock::PollClock(int keyboard_fd) : start_(MonotonicNow()), keyboard_fd_(keyboard_fd) {
  LeastTimerSlack();
  sigset_t current;
  pthread_sigmask(SIG_BLOCK, nullptr, &current);
  wait_mask_ = WaitMask(current);
}

TimePoint PollClock::Now() {
  return MonotonicNow() - start_;
}

void PollClock::SetSerialFd(int fd) {
  serial_fd_ = fd;
  serial_hung_up_ = false;
}

void PollClock::SetDsrFd(int fd, Duration look_again) {
  dsr_fd_ = fd;
  dsr_look_again_ = look_again;
  dsr_hung_up_ = false;
}

void PollClock::SetKeyboardBuffered(std::function<bool()> has_buffered) {
  keyboard_buffered_ = std::move(has_buffered);
}

void PollClock::SetScreenWake(std::function<Duration()> wake_within) {
  screen_wake_ = std::move(wake_within);
}

void PollClock::SetSerialQuiet(std::function<void(bool)> quiet) {
  serial_quiet_ = std::move(quiet);
}

void PollClock::Idle(TimePoint deadline, WakeOn wake) {
  // Whatever was known before this wait is old now.
  if (serial_quiet_) serial_quiet_(false);
  // Keys the keyboard holds already would never make the descriptor readable
  // again: sleeping now would leave them untaken until the deadline.
  if (wake.keyboard && keyboard_buffered_ && keyboard_buffered_()) return;
  if (screen_wake_) {
    const Duration within = screen_wake_();
    if (within != Duration::max()) deadline = std::min(deadline, Now() + within);
  }

  pollfd fds[3];
  nfds_t count = 0;
  int keyboard = -1;
  int serial = -1;
  int dsr = -1;
  auto watch = [&](int fd, int& slot) {
    slot = static_cast<int>(count);
    fds[count++] = pollfd{fd, POLLIN, 0};
  };
  if (wake.keyboard && keyboard_fd_ >= 0) watch(keyboard_fd_, keyboard);
  if (wake.serial && serial_fd_ >= 0 && !serial_hung_up_) watch(serial_fd_, serial);
  if (wake.dsr && dsr_fd_ >= 0 && !dsr_hung_up_) {
    watch(dsr_fd_, dsr);
    if (dsr_look_again_ > Duration::zero()) deadline = std::min(deadline, Now() + dsr_look_again_);
  }

  const bool spin_finish = count == 0 && deadline != kNever;
  int ready = 0;
  do {
    timespec timeout{};
    const timespec* timeout_ptr = nullptr;
    if (deadline != kNever) {
      const Duration left = deadline - Now();
      if (left <= Duration::zero()) return;
      if (spin_finish && left <= kSpinFinish) {
        // Signals stay blocked for this short while; they are seen just after.
        while (Now() < deadline) {
        }
        return;
      }
      timeout = ToTimespec(spin_finish ? left - kSpinFinish : AimedTimeout(left));
      timeout_ptr = &timeout;
    }
    ready = ppoll(fds, count, timeout_ptr, &wait_mask_);
  } while (ready == 0);
  if (ready < 0) {
    if (errno == EINTR) return;  // a signal: the caller looks at the flags
    throw PlatformError(std::string("Waiting for input failed: ") + std::strerror(errno));
  }
  if (keyboard >= 0 && (fds[keyboard].revents & kGone) != 0) {
    // A terminal that hangs up usually sends SIGHUP as well; ppoll reports the
    // descriptor first, so let the signal end the program the normal way.
    if (!StopSignalPending()) {
      throw PlatformError("Lost the terminal: its input was closed or hung up.");
    }
    keyboard_fd_ = -1;
  }
  if (serial >= 0 && (fds[serial].revents & kGone) != 0) serial_hung_up_ = true;
  if (serial >= 0 && serial_quiet_ && (fds[serial].revents & (POLLIN | kGone)) == 0) {
    serial_quiet_(true);
  }
  if (dsr >= 0 && (fds[dsr].revents & kGone) != 0) dsr_hung_up_ = true;
}

}  // namespace posix

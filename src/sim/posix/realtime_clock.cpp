/*
 * Counts time from the clock's construction and sleeps in ppoll() until a deadline or a wanted
 * descriptor ends the wait.
 */
#include "sim/posix/realtime_clock.h"

#include <poll.h>

#include "sim/posix/monotonic_modem_clock.h"

namespace sim {

RealTimeClock::RealTimeClock(int serial_fd, int dsr_fd, int stop_fd, int keyboard_fd)
    : serial_fd_(serial_fd),
      dsr_fd_(dsr_fd),
      stop_fd_(stop_fd),
      keyboard_fd_(keyboard_fd),
      origin_(MonotonicNow()) {}

platform::TimePoint RealTimeClock::Now() {
  return MonotonicNow() - origin_;
}

void RealTimeClock::Idle(platform::TimePoint deadline, platform::WakeOn wake) {
  pollfd fds[4];
  nfds_t count = 0;
  auto add = [&](int fd, bool wanted) {
    if (fd >= 0 && wanted) fds[count++] = {fd, POLLIN, 0};
  };
  add(stop_fd_, true);
  add(serial_fd_, wake.serial);
  add(dsr_fd_, wake.dsr);
  add(keyboard_fd_, wake.keyboard);
  // Handled before the subtraction below, since kNever is a marker and not a time; a null timeout
  // waits without limit.
  if (deadline == platform::kNever) {
    ::ppoll(fds, count, nullptr, nullptr);
    return;
  }
  platform::Duration left = deadline - Now();
  // A deadline already reached returns without sleeping; ppoll() would reject a negative timeout.
  if (left.count() <= 0) return;
  timespec timeout = ToTimespec(left);
  ::ppoll(fds, count, &timeout, nullptr);
}

}  // namespace sim

#pragma once
// The real tick clock: CLOCK_MONOTONIC, and waits in ppoll().
//
// Idle() sleeps until its deadline, until one of the descriptors it was asked to
// watch is readable, or until a signal arrives. The wake signals (see
// signals.h) are blocked outside the wait and let through only by ppoll's mask,
// so one that arrives just before the wait still ends it at once.
//
// Keys the keyboard has read already and not yet handed out sit in its own
// buffer, where poll() cannot see them: before sleeping on the keyboard, Idle
// asks the "keyboard buffered" callback and returns at once when it says yes.
//
// Exactness: a wait that watches no descriptor (a keyed lead or tail) sleeps
// until shortly before its deadline and spins the rest on the clock, so that a
// busy machine's late wake-up falls before the deadline, not after it; the
// process's timer slack is the least the kernel allows.
//
// A descriptor that hangs up: the keyboard's ends the program (PlatformError,
// the terminal is gone); a serial or DSR descriptor wakes Idle once and is then
// no longer watched until it is set again, so a dead line cannot make a
// waiting loop spin (the port's own reads report the failure).

#include <signal.h>

#include <functional>

#include "platform/clock.h"

namespace posix {

class PollClock final : public platform::TickClock {
 public:
  // `keyboard_fd` is the terminal's input (0), or -1 for none.
  explicit PollClock(int keyboard_fd);

  platform::TimePoint Now() override;
  void Idle(platform::TimePoint deadline, platform::WakeOn wake) override;

  // The serial device, watched when WakeOn::serial; -1 for none.
  void SetSerialFd(int fd);
  // A descriptor that becomes readable when DSR changes (a simulated modem, or
  // a serial device's TIOCMIWAIT thread), watched when WakeOn::dsr; -1 for none.
  // With `look_again`, a wait on DSR also ends after that long: for a watch that
  // could miss a change which falls between its look and its wait.
  void SetDsrFd(int fd, platform::Duration look_again = platform::Duration::zero());
  // Whether the keyboard holds input that was read from the terminal but not
  // yet taken by Keyboard::Poll().
  void SetKeyboardBuffered(std::function<bool()> has_buffered);
  // How soon the screen needs a wake (a paint held back); Duration::max() for never.
  void SetScreenWake(std::function<platform::Duration()> wake_within);
  // Told at the end of every Idle() whether its wait watched the serial
  // descriptor and saw nothing to read there: then the port need not ask its
  // driver again at once.
  void SetSerialQuiet(std::function<void(bool)> quiet);

 private:
  platform::TimePoint start_{};
  int keyboard_fd_;
  int serial_fd_ = -1;
  int dsr_fd_ = -1;
  platform::Duration dsr_look_again_{};
  bool serial_hung_up_ = false;
  bool dsr_hung_up_ = false;
  std::function<bool()> keyboard_buffered_;
  std::function<platform::Duration()> screen_wake_;
  std::function<void(bool)> serial_quiet_;
  sigset_t wait_mask_{};
};

}  // namespace posix

#pragma once
// A tick clock on CLOCK_MONOTONIC that idles in ppoll() on the simulated
// modem's wake-up descriptors: for the simulator's peer, which has no terminal.

#include "platform/clock.h"

namespace sim {

class RealTimeClock : public platform::TickClock {
 public:
  // Descriptors may be -1 (none). `stop_fd` ends every Idle when readable;
  // `keyboard_fd` is readable while keys wait.
  RealTimeClock(int serial_fd, int dsr_fd, int stop_fd, int keyboard_fd = -1);

  platform::TimePoint Now() override;
  void Idle(platform::TimePoint deadline, platform::WakeOn wake) override;

 private:
  int serial_fd_;
  int dsr_fd_;
  int stop_fd_;
  int keyboard_fd_;
  platform::TimePoint origin_;
};

}  // namespace sim

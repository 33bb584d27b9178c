#pragma once
// CLOCK_MONOTONIC: the time base that simulated modems share across processes.

#include <time.h>

#include <cerrno>

#include "platform/posix/monotonic.h"
#include "sim/sim_modem.h"

namespace sim {

using posix::MonotonicNow;
using posix::ToTimespec;

class MonotonicModemClock : public ModemClock {
 public:
  TimePoint Now() override { return MonotonicNow(); }
  void SleepUntil(TimePoint time) override {
    timespec at = ToTimespec(time);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
};

}  // namespace sim

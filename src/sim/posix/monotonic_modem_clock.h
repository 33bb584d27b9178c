#pragma once
// CLOCK_MONOTONIC: the time base that simulated modems share across processes.

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cerrno>

#include "os/posix/monotonic.h"
#include "platform/stop_signal.h"
#include "sim/sim_modem.h"

namespace sim {

using posix::MonotonicNow;
using posix::ToTimespec;

class MonotonicModemClock : public ModemClock {
 public:
  MonotonicModemClock() = default;
  // Sleeps of writes end when `stop` asks (none: never), with `wait_mask` as
  // the signal mask while they sleep.
  MonotonicModemClock(platform::StopSignal* stop, const sigset_t& wait_mask)
      : stop_(stop), wait_mask_(wait_mask) {}

  TimePoint Now() override { return MonotonicNow(); }
  bool SleepUnlessStopped(TimePoint time) override {
    if (stop_ == nullptr) {
      SleepUntil(time);
      return true;
    }
    for (;;) {
      if (stop_->Requested()) return false;
      const TimePoint now = MonotonicNow();
      if (now >= time) return true;
      if (time - now <= kSpinFinish) {
        SpinUntil(time);
        return true;
      }
      const timespec left = ToTimespec(time - now - kSpinFinish);
      ::ppoll(nullptr, 0, &left, &wait_mask_);
    }
  }
  void SleepUntil(TimePoint time) override {
    timespec at = ToTimespec(time - kSpinFinish);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    SpinUntil(time);
  }

 private:
  // A write returns when its last byte has left; the tail of the send is
  // counted from then. On a machine whose every core is busy a wake-up can be
  // milliseconds late, so the sleep ends this much early and spins the rest.
  static constexpr Duration kSpinFinish = std::chrono::microseconds(1500);

  static void SpinUntil(TimePoint time) {
    while (MonotonicNow() < time) {
    }
  }

  platform::StopSignal* stop_ = nullptr;
  sigset_t wait_mask_{};
};

}  // namespace sim

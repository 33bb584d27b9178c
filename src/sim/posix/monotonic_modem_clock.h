#pragma once
// CLOCK_MONOTONIC: the time base that simulated modems share across processes.

#include <time.h>

#include <cerrno>

#include "sim/sim_modem.h"

namespace sim {

inline TimePoint MonotonicNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return TimePoint{static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec};
}

inline timespec ToTimespec(Duration d) {
  if (d.count() < 0) d = Duration{0};
  return timespec{static_cast<time_t>(d.count() / 1'000'000'000),
                  static_cast<long>(d.count() % 1'000'000'000)};
}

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

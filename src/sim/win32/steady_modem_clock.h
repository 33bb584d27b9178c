#pragma once
// The time base that simulated modems share across processes on Windows: the
// performance counter (std::chrono::steady_clock), the same for every process.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "sim/sim_modem.h"

namespace sim {

inline TimePoint SteadyNow() {
  return std::chrono::duration_cast<TimePoint>(std::chrono::steady_clock::now().time_since_epoch());
}

// Milliseconds to wait for `rest`, rounded up, so a wait never ends before its time.
inline DWORD WaitMs(Duration rest) {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(rest).count();
  return static_cast<DWORD>(std::clamp<long long>(ms, 0, INFINITE - 1));
}

class SteadyModemClock : public ModemClock {
 public:
  SteadyModemClock() { timeBeginPeriod(1); }
  ~SteadyModemClock() override { timeEndPeriod(1); }
  TimePoint Now() override { return SteadyNow(); }
  void SleepUntil(TimePoint time) override {
    while (SteadyNow() < time) Sleep(WaitMs(time - SteadyNow()));
  }
};

}  // namespace sim

#pragma once
// A tick clock on the performance counter that idles in
// WaitForMultipleObjects on the simulated modem's events: for the simulator's
// peer, which has no console.

#include "platform/clock.h"

namespace sim {

class RealTimeClock : public platform::TickClock {
 public:
  // Handles may be null (none). `stop` ends every Idle when signalled.
  RealTimeClock(void* serial, void* dsr, void* stop);

  platform::TimePoint Now() override;
  void Idle(platform::TimePoint deadline, platform::WakeOn wake) override;

 private:
  void* serial_;
  void* dsr_;
  void* stop_;
  platform::TimePoint origin_;
};

}  // namespace sim

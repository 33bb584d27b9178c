/*
 * Counts time from its own construction and idles until the deadline, a wanted modem event or the
 * stop event, whichever comes first, without telling the caller which.
 */
#include "sim/win32/realtime_clock.h"

#include <windows.h>

#include "sim/win32/steady_modem_clock.h"

namespace sim {

RealTimeClock::RealTimeClock(void* serial, void* dsr, void* stop)
    : serial_(serial), dsr_(dsr), stop_(stop), origin_(SteadyNow()) {}

platform::TimePoint RealTimeClock::Now() {
  return SteadyNow() - origin_;
}

void RealTimeClock::Idle(platform::TimePoint deadline, platform::WakeOn wake) {
  HANDLE handles[3];
  DWORD count = 0;
  auto add = [&](void* handle, bool wanted) {
    if (handle != nullptr && wanted) handles[count++] = handle;
  };
  add(stop_, true);
  add(serial_, wake.serial);
  add(dsr_, wake.dsr);
  // kNever stays out of the subtraction and becomes INFINITE below; 2.3 ms left becomes a wait of
  // 3 ms.
  const platform::Duration left =
      deadline == platform::kNever ? platform::Duration{0} : deadline - Now();
  if (deadline != platform::kNever && left.count() <= 0) return;
  const DWORD ms = deadline == platform::kNever ? INFINITE : WaitMs(left);
  // WaitForMultipleObjects fails on a count of zero, so Sleep does the waiting.
  if (count == 0) {
    Sleep(ms);
    return;
  }
  WaitForMultipleObjects(count, handles, FALSE, ms);
}

}  // namespace sim

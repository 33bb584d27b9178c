#include "control/event_timer.h"

namespace control {

void EventTimer::Arm(int interval_ticks, TimerHandler handler, platform::TimePoint now) {
  Advance(now);
  handler_ = handler;
  interval_ = platform::TicksToDuration(interval_ticks);
  remaining_ = interval_;
  // An expiry of the use it replaces must not run the new handler early.
  pending_ = false;
}

void EventTimer::Enable(platform::TimePoint now) {
  Advance(now);
  enabled_ = true;
}

void EventTimer::Disable(platform::TimePoint now) {
  Advance(now);
  enabled_ = false;
  pending_ = false;
}

void EventTimer::Restart(platform::TimePoint now) {
  Advance(now);
  remaining_ = interval_;
  pending_ = false;
}

void EventTimer::Restart(int ticks, platform::TimePoint now) {
  Advance(now);
  remaining_ = platform::TicksToDuration(ticks);
  pending_ = false;
}

void EventTimer::Advance(platform::TimePoint now) {
  if (enabled_ && now > last_ && interval_.count() > 0) {
    remaining_ -= now - last_;
    if (remaining_.count() <= 0) {
      pending_ = true;
      // Several expiries while one is pending still make one handler run.
      while (remaining_.count() <= 0) remaining_ += interval_;
    }
  }
  if (now > last_) last_ = now;
}

bool EventTimer::TakePending() {
  const bool was = pending_;
  pending_ = false;
  return was;
}

platform::TimePoint EventTimer::NextExpiry() const {
  if (!enabled_) return platform::kNever;
  return last_ + remaining_;
}

}  // namespace control

#pragma once
// The program's one periodic timer event.
//
// Arming gives it a handler and an interval and restarts the countdown at the
// full interval, without enabling or disabling it; an expiry still pending from
// the previous use is dropped. Enabling lets the countdown
// run on from where it stands. Disabling freezes it and drops a pending expiry.
// When the countdown runs out it is reloaded with the full interval and the
// event becomes pending; the station runs the handler at its next safe point.
// The countdown is kept exactly, not in whole ticks, so that intervals do not
// drift against the clock.

#include "platform/time.h"

namespace control {

enum class TimerHandler { kNone, kAckTimerTick, kBeaconTick };

inline constexpr int kAckIntervalTicks = 91;     // 5 s
inline constexpr int kBeaconIntervalTicks = 36;  // 2 s

class EventTimer {
 public:
  void Arm(int interval_ticks, TimerHandler handler, platform::TimePoint now);
  void Enable(platform::TimePoint now);
  void Disable(platform::TimePoint now);
  // The countdown starts again at the full interval (or at `ticks`, once: the
  // expiry after it reloads the full interval); a pending expiry is dropped.
  void Restart(platform::TimePoint now);
  void Restart(int ticks, platform::TimePoint now);

  // Runs the countdown on to `now`; sets the pending flag on expiry.
  void Advance(platform::TimePoint now);

  // Takes the pending expiry, if any.
  bool TakePending();

  bool enabled() const { return enabled_; }
  bool pending() const { return pending_; }
  TimerHandler handler() const { return handler_; }
  platform::Duration remaining() const { return remaining_; }
  // When the countdown runs out next; kNever while disabled.
  platform::TimePoint NextExpiry() const;

 private:
  TimerHandler handler_ = TimerHandler::kNone;
  platform::Duration interval_{};
  platform::Duration remaining_{};
  platform::TimePoint last_{};
  bool enabled_ = false;
  bool pending_ = false;
};

}  // namespace control

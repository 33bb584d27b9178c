#pragma once
// The tick clock: the engine's only source of time and its only way to wait.
//
// A real clock (platform/posix) reads the monotonic clock and waits in poll();
// a virtual clock (station/virtual_scheduler.h) moves only when every station is waiting.

#include "platform/time.h"

namespace platform {

// What may end an Idle() early besides its deadline. A signal asking the program
// to end always does.
struct WakeOn {
  bool keyboard = false;
  bool serial = false;  // received bytes
  bool dsr = false;     // a change of Data Set Ready, where the port can report one
};

class TickClock {
 public:
  virtual ~TickClock() = default;

  // The time since the clock started. Never goes back.
  virtual TimePoint Now() = 0;

  // Returns once `deadline` has passed, or earlier when one of `wake` may be
  // ready (spurious early returns are allowed: callers check and idle again).
  // Never spins: with nothing to wake it, it sleeps until the deadline.
  virtual void Idle(TimePoint deadline, WakeOn wake) = 0;
};

}  // namespace platform

// Safe points: where the timer's handler may run, nested in whatever is running.

#include <algorithm>

#include "control/control.h"
#include "radio/radio.h"

namespace control {

namespace {
constexpr platform::Duration kDsrPollInterval = std::chrono::milliseconds(5);

void RunHandler(Station& station) {
  station.handler_running = true;
  struct Done {
    Station& station;
    ~Done() { station.handler_running = false; }
  } done{station};
  switch (station.timer.handler()) {
    case TimerHandler::kAckTimerTick:
      station.ack().AckTimerTick(station);
      break;
    case TimerHandler::kBeaconTick:
      radio::BeaconTick(station);
      break;
    case TimerHandler::kNone:
      break;
  }
}
}  // namespace

void SafePoint(Station& station) {
  if (station.io.stop.Requested()) Shutdown(station);
  station.timer.Advance(station.io.clock.Now());
  // Held while a handler runs or a send is on the line; it stays pending and
  // runs at the first safe point after.
  if (station.handler_running || station.sends_in_progress > 0) return;
  if (station.timer.TakePending()) RunHandler(station);
}

void IdleUntil(Station& station, platform::TimePoint deadline, platform::WakeOn wake) {
  auto& clock = station.io.clock;
  if (wake.dsr && station.io.port.DsrNeedsPolling() && !station.config.ignore_dsr) {
    deadline = std::min(deadline, clock.Now() + kDsrPollInterval);
  }
  if (!station.keyed) station.io.presenter.Present(station.video, station.console);
  clock.Idle(deadline, wake);
}

void WaitTicks(Station& station, int ticks) {
  auto& clock = station.io.clock;
  const platform::TimePoint deadline = clock.Now() + platform::TicksToDuration(ticks);
  for (;;) {
    SafePoint(station);
    if (clock.Now() >= deadline) return;
    IdleUntil(station, deadline, platform::WakeOn{});
  }
}

}  // namespace control

// The polling main loop and the key dispatch.

#include "control/control.h"
#include "radio/radio.h"
#include "receive/receive.h"
#include "screen/screen.h"

namespace control {

namespace {
constexpr char kEscape = 27;

// Without modem-control lines the port is read on every pass.
bool DsrOn(Station& station) {
  return !station.config.ignore_dsr && screen::DsrIsOn(station, station.state.PortNumber) == -1;
}

// What ends the wait at the end of a pass. Bytes are read only while DSR is
// off, yet while DSR is on the first byte to arrive wakes the loop as well: it
// comes with the carrier that turns DSR off, and the next pass reads DSR
// afresh. So a DSR without a descriptor to wait on needs looking at every few
// milliseconds only while bytes wait unread, which would not wake the loop again.
platform::WakeOn IdleWake(Station& station, bool dsr_on) {
  auto& port = station.io.port;
  const bool dsr_wakes = !port.DsrNeedsPolling();
  if (station.state.BeaconOn == 1) return {.keyboard = true, .dsr = dsr_wakes};
  const bool unread = dsr_on && port.BytesWaiting() > 0;
  return {.keyboard = true, .serial = !unread, .dsr = unread || dsr_wakes};
}
}  // namespace

void MainLoopEntry(Station& station) {
  // Ending Beacon mode continues here: a loop, so that the stack never grows.
  for (;;) {
    station.timer.Arm(kAckIntervalTicks, TimerHandler::kAckTimerTick, station.io.clock.Now());
    while (MainLoopPass(station)) {
    }
  }
}

bool MainLoopPass(Station& station) {
  auto& s = station.state;
  SafePoint(station);
  if (s.BeaconOn == 0 && !DsrOn(station)) receive::ReceiveFromPort(station);
  SafePoint(station);
  if (s.QueueCount > 0 && s.AckPending == 0) radio::TransmitMessage(station);
  SafePoint(station);

  s.Key = station.io.keyboard.Poll();
  // A message queued during this pass (by a timer handler, or the simulator's
  // echo) goes out on the next pass without a wait in between.
  const bool send_due = s.QueueCount > 0 && s.AckPending == 0;
  if (s.Key.empty() && send_due) return true;
  if (s.Key.empty()) {
    // DSR is read afresh, since a send may have taken a while.
    IdleUntil(station, station.timer.NextExpiry(), IdleWake(station, DsrOn(station)));
    return true;
  }
  if (s.BeaconOn == 1) {
    StopBeacon(station);
    return false;
  }
  if (s.Key.size() == 1 && s.Key[0] == kEscape) Shutdown(station);
  if (s.Key.size() == 2) {
    HandleFunctionKey(station);
  } else if (s.Key.size() == 1) {
    radio::HandleTypedKey(station);
  }
  return true;
}

void AckTimerTick(Station& station) {
  auto& s = station.state;
  const auto now = station.io.clock.Now();
  if (s.AckReceived == 1) {
    station.timer.Disable(now);
    s.AttemptText.clear();
    return;
  }
  // Two stations whose sends ended within the modem's key-up time of each
  // other hear nothing of each other and would retry in lock step until both
  // time out. Whoever heard the other waits a random 0 to 9 ticks more.
  constexpr int kMaxRetryJitterTicks = 9;
  const bool counted_retry_next = s.AttemptCount < 4;
  // Nor does a retry go into a busy channel: waiting for DSR inside the send
  // would leave the other station's frame unread, and the port's reopening
  // would throw it away. The main loop receives it meanwhile.
  if (counted_retry_next && !station.config.ignore_dsr && s.BeaconOn == 0 &&
      screen::DsrIsOn(station, s.PortNumber) == 0) {
    station.timer.Restart(1, now);
    return;
  }
  if (counted_retry_next && station.carrier_heard && !station.retry_postponed) {
    const int extra = station.random.Below(kMaxRetryJitterTicks + 1);
    if (extra > 0) {
      station.retry_postponed = true;
      station.timer.Restart(extra, now);
      return;
    }
  }
  station.retry_postponed = false;
  s.AttemptCount = s.AttemptCount + 1;
  s.AttemptText = ", Attempt # " + std::to_string(s.AttemptCount + 1) + " OF 5";
  station.timer.Disable(now);
  radio::TransmitMessage(station);
}

void Shutdown(Station& station) {
  radio::ClosePort(station);
  station.console.SetWindow(screen::kWholeScreen);
  screen::UseColors(station.console, screen::kTransmitColors);
  station.console.Clear();
  station.io.presenter.Present(station.video, station.console);
  throw ProgramEnd{};
}

}  // namespace control

// The polling main loop and the key dispatch.

#include "control/control.h"
#include "radio/radio.h"
#include "receive/receive.h"
#include "screen/screen.h"

namespace control {

namespace {
constexpr char kEscape = 27;

// Without modem-control lines the port is read on every pass. DSR off means
// another station's carrier: the acknowledgement cycle hears of it.
bool DsrOn(Station& station) {
  if (station.config.ignore_dsr) return false;
  const bool on = screen::DsrIsOn(station, station.state.PortNumber) == -1;
  if (!on) station.ack().CarrierHeard();
  return on;
}

// What ends the wait at the end of a pass. Bytes are read only while DSR is
// off, yet while DSR is on the first byte to arrive wakes the loop as well: it
// comes with the carrier that turns DSR off, and the next pass reads DSR
// afresh. So a DSR without a descriptor to wait on needs looking at every few
// milliseconds only while bytes wait unread, which would not wake the loop
// again, or while a send waits for the channel to clear.
platform::WakeOn IdleWake(Station& station, bool dsr_on, bool send_waits) {
  auto& port = station.io.port;
  const bool dsr_wakes = !port.DsrNeedsPolling();
  if (station.state.BeaconOn == 1) return {.keyboard = true, .dsr = dsr_wakes};
  const bool unread = dsr_on && port.BytesWaiting() > 0;
  return {.keyboard = true, .serial = !unread, .dsr = unread || dsr_wakes || send_waits};
}

// A send can start now: in Beacon mode it does not wait for the channel.
bool SendCanStart(Station& station) {
  return station.state.BeaconOn == 1 || station.ack().ChannelClear(station);
}
}  // namespace

void MainLoopEntry(Station& station) {
  // Ending Beacon mode continues here: a loop, so that the stack never grows.
  for (;;) {
    station.ack().Arm(station);
    while (MainLoopPass(station)) {
    }
  }
}

bool MainLoopPass(Station& station) {
  auto& s = station.state;
  SafePoint(station);
  if (station.HasPosted()) {
    station.RunPosted();
    SafePoint(station);
  }
  const bool dsr_on = DsrOn(station);
  if (dsr_on != station.dsr_seen) {
    station.dsr_seen = dsr_on;
    station.Raise(event::DsrChanged{.on = dsr_on});
  }
  // Before a send, what has already arrived is read, DSR on or not: the send
  // closes the port, which would throw it away.
  const bool send_wanted = radio::SendDue(station) || station.ack().RetryWaits(station);
  if (s.BeaconOn == 0 && (!dsr_on || (send_wanted && station.io.port.BytesWaiting() > 0))) {
    receive::ReceiveFromPort(station);
  }
  SafePoint(station);
  // A send into a busy channel would leave the other station's frame unread;
  // it waits here, where the port is read, until the channel is clear.
  if (radio::SendDue(station) && SendCanStart(station)) radio::SendDueMessage(station);
  SafePoint(station);

  if (radio::SendDue(station)) {
    if (SendCanStart(station)) return true;  // goes out on the next pass, without a wait
    // Keys typed meanwhile are handled once it has gone, as if typed then.
    HoldKeys(station);
    IdleUntil(station, station.timer.NextExpiry(),
              IdleWake(station, DsrOn(station), /*send_waits=*/true));
    return true;
  }
  s.Key = NextKey(station);
  // Work posted meanwhile, or a message it queued, goes on the next pass
  // without a wait in between.
  if (s.Key.empty() && (radio::SendDue(station) || station.HasPosted())) return true;
  if (s.Key.empty()) {
    // DSR is read afresh, since a send may have taken a while.
    IdleUntil(station, station.timer.NextExpiry(),
              IdleWake(station, DsrOn(station), /*send_waits=*/false));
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
    // The key on the screen at once, ahead of the next pass's looks at the port
    // and the keyboard. Not while keys wait (a paste is drawn once, at its end),
    // nor before a send, which draws before it keys up, nor before a timer due.
    if (station.held_keys.empty() && station.io.keyboard.Drained() && !radio::SendDue(station) &&
        station.timer.NextExpiry() > station.io.clock.Now()) {
      station.io.presenter.Present(station.video, station.console);
    }
  }
  return true;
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

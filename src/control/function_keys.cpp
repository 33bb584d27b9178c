// F1 help, F2 clear, F3 Beacon mode, F4 Filtered / Unfiltered.

#include "control/control.h"
#include "platform/key_codes.h"
#include "receive/receive.h"
#include "screen/screen.h"

namespace control {

namespace {
using platform::keys::kF1;
using platform::keys::kF2;
using platform::keys::kF3;
using platform::keys::kF4;

}  // namespace

// Expects the key in state.Key; a key that matches none of the four changes nothing.
void HandleFunctionKey(Station& station) {
  auto& s = station.state;
  if (s.Key == kF3) {
    s.BeaconOn = 1;
    ResetTransfer(station);  // also empties Key, so no later test matches
    s.TxRow = 1;
    s.TxCol = 1;
    screen::DrawMainScreen(station);
    receive::ShowStatusLine(station);
    const auto now = station.io.clock.Now();
    // Arm puts in the Beacon handler with its full interval but leaves the timer as enabled or
    // disabled as it was, so Enable must follow.
    station.timer.Arm(kBeaconIntervalTicks, TimerHandler::kBeaconTick, now);
    station.timer.Enable(now);
    station.Raise(event::BeaconChanged{.on = true});
  }
  if (s.Key == kF1) screen::ShowHelpScreen(station);
  if (s.Key == kF4) ToggleFilterMode(station);
  if (s.Key == kF2) {
    screen::DrawMainScreen(station);
    receive::ShowStatusLine(station);
    s.TxCol = 1;
    s.TxRow = 1;
    // Only the text being composed is emptied; queued messages and the acknowledgement fields stay
    // as they are.
    RemakeStringArray(s.TxChars, kTxCharsLast);
    s.TxCharCount = 0;
    s.RxRow = 1;
    s.RxCol = 1;
    station.console.Locate(s.TxRow, s.TxCol);
  }
}

// Disabling the timer first also drops a pending Beacon expiry. It stays disabled here, and
// MainLoopEntry then arms it with the acknowledgement handler.
void StopBeacon(Station& station) {
  auto& s = station.state;
  station.timer.Disable(station.io.clock.Now());
  s.BeaconOn = 0;
  ResetTransfer(station);
  screen::DrawMainScreen(station);
  receive::ShowStatusLine(station);
  station.Raise(event::BeaconChanged{.on = false});
}

void ToggleFilterMode(Station& station) {
  auto& s = station.state;
  if (s.FilterMode == 1) {
    s.FilterMode = 0;
    s.ModeLabel = "(No Filter)";
    // Drops a pending expiry as well, so no tick left from Filtered mode runs after the queue is
    // emptied.
    station.timer.Disable(station.io.clock.Now());
    s.AckReceived = 1;
    s.AttemptCount = 0;
    s.AttemptText.clear();
    s.QueueCount = 0;
    s.MsgNumber = 1;
    // Brings the queue back to 1001 elements if ResetTransfer had cut it to 101.
    RemakeStringArray(s.MsgQueue, kQueueLastAtStart);
    s.AckPending = 0;
    receive::ShowStatusLine(station);
    station.Raise(event::ModeChanged{.filtered = false});
  } else {
    s.FilterMode = 1;
    s.ModeLabel = "   (Filter)";
    receive::ShowStatusLine(station);
    station.Raise(event::ModeChanged{.filtered = true});
  }
}

}  // namespace control

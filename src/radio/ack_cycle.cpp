#include "radio/ack_cycle.h"

#include "control/control.h"
#include "radio/radio.h"
#include "screen/screen.h"

namespace radio {

namespace {
constexpr int kMaxRetryJitterTicks = 9;
}  // namespace

bool ChannelClear(control::Station& station) {
  if (station.io.port.BytesWaiting() > 0) return false;
  if (station.config.ignore_dsr) return true;
  if (screen::DsrIsOn(station, station.state.PortNumber) == -1) return true;
  CarrierHeard(station);
  return false;
}

void CarrierHeard(control::Station& station) {
  station.ack.carrier_heard = true;
}

bool RetryWaits(const control::Station& station) {
  return station.ack.retry_waits_for_channel && station.timer.enabled() &&
         station.timer.handler() == control::TimerHandler::kAckTimerTick;
}

void AckWaitBegins(control::Station& station) {
  const auto now = station.io.clock.Now();
  // Whole, whatever the countdown kept from the message before or from before
  // a resend: a short wait retries into the other station's answer.
  station.timer.Restart(now);
  station.timer.Enable(now);
  station.state.AckReceived = 0;
  station.ack.carrier_heard = false;
  station.ack.retry_postponed = false;
}

void SendEnded(control::Station& station) {
  auto& timer = station.timer;
  if (timer.handler() != control::TimerHandler::kAckTimerTick) return;
  const auto now = station.io.clock.Now();
  timer.Advance(now);
  if (!timer.pending()) return;
  // Acting on it now would key up again at once, into the answer to the send
  // just made; the random extra wait may come again.
  timer.Restart(now);
  station.ack.retry_postponed = false;
}

void AckTimerTick(control::Station& station) {
  auto& s = station.state;
  auto& ack = station.ack;
  const auto now = station.io.clock.Now();
  if (s.AckReceived == 1) {
    station.timer.Disable(now);
    s.AttemptText.clear();
    return;
  }
  const bool counted_retry_next = s.AttemptCount < 4;
  // A retry into a busy channel, or one that closes the port on bytes not read
  // yet, would throw away the other station's frame: the main loop reads it meanwhile.
  if (counted_retry_next && s.BeaconOn == 0 && !ChannelClear(station)) {
    ack.retry_waits_for_channel = true;
    station.timer.Restart(1, now);
    return;
  }
  ack.retry_waits_for_channel = false;
  // Two stations whose sends ended within the modem's key-up time of each
  // other hear nothing of each other and would retry in lock step until both
  // time out. Whoever heard the other waits a random 0 to 9 ticks more.
  if (counted_retry_next && ack.carrier_heard && !ack.retry_postponed) {
    const int extra = ack.random.Below(kMaxRetryJitterTicks + 1);
    if (extra > 0) {
      ack.retry_postponed = true;
      station.timer.Restart(extra, now);
      return;
    }
  }
  ack.retry_postponed = false;
  s.AttemptCount = s.AttemptCount + 1;
  s.AttemptText = ", Attempt # " + std::to_string(s.AttemptCount + 1) + " OF 5";
  station.timer.Disable(now);
  TransmitMessage(station);
}

}  // namespace radio

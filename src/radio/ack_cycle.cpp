#include "radio/ack_cycle.h"

#include "control/control.h"
#include "radio/radio.h"
#include "screen/screen.h"

namespace radio {

namespace {
constexpr int kMaxRetryJitterTicks = 9;
constexpr int kMaxSendsApart = 5;     // without DSR
constexpr int kLastCountedRetry = 4;  // AttemptCount before the fifth send

bool CountdownRunning(const control::Station& station) {
  return station.timer.enabled() && station.timer.handler() == control::TimerHandler::kAckTimerTick;
}
}  // namespace

void AckCycle::Arm(control::Station& station) {
  station.timer.Arm(control::kAckIntervalTicks, control::TimerHandler::kAckTimerTick,
                    station.io.clock.Now());
  retry_due_ = false;
  extra_done_ = false;
  wait_restarted_ = false;
}

bool AckCycle::ChannelClear(control::Station& station) {
  if (station.io.port.BytesWaiting() > 0) return false;
  if (station.config.ignore_dsr) return true;
  if (screen::DsrIsOn(station, station.state.PortNumber) == -1) return true;
  CarrierHeard();
  return false;
}

bool AckCycle::RetryWaits(const control::Station& station) const {
  return retry_due_ && CountdownRunning(station);
}

void AckCycle::FrameSendEnds(control::Station& station, platform::Duration length) {
  station.state.AckReceived = 0;
  carrier_heard_ = false;
  send_length_ = length;
  // A resend after another station's frame runs on the countdown, which was
  // not stopped for it.
  if (CountdownRunning(station)) return;
  // Whole, whatever the countdown kept from the message before: a short wait
  // retries into the other station's answer.
  const auto now = station.io.clock.Now();
  station.timer.Restart(now);
  station.timer.Enable(now);
  retry_due_ = false;
  extra_done_ = false;
  wait_restarted_ = false;
}

void AckCycle::SendEnded(control::Station& station) {
  auto& timer = station.timer;
  if (timer.handler() != control::TimerHandler::kAckTimerTick) return;
  const auto now = station.io.clock.Now();
  timer.Advance(now);
  if (!timer.pending()) return;
  // A retry due already goes when the channel is clear, and the time-out at
  // once: it keys nothing up.
  if (retry_due_ || wait_restarted_ || station.state.AttemptCount >= kLastCountedRetry) return;
  // Acting on it now would key up again at once, into the answer to the send
  // just made.
  timer.Restart(now);
  wait_restarted_ = true;
}

void AckCycle::AckTimerTick(control::Station& station) {
  auto& s = station.state;
  const auto now = station.io.clock.Now();
  if (s.AckReceived == 1) {
    station.timer.Disable(now);
    s.AttemptText.clear();
    return;
  }
  if (s.AttemptCount < kLastCountedRetry && s.BeaconOn == 0) {
    retry_due_ = true;
    // A retry into a busy channel, or one that closes the port on bytes not
    // read yet, would throw away the other station's frame: the main loop
    // reads it meanwhile.
    if (!ChannelClear(station)) {
      station.timer.Restart(1, now);
      return;
    }
    if (!extra_done_) {
      extra_done_ = true;
      const int extra = ExtraTicks(station);
      if (extra > 0) {
        station.timer.Restart(extra, now);
        return;
      }
    }
  }
  CountRetry(station);
  TransmitMessage(station);
}

int AckCycle::ExtraTicks(const control::Station& station) {
  // Without DSR the two stations of a collision never hear each other, and a
  // few ticks apart their next sends still overlap: they move apart by whole sends.
  if (station.config.ignore_dsr) {
    const auto send_ticks = static_cast<int>(platform::DurationToTicks(send_length_)) + 1;
    return send_ticks * random_.Below(kMaxSendsApart + 1);
  }
  // Two stations whose sends ended within the modem's key-up time of each
  // other hear nothing of each other and would retry in lock step. Whoever
  // heard the other moves a little: once one keys up first, the other hears it.
  if (carrier_heard_) return random_.Below(kMaxRetryJitterTicks + 1);
  return 0;
}

void AckCycle::CountRetry(control::Station& station) {
  auto& s = station.state;
  s.AttemptCount = s.AttemptCount + 1;
  s.AttemptText = ", Attempt # " + std::to_string(s.AttemptCount + 1) + " OF 5";
  station.timer.Disable(station.io.clock.Now());
  retry_due_ = false;
  extra_done_ = false;
}

}  // namespace radio

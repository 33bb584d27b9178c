// Keying the radio through RTS: every send closes the port, opens it with RTS on,
// waits, writes, waits, and opens it again with RTS off.

#include <exception>

#include "control/control.h"
#include "platform/line_settings.h"
#include "radio/radio.h"
#include "receive/receive.h"
#include "screen/screen.h"

namespace radio {

namespace {
constexpr int kLeadTicks = 9;  // 494.3 ms before the first byte
constexpr int kTailTicks = 5;  // 274.6 ms after the write has drained

// Timer handlers wait while this lives: sends never overlap.
class SendGuard {
 public:
  explicit SendGuard(control::Station& station) : station_(station) {
    ++station_.sends_in_progress;
  }
  ~SendGuard() {
    if (--station_.sends_in_progress == 0 && std::uncaught_exceptions() == 0) {
      station_.ack().SendEnded(station_);
    }
  }
  SendGuard(const SendGuard&) = delete;
  SendGuard& operator=(const SendGuard&) = delete;

 private:
  control::Station& station_;
};

// Marks RTS on, and off again however the send ends.
class KeyedGuard {
 public:
  explicit KeyedGuard(control::Station& station) : station_(station) { station_.keyed = true; }
  ~KeyedGuard() { station_.keyed = false; }
  KeyedGuard(const KeyedGuard&) = delete;
  KeyedGuard& operator=(const KeyedGuard&) = delete;

 private:
  control::Station& station_;
};

void WaitForModem(control::Station& station) {
  auto& s = station.state;
  for (;;) {
    control::SafePoint(station);
    control::HoldKeys(station);
    if (s.BeaconOn == 1 || station.config.ignore_dsr) return;
    if (screen::DsrIsOn(station, s.PortNumber) == -1) return;
    station.ack().CarrierHeard();
    control::IdleUntil(station, platform::kNever, platform::WakeOn{.keyboard = true, .dsr = true});
  }
}

// A send of our own closes the port, which discards what was not read: the
// rest of a frame begun in the receive buffer can no longer come, and kept, it
// would swallow the next frame. (An acknowledgement is sent while its frame is
// handled; the frame leaves the buffer after it.)
void DropPartialFrame(control::ProgramState& s) {
  if (s.RxPos == 0) return;
  s.RxBuffer.clear();
  s.RxPos = 0;
}

const std::string& QueuedEntry(control::ProgramState& s) {
  static const std::string kNothing;
  if (s.MsgNumber < 0 || s.MsgNumber >= static_cast<int>(s.MsgQueue.size())) return kNothing;
  return s.MsgQueue[static_cast<std::size_t>(s.MsgNumber)];
}
}  // namespace

void OpenPort(control::Station& station, const std::string& options) {
  station.io.port.Open(platform::ParseOptionString(station.state.PortName + options));
}

void ClosePort(control::Station& station) {
  station.io.port.Close();
}

void KeyedSend(control::Station& station, std::string_view bytes,
               const std::function<void()>& after_first_close,
               const std::function<void()>& after_second_close) {
  SendGuard guard(station);
  ClosePort(station);
  if (after_first_close) after_first_close();
  platform::TimePoint key_down{};
  // What the send shows is on the screen before the key-up; from then until the
  // key-down the terminal is left alone.
  station.io.presenter.Present(station.video, station.console);
  {
    KeyedGuard keyed(station);
    OpenPort(station, station.state.TxOptions);
    station.Raise(control::event::SendBegins{});
    control::WaitTicks(station, kLeadTicks);
    station.io.port.Write(std::string(bytes) + '\r');
    control::WaitTicks(station, kTailTicks);
    ClosePort(station);
    key_down = station.io.clock.Now();
  }
  if (after_second_close) after_second_close();
  OpenPort(station, station.state.RxOptions);
  station.Raise(control::event::SendEnds{key_down});
}

void TransmitMessage(control::Station& station) {
  auto& s = station.state;
  if (s.BeaconOn != 1 && s.AckReceived == 0 && s.AttemptCount == 5) {
    TimeOut(station);
    return;
  }
  SendGuard guard(station);
  WaitForModem(station);
  if (s.BeaconOn == 0) s.TxState = 1;
  receive::ShowStatusLine(station);

  DropPartialFrame(s);
  const auto key_up = station.io.clock.Now();
  // The beacon's text stands in the transmit window only while it is on the air.
  KeyedSend(
      station, QueuedEntry(s),
      [&] {
        if (s.BeaconOn == 1) {
          station.console.Print(s.BeaconText);
          station.console.LineEnd();
        }
      },
      [&] {
        if (s.HelpShown == 0 && s.BeaconOn == 1) station.console.Clear();
      });

  const auto kind = s.BeaconOn == 1     ? control::SendKind::kBeacon
                    : s.FilterMode == 0 ? control::SendKind::kLine
                                        : control::SendKind::kFrame;
  station.Raise(control::event::MessageSent{
      .kind = kind, .bytes = QueuedEntry(s), .attempt = s.AttemptCount + 1});
  if (s.FilterMode == 1) s.AckPending = 1;
  s.TxState = 0;
  receive::ShowStatusLine(station);
  if (s.FilterMode == 1 && s.BeaconOn == 0) {
    station.ack().FrameSendEnds(station, station.io.clock.Now() - key_up);
  }
}

void SendRaw(control::Station& station, std::string_view bytes) {
  SendGuard guard(station);
  WaitForModem(station);
  DropPartialFrame(station.state);
  KeyedSend(station, bytes);
}

void SendAck(control::Station& station) {
  auto& s = station.state;
  SendGuard guard(station);
  s.AckState = 1;
  receive::ShowStatusLine(station);
  KeyedSend(station, AckMessage());
  s.AckState = 0;
  receive::ShowStatusLine(station);
}

}  // namespace radio

// A complete frame in RxBuffer: an acknowledgement moves the queue on; a data
// frame with good check bytes is acknowledged and shown once.

#include <algorithm>

#include "control/control.h"
#include "radio/radio.h"
#include "receive/receive.h"
#include "screen/screen.h"

namespace receive {

namespace {

// `pos` counts from 1, `offset` from 0 at the sync: position 1 with offset 2 reads buffer[2], the
// sequence byte.
unsigned char ByteAt(const std::string& buffer, int pos, int offset) {
  return static_cast<unsigned char>(buffer[static_cast<std::size_t>(pos - 1 + offset)]);
}

void HandleAck(control::Station& station) {
  auto& s = station.state;
  station.Raise(control::event::AckReceived{.attempt = s.AttemptCount + 1});
  // With three queued and MsgNumber 1, it moves to 2 and that frame is due next. With one queued,
  // 2 passes the count, so the queue starts over as empty.
  if (s.QueueCount >= s.MsgNumber) s.MsgNumber = s.MsgNumber + 1;
  if (s.QueueCount < s.MsgNumber) {
    s.QueueCount = 0;
    s.MsgNumber = 1;
  }
  station.timer.Disable(station.io.clock.Now());
  s.AttemptText.clear();
  s.AttemptCount = 0;
  s.RxBuffer.clear();
  s.AckPending = 0;
  // AckTimerTick() sees this and stops instead of sending again.
  s.AckReceived = 1;
  ShowStatusLine(station);
}

void ShowText(control::Station& station, std::string text) {
  auto& s = station.state;
  auto& console = station.console;
  std::erase(text, '\r');
  screen::ToReceiveWindow(station, screen::ReceiveCursor::kAtRowStart);
  console.Print(text);
  console.LineEnd();
  s.RxRow = console.CursorRow();
  station.Raise(control::event::TextShown{.text = text});
}

void HandleDataFrame(control::Station& station) {
  auto& s = station.state;
  const std::string& buffer = s.RxBuffer;
  const int pos = s.RxPos;
  const std::string sequence(1, static_cast<char>(ByteAt(buffer, pos, 2)));
  const int check_a = ByteAt(buffer, pos, 3);
  const int check_b = ByteAt(buffer, pos, 4);
  s.RxLength = buffer.substr(static_cast<std::size_t>(pos - 1 + 5), 1);
  const int length = static_cast<unsigned char>(s.RxLength[0]);
  // SearchFrame() calls only once the text and one byte after it are in, so the substring is
  // whole.
  s.RxBody = buffer.substr(static_cast<std::size_t>(pos - 1 + 6), static_cast<std::size_t>(length));
  const int sum = radio::TextSum(s.RxBody);
  control::FrameOutcome outcome = control::FrameOutcome::kBadCheck;
  // A mismatch goes unanswered, which leaves the sender's timer to send the frame again.
  if (check_a + check_b == sum) {
    // Comes before the repeat test: a sender that missed the first acknowledgement would otherwise
    // retry until it times out.
    radio::SendAck(station);
    outcome = control::FrameOutcome::kRepeat;
    if (sequence != s.LastRxSeq) {
      outcome = control::FrameOutcome::kShown;
      ShowText(station, s.RxBody);
      s.LastRxSeq = sequence;
    }
  }
  station.Raise(control::event::FrameReceived{
      .outcome = outcome,
      .sequence = static_cast<int>(static_cast<unsigned char>(sequence[0])),
      .text = s.RxBody});
  s.RxBuffer.clear();
  s.RxBody.clear();
  s.AckPending = 0;
  screen::ToTransmitWindow(station);
}

}  // namespace

void HandleReceivedFrame(control::Station& station) {
  auto& s = station.state;
  // Tested first because an acknowledgement has the same sync; read as data, its '1' at offset 5
  // would mean a length of 49.
  if (AckAt(s.RxBuffer, s.RxPos)) {
    HandleAck(station);
  } else {
    HandleDataFrame(station);
  }
}

}  // namespace receive

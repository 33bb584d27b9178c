// Queueing a composed message: sent at once in Unfiltered mode, appended as a
// data frame in Filtered mode, or refused with a notice.

#include <algorithm>

#include "control/control.h"
#include "radio/radio.h"

namespace radio {

namespace {
constexpr int kUnsendableSum = 511;  // needs a check byte of 256

// Drops the acknowledged entries at the front of the queue, so that a full array
// means the messages really waiting. The rest keep their order and frames (and
// so their sequence numbers); MsgNumber goes on pointing at the same entry.
void DropAcknowledged(control::ProgramState& s) {
  const int acknowledged = s.MsgNumber - 1;
  if (acknowledged <= 0 || s.QueueCount < s.MsgNumber) return;
  auto first = s.MsgQueue.begin() + 1;
  std::move(first + acknowledged, first + s.QueueCount, first);
  std::fill(first + (s.QueueCount - acknowledged), first + s.QueueCount, std::string{});
  s.QueueCount -= acknowledged;
  s.MsgNumber = 1;
}

void Refuse(control::Station& station, std::string_view why) {
  ShowNotice(station, why);
  station.io.sound.Beep();
  station.Raise(control::event::MessageRefused{});
}

// Unfiltered mode: TxLine goes out at once, as the queue's only entry.
void SendLine(control::Station& station) {
  auto& s = station.state;
  s.QueueCount = 0;
  s.MsgNumber = 1;
  s.MsgQueue[1] = s.TxLine;
  TransmitMessage(station);
  s.MsgQueue[1].clear();
  s.TxLine.clear();
  s.QueueCount = 0;
}
}  // namespace

bool SendDue(control::Station& station) {
  const auto& s = station.state;
  return (s.QueueCount > 0 && s.AckPending == 0) || station.held_line.has_value() ||
         (!station.raw_sends.empty() && s.BeaconOn == 0);
}

void SendDueMessage(control::Station& station) {
  auto& s = station.state;
  if (station.held_line) {
    s.TxLine = std::move(*station.held_line);
    station.held_line.reset();
    SendLine(station);
  } else if (s.QueueCount > 0 && s.AckPending == 0) {
    TransmitMessage(station);
  } else if (!station.raw_sends.empty() && s.BeaconOn == 0) {
    const std::string line = std::move(station.raw_sends.front());
    station.raw_sends.pop_front();
    SendRaw(station, line);
  }
}

void QueueRawLine(control::Station& station, std::string line) {
  station.raw_sends.push_back(std::move(line));
}

void QueueMessage(control::Station& station) {
  auto& s = station.state;
  if (s.FilterMode == 0 && s.BeaconOn == 0) {
    // Into a busy channel it waits in the main loop, which reads meanwhile.
    if (station.ack().ChannelClear(station)) {
      SendLine(station);
    } else {
      station.held_line = std::move(s.TxLine);
      s.TxLine.clear();
    }
    return;
  }

  const std::string text = s.TxLine;
  s.TxLine.clear();
  const int sum = TextSum(text);
  // No receiver could ever accept such a frame; better to say so than to send
  // it five times and time out.
  if (sum == kUnsendableSum) {
    Refuse(station, "*** Not sent: no check bytes fit this text. Change a character. ***");
    return;
  }
  const int last_index = static_cast<int>(s.MsgQueue.size()) - 1;
  if (s.QueueCount + 1 > last_index) DropAcknowledged(s);
  if (s.QueueCount + 1 > last_index) {
    Refuse(station, "*** Not sent: " + std::to_string(last_index) +
                        " messages are waiting already. Try again later. ***");
    return;
  }
  s.TxSeq = s.TxSeq + 1;
  if (s.TxSeq == 256) s.TxSeq = 0;
  std::string frame = BuildDataFrame(text, s.TxSeq);
  s.FrameText = text;
  s.FrameSeq = frame.substr(2, 1);
  s.FrameCheck = frame.substr(3, 2);
  s.FrameLength = frame.substr(5, 1);
  s.QueueCount = s.QueueCount + 1;
  s.MsgQueue[static_cast<std::size_t>(s.QueueCount)] = std::move(frame);
  station.Raise(control::event::MessageQueued{.sequence = s.TxSeq, .text = text});
}

}  // namespace radio

// The data frame, the acknowledgement message, and queueing a composed message.

#include <algorithm>

#include "control/control.h"
#include "radio/radio.h"

namespace radio {

namespace {
constexpr char kSync1 = '\xaa';
constexpr char kSync2 = '\x55';
constexpr int kUnsendableSum = 511;  // needs a check byte of 256

char Byte(int value) {
  return static_cast<char>(static_cast<unsigned char>(value));
}

struct CheckBytes {
  int first;
  int second;
};

CheckBytes CheckBytesFor(int sum) {
  if (sum > 255) return {sum - 255, 255};
  return {0, sum};
}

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
  control::Notify(station.observers.event, "message refused");
}
}  // namespace

int TextSum(std::string_view text) {
  int sum = 0;
  for (char c : text) {
    sum += static_cast<unsigned char>(c);
    if (sum >= 512) sum -= 512;
  }
  return sum;
}

std::string BuildDataFrame(std::string_view text, int sequence) {
  const CheckBytes check = CheckBytesFor(TextSum(text));
  std::string frame{kSync1,
                    kSync2,
                    Byte(sequence),
                    Byte(check.first),
                    Byte(check.second),
                    Byte(static_cast<int>(text.size()))};
  frame += text;
  return frame;
}

std::string AckMessage() {
  return std::string{kSync1, kSync2} + "010101ACK";
}

void QueueMessage(control::Station& station) {
  auto& s = station.state;
  if (s.FilterMode == 0 && s.BeaconOn == 0) {
    s.QueueCount = 0;
    s.MsgNumber = 1;
    s.MsgQueue[1] = s.TxLine;
    TransmitMessage(station);
    s.MsgQueue[1].clear();
    s.TxLine.clear();
    s.QueueCount = 0;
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
  const CheckBytes check = CheckBytesFor(sum);
  s.FrameText = text;
  s.FrameCheck = std::string{Byte(check.first), Byte(check.second)};
  s.FrameLength = std::string(1, Byte(static_cast<int>(text.size())));
  s.TxSeq = s.TxSeq + 1;
  if (s.TxSeq == 256) s.TxSeq = 0;
  s.FrameSeq = std::string(1, Byte(s.TxSeq));
  s.QueueCount = s.QueueCount + 1;
  s.MsgQueue[static_cast<std::size_t>(s.QueueCount)] = BuildDataFrame(text, s.TxSeq);
}

}  // namespace radio

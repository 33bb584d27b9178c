/*
 * Sends the fixed test text once per call, passing it through TxLine and the queue like a typed
 * message, then empties both.
 */
#include "control/control.h"
#include "radio/radio.h"

namespace radio {

void BeaconTick(control::Station& station) {
  auto& s = station.state;
  s.BeaconText = kBeaconText;
  s.TxLine = s.BeaconText;
  QueueMessage(station);
  TransmitMessage(station);
  if (s.QueueCount >= 0 && s.QueueCount < static_cast<int>(s.MsgQueue.size())) {
    s.MsgQueue[static_cast<std::size_t>(s.QueueCount)].clear();
  }
  s.TxLine.clear();
  s.QueueCount = 0;
}

}  // namespace radio

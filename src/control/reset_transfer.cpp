/*
 * Empties the key, frame and queue fields, cutting the queue to 101 strings; callers handle timer
 * and screen.
 */
#include "control/control.h"

namespace control {

void ResetTransfer(Station& station) {
  auto& s = station.state;
  s.Key.clear();
  s.FrameText.clear();
  s.FrameLength.clear();
  s.AttemptText.clear();
  s.AckPending = 0;
  s.AttemptCount = 0;
  s.AckReceived = 0;
  s.MsgNumber = 1;
  s.QueueCount = 0;
  RemakeStringArray(s.MsgQueue, kQueueLastAfterReset);
}

}  // namespace control

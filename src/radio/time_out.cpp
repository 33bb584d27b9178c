// Giving up after the fifth unanswered transmission.

#include "control/control.h"
#include "radio/radio.h"
#include "receive/receive.h"

namespace radio {

void TimeOut(control::Station& station) {
  ShowNotice(station, kTimeOutText);
  station.io.sound.Beep();
  control::ResetTransfer(station);
  receive::ShowStatusLine(station);
  station.Raise(control::event::TimedOut{});
}

}  // namespace radio

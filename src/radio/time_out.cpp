// Giving up after the fifth unanswered transmission, and notices in the receive window.

#include "control/control.h"
#include "radio/radio.h"
#include "receive/receive.h"
#include "screen/screen.h"

namespace radio {

void ShowNotice(control::Station& station, std::string_view text) {
  auto& s = station.state;
  if (s.HelpShown != 0) return;  // the help page stays intact
  auto& console = station.console;
  screen::ToReceiveWindow(station, screen::ReceiveCursor::kHiddenAtRxCol);
  console.Print(text);
  console.LineEnd();
  s.RxRow = console.CursorRow();
  s.RxCol = 1;
  screen::ToTransmitWindow(station);
}

void TimeOut(control::Station& station) {
  ShowNotice(station, kTimeOutText);
  station.io.sound.Beep();
  control::ResetTransfer(station);
  receive::ShowStatusLine(station);
  control::Notify(station.observers.event, "time-out");
}

}  // namespace radio

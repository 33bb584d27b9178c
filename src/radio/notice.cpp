// A notice in the receive window: the time-out and the refusals of a message.

#include "radio/radio.h"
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

}  // namespace radio

// The main screen: status line, receive window, divider, transmit window, key legend.

#include "receive/receive.h"
#include "screen/screen.h"

namespace screen {

namespace {
// Exactly 27 characters, columns 53 to 79 of the key legend.
constexpr std::string_view kMakerNotice = "KM-450 link test   ESC-quit";
// The legend is 47 + 5 + 27 + 1 = 80 characters; a longer notice would push its end off the
// screen.
static_assert(kMakerNotice.size() == 27);
}  // namespace

// 9 + 1 + 58 + 10 + 1 + 1 = 80 characters, exactly row 14. A longer line would run on into the
// transmit window at row 15.
std::string DividerLine() {
  std::string line = " Receive ";
  line += '\x1e';
  line += std::string(58, ' ');
  line += " Transmit ";
  line += '\x1f';
  line += ' ';
  return line;
}

std::string KeyLegendLine() {
  std::string line = " F1 - HELP   F2 - CLR   F3 - BEACON   F4 - MODE";
  line += std::string(5, ' ');
  line += kMakerNotice;
  line += ' ';
  return line;
}

// The console's window and cursor can be set first because PrintAt leaves both alone.
void DrawMainScreen(control::Station& station) {
  auto& console = station.console;
  auto& video = station.video;
  UseColors(console, kTransmitColors);
  console.Clear();
  console.SetWindow(kTransmitWindow);
  console.Locate(station.state.TxRow, station.state.TxCol);
  console.SetCursorVisible(true);
  PrintAt(video, 14, 1, DividerLine(), kBarAttribute);
  // These 13 * 80 = 1040 blanks cover row 1 too, so the status line has to be drawn after them.
  PrintAt(video, 1, 1, std::string(kUpperRows * platform::kScreenColumns, ' '),
          kReceiveFillAttribute);
  receive::ShowStatusLine(station);
  PrintAt(video, 25, 1, KeyLegendLine(), kBarAttribute);
}

void UseColors(platform::TextConsole& console, Colors colors) {
  console.SetColors(colors.foreground, colors.background, 0);
}

// With kAtRowStart the column is 1 and the cursor's visibility stays as it was.
void ToReceiveWindow(control::Station& station, ReceiveCursor cursor) {
  auto& console = station.console;
  const auto& s = station.state;
  console.SetWindow(kReceiveWindow);
  if (cursor == ReceiveCursor::kHiddenAtRxCol) console.SetCursorVisible(false);
  UseColors(console, kReceiveColors);
  console.Locate(s.RxRow, cursor == ReceiveCursor::kHiddenAtRxCol ? s.RxCol : 1);
}

// Leaves the colours alone: after ToReceiveWindow they are still the receive colours until the
// caller changes them.
void ToTransmitWindow(control::Station& station) {
  station.console.SetWindow(kTransmitWindow);
  station.console.Locate(station.state.TxRow, station.state.TxCol);
  station.console.SetCursorVisible(true);
}

}  // namespace screen

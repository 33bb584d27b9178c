// The main screen: status line, receive window, divider, transmit window, key legend.

#include "receive/receive.h"
#include "screen/screen.h"

namespace screen {

namespace {
constexpr int kBarAttribute = 0x70;
constexpr int kReceiveFillAttribute = 0x14;
// Exactly 27 characters, columns 53 to 79 of the key legend.
constexpr std::string_view kMakerNotice = "KM-450 link test   ESC-quit";
static_assert(kMakerNotice.size() == 27);
}  // namespace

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

void DrawMainScreen(control::Station& station) {
  auto& console = station.console;
  auto& video = station.video;
  console.SetColors(7, 0, 0);
  console.Clear();
  console.SetWindow(kTransmitWindow);
  console.Locate(station.state.TxRow, station.state.TxCol);
  console.SetCursorVisible(true);
  PrintAt(video, 14, 1, DividerLine(), kBarAttribute);
  PrintAt(video, 1, 1, std::string(13 * 80, ' '), kReceiveFillAttribute);
  receive::ShowStatusLine(station);
  PrintAt(video, 25, 1, KeyLegendLine(), kBarAttribute);
}

void ToReceiveWindow(control::Station& station) {
  station.console.SetWindow(kReceiveWindow);
  station.console.SetColors(7, 1, 0);
  station.console.Locate(station.state.RxRow, station.state.RxCol);
}

void ToTransmitWindow(control::Station& station) {
  station.console.SetWindow(kTransmitWindow);
  station.console.Locate(station.state.TxRow, station.state.TxCol);
  station.console.SetCursorVisible(true);
}

}  // namespace screen

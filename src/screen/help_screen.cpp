// The help page over the whole screen, and the exact screen back afterwards.

#include "control/control.h"
#include "receive/receive.h"
#include "screen/screen.h"

namespace screen {

// ShowHelpScreen puts a line end after each line, so 24 lines leave the last of the 25 rows for
// the cursor. The line that names the COM1 device has 59 characters before the name, which leaves
// 21 of the 80 columns for it.
std::vector<std::string> HelpPage(std::string_view com1_device) {
  return {
      "",
      "                              - FUNCTION KEYS -",
      "",
      "  F1  -  Displays this help screen.",
      "  F2  -  Clears all data from both the transmit and receive windows.",
      "  F3  -  Enables Beacon mode.  The beacon transmits a test message every two",
      "         seconds for system verification and troubleshooting.",
      "  F4  -  Selects either Filtered or Unfiltered mode.  Filtered mode sends",
      "         routing codes and error detection information in addition to the",
      "         message.  It also performs handshaking with the receive station to",
      "         insure error free transmission.  Unfiltered mode sends and receives",
      "         only what you enter at the keyboard.  No routing or error checking",
      "         is performed.",
      "                                 - Notes -",
      "",
      "  1)  -  Messages are transmitted when the message length reaches 128",
      "         characters or when you press the ENTER key.",
      "  2)  -  The program does not receive while the transmit beacon is on.",
      "  3)  -  This program is intended only to test the operation of the KM-450.",
      "  4)  -  ESC ends the program; the port is closed and the radio unkeyed.",
      "         In Beacon mode any key, ESC too, only ends the beacon.",
      "         Each COM port stands for a serial device (COM1 is " + std::string(com1_device),
      "         unless --device names another); see linkchk --help.",
      "                                                            Press any key ...",
  };
}

// Saves all 2000 cells before it changes any and returns only after a key. The cells alone do not
// bring back the console's window, colours and cursor, so those are set again after the restore.
void ShowHelpScreen(control::Station& station) {
  auto& state = station.state;
  auto& console = station.console;
  // Stays 1 through the whole wait, so that code run from SafePoint can tell that the page is up.
  state.HelpShown = 1;
  std::vector<platform::Cell> saved_screen;
  SaveScreenBlock(station.video, 1, 1, 25, 80, saved_screen);
  console.SetWindow(kWholeScreen);
  console.Clear();
  UseColors(console, kHelpColors);
  // Must come before the text: it blanks every cell and gives it the background's attribute.
  PrintAt(station.video, 1, 1, std::string(platform::kScreenCells, ' '), kHelpFillAttribute);
  console.SetCursorVisible(false);
  for (const auto& line : HelpPage(station.config.com1_device)) {
    console.Print(line);
    console.LineEnd();
  }

  // The key wait serves the timer like the main loop: retries go on meanwhile.
  for (;;) {
    control::SafePoint(station);
    // Only whether a key came is tested, not which one.
    if (!control::NextKey(station).empty()) break;
    // Sleeps no longer than to the timer's next expiry, so that SafePoint runs again when a retry
    // is due.
    control::IdleUntil(station, station.timer.NextExpiry(), platform::WakeOn{.keyboard = true});
  }

  RestoreScreenBlock(station.video, 1, 1, 25, 80, saved_screen);
  // ToTransmitWindow sets no colours, so they are set here.
  UseColors(console, kTransmitColors);
  state.HelpShown = 0;
  // The restored row 1 is as old as the opening of the page; drawing the status line again brings
  // it up to date.
  receive::ShowStatusLine(station);
  ToTransmitWindow(station);
}

}  // namespace screen

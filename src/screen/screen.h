#pragma once
// Screen and hardware access: the main screen and its windows, the help
// screen, direct cell output, and the two reads of serial hardware state.

#include <string>
#include <string_view>
#include <vector>

#include "control/station.h"
#include "platform/text_console.h"
#include "platform/video_memory.h"

namespace screen {

inline constexpr platform::Window kReceiveWindow{1, 2, 80, 13};
inline constexpr platform::Window kTransmitWindow{1, 15, 80, 24};
inline constexpr platform::Window kWholeScreen{1, 1, 80, 25};
// Rows 1 to 13: the status line and the receive window below it.
inline constexpr int kUpperRows = 13;

// The console's colours for each part of the screen (foreground on background;
// the border is always 0).
struct Colors {
  int foreground;
  int background;
};
inline constexpr Colors kReceiveColors{7, 1};   // shown texts and notices: light grey on blue
inline constexpr Colors kTransmitColors{7, 0};  // typing, and the screen the program leaves
inline constexpr Colors kHelpColors{7, 1};      // the help page's text

// Attributes of cells written straight into video memory.
inline constexpr int kBarAttribute = 0x70;          // status line, divider, key legend
inline constexpr int kBlinkingBarAttribute = 0xF0;  // the status line in Beacon mode
inline constexpr int kReceiveFillAttribute = 0x14;  // the empty receive window
inline constexpr int kHelpFillAttribute = 0x14;     // the help page's background

void UseColors(platform::TextConsole& console, Colors colors);

// Cells straight into video memory, absolute coordinates; never touch the
// console's cursor, colour or window. Output past row 25, column 80 is clipped.
void PrintAt(platform::VideoMemory& video, int row, int column, std::string_view text,
             int attribute);
void SaveScreenBlock(const platform::VideoMemory& video, int row, int column, int height, int width,
                     std::vector<platform::Cell>& buffer);
void RestoreScreenBlock(platform::VideoMemory& video, int row, int column, int height, int width,
                        const std::vector<platform::Cell>& buffer);

std::string DividerLine();
std::string KeyLegendLine();
// The 24 lines of the help page.
const std::vector<std::string>& HelpPage();

void DrawMainScreen(control::Station& station);
void ShowHelpScreen(control::Station& station);

// Where output into the receive window starts: a notice or raw bytes go on
// at RxRow, RxCol with the cursor hidden; a received text starts its own row.
enum class ReceiveCursor { kHiddenAtRxCol, kAtRowStart };

// The receive window in the window protocol: window, receive colours, cursor
// as `cursor` says. ToTransmitWindow returns to the resting state.
void ToReceiveWindow(control::Station& station, ReceiveCursor cursor);
void ToTransmitWindow(control::Station& station);

// Non-zero when the PC has the port; -1 while DSR is on, else 0.
int ComPortBase(control::Station& station, int port_number);
int DsrIsOn(control::Station& station, int port_number);

}  // namespace screen

// Unfiltered mode shows every byte as it came, and keeps row 12 blank.

#include <gtest/gtest.h>

#include "receive/receive.h"
#include "screen/screen.h"
#include "support/fake_platform.h"

namespace {

// The column moves on by one for each byte, CR and ESC included: two chunks of 4 bytes from column
// 1 end at column 9. Ten bytes at column 75 would reach 84, so the window scrolls and they start
// at column 1.
TEST(Unfiltered, DisplayCases) {
  struct Case {
    const char* name;
    int row, col;
    std::vector<std::string> chunks;
    int want_row, want_col;
    std::vector<std::pair<int, std::string>> rows;  // receive window row -> text
  } cases[] = {
      {"abc twice on one row", 1, 1, {"abc\r", "abc\r"}, 1, 9, {{1, "abc\rabc\r"}}},
      {"nothing waiting", 5, 7, {""}, 5, 7, {{5, ""}}},
      {"10 bytes at 12,75 scroll first", 12, 75, {"0123456789"}, 12, 11, {{12, "0123456789"}}},
      {"80 bytes from 11,1",
       11,
       1,
       {std::string(80, 'z'), "next"},
       11,
       5,
       {{10, std::string(80, 'z')}, {11, "next"}, {12, ""}}},
      {"bytes 0x1b and 0x07 are glyphs", 1, 1, {"\x1b[2J\x07"}, 1, 6, {{1, "\x1b[2J\x07"}}},
  };
  for (const auto& c : cases) {
    fake::Rig rig;
    rig.Start();
    control::ToggleFilterMode(rig.station);
    auto& s = rig.station.state;
    s.RxRow = c.row;
    s.RxCol = c.col;
    // The position is set once, so a second chunk goes on from where the first one left it.
    for (const auto& chunk : c.chunks) {
      rig.world.ReceiveAt(rig.world.clock.now, chunk);
      receive::ReceiveFromPort(rig.station);
    }
    EXPECT_EQ(s.RxRow, c.want_row) << c.name;
    EXPECT_EQ(s.RxCol, c.want_col) << c.name;
    // Row 1 of the receive window is row 2 of the screen, hence the + 1.
    for (const auto& [row, text] : c.rows) EXPECT_EQ(rig.RowTrimmed(row + 1), text) << c.name;
    EXPECT_EQ(rig.station.console.window(), screen::kTransmitWindow) << c.name;
  }
}

}  // namespace

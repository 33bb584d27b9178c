/*
 * Checks that printing, saving and restoring screen cells touch exactly the cells asked for and
 * leave the console's window, cursor, colours and visibility alone. Each test fills video memory
 * with a pattern computed from the cell index, runs the calls, then compares the cells with that
 * formula or with a snapshot. The console is built on the same video memory, so where a test has
 * one, its state is taken before and compared after. Rows and columns count from 1, video memory
 * from 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text_console.h"
#include "platform/video_memory.h"
#include "screen/screen.h"

namespace {

using platform::Cell;
using platform::CellAttr;
using platform::CellChar;
using platform::MakeCell;
using platform::VideoMemory;

// A different cell everywhere, blink bits included, so any stray write shows.
Cell PatternCell(int index) {
  // The casts keep the low byte: index 40 gives character 281 - 256 = 25 and attribute 520 - 512 =
  // 8.
  return MakeCell(static_cast<std::uint8_t>(index * 7 + 1), static_cast<std::uint8_t>(index * 13));
}
void FillPattern(VideoMemory& video) {
  for (int i = 0; i < platform::kScreenCells; ++i) video[i] = PatternCell(i);
}
int CellIndex(int row, int column) {
  // Row 10, column 75 is 9 * 80 + 74 = 794; row 25, column 80 is 1999, the last cell.
  return (row - 1) * 80 + (column - 1);
}

// The console's own state, which the primitives must leave alone.
struct ConsoleState {
  platform::Window window;
  int row, column;
  std::uint8_t attribute;
  bool visible;
  friend bool operator==(const ConsoleState&, const ConsoleState&) = default;
};
ConsoleState StateOf(const platform::TextConsole& console) {
  return {console.window(), console.CursorRow(), console.CursorColumn(), console.attribute(),
          console.cursor_visible()};
}
// Returns its argument so that the call can stand inside StateOf.
platform::TextConsole& Prepare(platform::TextConsole& console) {
  console.SetWindow(screen::kTransmitWindow);
  console.Locate(3, 17);
  console.SetColors(14, 2, 0);
  console.SetCursorVisible(false);
  return console;
}

TEST(PrintAt, WritesConsecutiveCellsOnly) {
  const struct {
    const char* name;
    int row, column;
    std::string text;
    int attribute;
    int first_row, first_column, last_row, last_column;  // the cells written
  } cases[] = {
      {"1040 blanks paint rows 1-13", 1, 1, std::string(1040, ' '), 0x14, 1, 1, 13, 80},
      {"2000 blanks end at row 25 col 80", 1, 1, std::string(2000, ' '), 0x14, 1, 1, 25, 80},
      {"row 10 col 75, 10 chars run on into row 11", 10, 75, "ABCDEFGHIJ", 0x70, 10, 75, 11, 4},
      {"a blinking attribute is kept whole", 25, 80, "\xdb", 0xF0, 25, 80, 25, 80},
      {"only the low byte of the attribute counts", 14, 1, "xy", 0x170, 14, 1, 14, 2},
      {"every byte value is a character", 5, 1, std::string("\0\r\n\x1b\xff", 5), 0x07, 5, 1, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoMemory video;
    FillPattern(video);
    platform::TextConsole console(video);
    const ConsoleState before = StateOf(Prepare(console));

    screen::PrintAt(video, c.row, c.column, c.text, c.attribute);

    const int first = CellIndex(c.first_row, c.first_column);
    const int last = CellIndex(c.last_row, c.last_column);
    // Both ends are inclusive: 10,75 to 11,4 is cells 794 to 803, ten for ten characters. A wrong
    // table row stops here, before i - first could index past the text.
    ASSERT_EQ(last - first + 1, static_cast<int>(c.text.size()));
    for (int i = 0; i < platform::kScreenCells; ++i) {
      if (i >= first && i <= last) {
        // Where char is signed, '\xdb' is negative and would not equal the stored byte without the
        // cast.
        ASSERT_EQ(CellChar(video[i]),
                  static_cast<std::uint8_t>(c.text[static_cast<std::size_t>(i - first)]))
            << i;
        ASSERT_EQ(CellAttr(video[i]), c.attribute & 0xFF) << i;
      } else {
        ASSERT_EQ(video[i], PatternCell(i)) << "cell " << i << " changed";
      }
    }
    EXPECT_EQ(StateOf(console), before);
  }
}

TEST(PrintAt, EmptyTextChangesNothing) {
  VideoMemory video;
  FillPattern(video);
  const auto before = video.cells();
  screen::PrintAt(video, 1, 1, "", 0x70);
  screen::PrintAt(video, 25, 80, "", 0x70);
  EXPECT_EQ(video.cells(), before);
}

TEST(ScreenBlock, SaveThenRestoreBringsBackEveryByte) {
  VideoMemory video;
  FillPattern(video);
  platform::TextConsole console(video);
  const ConsoleState console_before = StateOf(Prepare(console));
  const auto original = video.cells();

  std::vector<Cell> saved;
  screen::SaveScreenBlock(video, 1, 1, 25, 80, saved);
  ASSERT_EQ(saved.size(), 2000u);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), original.begin()));  // an exact image

  screen::PrintAt(video, 1, 1, std::string(2000, ' '), 0x14);
  console.SetWindow(screen::kWholeScreen);
  console.Clear();
  // The window was changed for Clear, so the console is set up again; the last comparison then
  // shows only what RestoreScreenBlock did to it.
  Prepare(console);
  screen::RestoreScreenBlock(video, 1, 1, 25, 80, saved);
  EXPECT_EQ(video.cells(), original);
  EXPECT_EQ(StateOf(console), console_before);
}

TEST(ScreenBlock, RectangleIsStoredRowAfterRowAndPutBackInPlace) {
  VideoMemory video;
  FillPattern(video);
  std::vector<Cell> saved;
  screen::SaveScreenBlock(video, 3, 75, 4, 6, saved);  // rows 3-6, columns 75-80
  ASSERT_EQ(saved.size(), 24u);
  for (int k = 0; k < 24; ++k) {
    // For k = 7 this is row 3 + 1 = 4, column 75 + 1 = 76, index 315.
    EXPECT_EQ(saved[static_cast<std::size_t>(k)], PatternCell(CellIndex(3 + k / 6, 75 + k % 6)))
        << k;
  }

  // No pattern cell equals this one: attribute 0x4E falls only on indexes 6, 262 and so on, where
  // the character is 43, not '#'.
  for (int i = 0; i < platform::kScreenCells; ++i) video[i] = MakeCell('#', 0x4E);
  screen::RestoreScreenBlock(video, 3, 75, 4, 6, saved);
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const bool inside = r >= 3 && r <= 6 && c >= 75;
      ASSERT_EQ(video.At(r, c), inside ? PatternCell(CellIndex(r, c)) : MakeCell('#', 0x4E))
          << r << "," << c;
    }
  }
}

}  // namespace

/*
 * Runs scripts of console calls against an in-memory screen and compares the whole screen
 * afterwards, inside the window and around it. A case names a window, its steps, the rows expected
 * and the final cursor. FillScreen marks the cells first, RunSteps plays the steps, and the
 * expected screen is the initial one with the window's part replaced by the expanded rows. Because
 * untouched cells keep their mark, a blank that the console wrote differs from a cell it left
 * alone. A second test covers the range of cursor positions.
 */
#include "platform/text_console.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
namespace {

using namespace std::string_literals;

// Every cell of the window starts as '.' in 0x07, so cells the console never
// wrote stand out from blanks it wrote (scrolled-in rows, clearing). Outside the
// window each row has its own letter, so a scroll of whole rows shows too.
constexpr std::uint8_t kUntouched = 0x07;

// Takes screen coordinates counted from 1; all four edges belong to the window.
bool InWindow(const Window& w, int row, int column) {
  return row >= w.top && row <= w.bottom && column >= w.left && column <= w.right;
}

void FillScreen(VideoMemory& video, const Window& window) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int col = 1; col <= kScreenColumns; ++col) {
      // Row 1 is filled with 'B', row 2 with 'C' and so on, so a row moved by one no longer
      // matches its neighbour.
      const char outside = static_cast<char>('A' + r);
      const char shown = InWindow(window, r, col) ? '.' : outside;
      video.At(r, col) = MakeCell(static_cast<std::uint8_t>(shown), kUntouched);
    }
  }
}

struct Step {
  enum Op { kPrint, kLocate, kLineEnd, kClear, kColors, kSetWindow } op;
  std::string text;
  // Row and column for kLocate, foreground and background for kColors; the other steps leave them
  // 0.
  int a = 0;
  int b = 0;
};
Step Print(std::string text) {
  return {Step::kPrint, std::move(text)};
}
Step At(int row, int column) {
  return {Step::kLocate, "", row, column};
}
Step LineEnd() {
  return {Step::kLineEnd, ""};
}
Step Clear() {
  return {Step::kClear, ""};
}
Step Colors(int foreground, int background) {
  return {Step::kColors, "", foreground, background};
}
// Carries no window of its own: RunSteps passes the case's window again.
Step SetSameWindow() {
  return {Step::kSetWindow, ""};
}

struct Case {
  const char* name;
  Window window;
  std::vector<Step> steps;
  // The window's rows after the steps. A shorter row is padded with blanks if it
  // ends in a blank, else with '.'. Written cells carry the console's final
  // colour, '.' cells still 0x07.
  std::vector<std::string> rows;
  // The cursor expected at the end, counted from 1 within the window, not on the screen.
  int row;
  int column;
};

// The order is left, top, right, bottom: columns 11 to 15 and rows 5 to 7.
constexpr Window kSmall{11, 5, 15, 7};  // 5 wide, 3 high, away from every edge
constexpr Window kReceive{1, 2, 80, 13};

// The 12 rows of the receive window: untouched except where given.
std::vector<std::string> ReceiveRows(const std::map<int, std::string>& given) {
  // Keys are window rows from 1 to 12, so key 12 fills the last element. Rows not given stay empty
  // and expand to untouched cells.
  std::vector<std::string> rows(12);
  for (const auto& [row, text] : given) rows[static_cast<std::size_t>(row - 1)] = text;
  return rows;
}

// With a width of 5, "ab" becomes "ab...", "h " becomes "h" and four blanks, " " a blank row and
// "" an untouched one. A text longer than the width would be cut.
std::string Expand(std::string row, int width) {
  const char fill = !row.empty() && row.back() == ' ' ? ' ' : '.';
  row.resize(static_cast<std::size_t>(width), fill);
  return row;
}

// Shows bytes outside printable ASCII as numbers, ESC as <27>, so that a failure message can be
// read and sends no control codes to the terminal.
std::string Printable(const std::string& row) {
  std::string out;
  for (char c : row) {
    const auto b = static_cast<unsigned char>(c);
    out += b >= 0x20 && b < 0x7F ? std::string(1, c) : "<" + std::to_string(b) + ">";
  }
  return out;
}

void RunSteps(TextConsole& console, const Window& window, const std::vector<Step>& steps) {
  for (const auto& step : steps) {
    switch (step.op) {
      case Step::kPrint:
        console.Print(step.text);
        break;
      case Step::kLocate:
        console.Locate(step.a, step.b);
        break;
      case Step::kLineEnd:
        console.LineEnd();
        break;
      case Step::kClear:
        console.Clear();
        break;
      case Step::kColors:
        console.SetColors(step.a, step.b, 0);
        break;
      case Step::kSetWindow:
        console.SetWindow(window);
        break;
    }
  }
}

// Three rules explain most results. Text that is too long for the rest of the row but not for the
// window moves down first: "abc" at column 4 of 5 goes to the next row, while "abcdefg" starts
// where it is. Filling the bottom-right cell puts the cursor at column 1 but leaves the scroll
// owing, and the next character or line end pays it. A line end then moves once more, so "..abc"
// on row 3 ends on row 1 after two scrolls.
TEST(TextConsole, WindowRules) {
  // Exactly as wide as the receive window. Printed at row 3 it already takes the cursor to row 4,
  // and the line end after it to row 5.
  const std::string a80(80, 'a');
  const Case cases[] = {
      {"prints at the cursor and advances", kSmall, {Print("ab")}, {"ab", "", ""}, 1, 3},
      {"text that does not fit moves to the next row first",
       kSmall,
       {At(1, 4), Print("abc")},
       {"", "abc", ""},
       2,
       4},
      {"text that just fits stays on the row, then wraps",
       kSmall,
       {At(1, 3), Print("abc")},
       {"..abc", "", ""},
       2,
       1},
      {"text wider than the window starts where the cursor stands",
       kSmall,
       {At(1, 4), Print("abcdefg")},
       {"...ab", "cdefg", ""},
       3,
       1},
      {"fit-before-print on the bottom row scrolls the window",
       kSmall,
       {Print("1"), At(2, 1), Print("2"), At(3, 4), Print("abc")},
       {"2", "", "abc "},
       3,
       4},
      {"wrapping past the bottom row scrolls as output goes on",
       kSmall,
       {At(3, 4), Print("abcdefgh")},
       {"...ab", "cdefg", "h "},
       3,
       2},
      {"bottom-right cell defers the move: no scroll yet, cursor at column 1",
       kSmall,
       {Print("x"), At(3, 3), Print("abc")},
       {"x", "", "..abc"},
       3,
       1},
      {"deferred move scrolls before the next character",
       kSmall,
       {Print("x"), At(3, 3), Print("abc"), Print("d")},
       {"", "..abc", "d "},
       3,
       2},
      {"deferred move scrolls before a line end, which moves on once more",
       kSmall,
       {Print("x"), At(3, 3), Print("abc"), LineEnd()},
       {"..abc", " ", " "},
       3,
       1},
      {"line end goes to column 1 of the next row",
       kSmall,
       {At(1, 3), LineEnd(), Print("a")},
       {"", "a", ""},
       2,
       2},
      {"line end on the bottom row scrolls the window",
       kSmall,
       {Print("x"), At(3, 2), Print("y"), LineEnd()},
       {"", ".y", " "},
       3,
       1},
      {"the scrolled-in row is blank in the current colour",
       kSmall,
       {Print("abc"), At(3, 1), Colors(4, 2), LineEnd()},
       {"", "", " "},
       3,
       1},
      {"clearing blanks only the window in the current colour and homes",
       kSmall,
       {Print("abc"), At(3, 5), Colors(4, 2), Clear()},
       {" ", " ", " "},
       1,
       1},
      {"setting the window homes the cursor",
       kSmall,
       {At(2, 3), Print("a"), SetSameWindow(), Print("x")},
       {"x", "..a", ""},
       1,
       2},
      {"every control byte is a glyph and takes one cell",
       kSmall,
       {Print("\r\n\b\t\a"), Print("\0\xff\x1b"s)},
       {"\r\n\b\t\a", "\0\xff\x1b"s, ""},
       2,
       4},
      {"empty text changes nothing", kSmall, {At(2, 5), Print("")}, {"", "", ""}, 2, 5},
      // The receive window's cases: unfiltered chunks and shown frames.
      {"row 12 col 75 with 10 bytes: one scroll, the bytes at columns 1-10 of row 12",
       kReceive,
       {At(12, 1), Print("m"), At(12, 75), Print("0123456789")},
       ReceiveRows({{11, "m"}, {12, "0123456789 "}}),
       12,
       11},
      {"80 bytes from row 11 col 1 fill the row; the cursor reads row 12 col 1",
       kReceive,
       {At(11, 1), Print(a80)},
       ReceiveRows({{11, a80}}),
       12,
       1},
      {"80 bytes from row 11 col 1, then a line end: one scroll",
       kReceive,
       {At(11, 1), Print(a80), LineEnd()},
       ReceiveRows({{10, a80}, {12, " "}}),
       12,
       1},
      {"a chunk ending in row 12 col 80, then a line end: the text two rows up",
       kReceive,
       {At(12, 71), Print("0123456789"), LineEnd()},
       ReceiveRows({{10, std::string(70, '.') + "0123456789"}, {11, " "}, {12, " "}}),
       12,
       1},
      {"a text that exactly fills its row, then a line end, skips one row",
       kReceive,
       {At(3, 1), Print(a80), LineEnd()},
       ReceiveRows({{3, a80}}),
       5,
       1},
      {"an empty text and a line end move one row down",
       kReceive,
       {At(3, 7), Print(""), LineEnd()},
       ReceiveRows({}),
       4,
       1},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoMemory video;
    FillScreen(video, c.window);
    // A copy from before the console's first call, against which everything outside the window
    // must still match.
    const VideoMemory initial = video;
    TextConsole console(video);
    console.SetWindow(c.window);
    // These colours give an attribute other than 0x07, so written cells can be told from untouched
    // ones.
    console.SetColors(15, 1, 0);
    RunSteps(console, c.window, c.steps);

    EXPECT_EQ(console.CursorRow(), c.row);
    EXPECT_EQ(console.CursorColumn(), c.column);
    // The loop below indexes the rows by window row, so a case with too few must stop here.
    ASSERT_EQ(static_cast<int>(c.rows.size()), c.window.height());
    for (int r = 1; r <= kScreenRows; ++r) {
      const std::string got = video.RowText(r);
      std::string want = initial.RowText(r);
      if (r >= c.window.top && r <= c.window.bottom) {
        // Overwrites the window's columns in the untouched row. For kSmall, screen row 6 takes
        // rows[1] at offset 10 for 5 characters.
        want.replace(static_cast<std::size_t>(c.window.left - 1),
                     static_cast<std::size_t>(c.window.width()),
                     Expand(c.rows[static_cast<std::size_t>(r - c.window.top)], c.window.width()));
      }
      EXPECT_EQ(Printable(got), Printable(want)) << "screen row " << r;
      for (int col = 1; col <= kScreenColumns; ++col) {
        const bool inside = InWindow(c.window, r, col);
        // A '.' means untouched, so no case may print one. Written cells are held to the final
        // colour, so a case that changes colours must first have its older text scrolled out or
        // cleared, as the two with Colors(4, 2) do.
        const bool written = inside && CellChar(video.At(r, col)) != '.';
        // Asserts rather than expects, so that a wrong colour is reported once and not for a whole
        // screen of cells.
        ASSERT_EQ(CellAttr(video.At(r, col)), written ? console.attribute() : kUntouched)
            << "screen row " << r << ", column " << col;
      }
    }
  }
}

TEST(TextConsole, LocateOutsideTheWindowThrows) {
  VideoMemory video;
  TextConsole console(video);
  console.SetWindow(kSmall);
  // Positions count from 1 within the window: (1,1) is screen row 5, column 11, and (3,5) is row
  // 7, column 15. Column 80 would fit the screen's own numbering but not a window 5 wide.
  const struct {
    int row, column;
    bool inside;
  } cases[] = {
      {1, 1, true},  {3, 5, true},  {0, 1, false},  {4, 1, false},
      {1, 0, false}, {1, 6, false}, {-1, 3, false}, {2, 80, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
    if (c.inside) {
      EXPECT_NO_THROW(console.Locate(c.row, c.column));
      EXPECT_EQ(console.ScreenRow(), kSmall.top + c.row - 1);
      EXPECT_EQ(console.ScreenColumn(), kSmall.left + c.column - 1);
    } else {
      EXPECT_THROW(console.Locate(c.row, c.column), std::out_of_range);
    }
  }
}

}  // namespace
}  // namespace platform

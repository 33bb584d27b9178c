#define NCURSES_WIDECHAR 1
#include "platform/posix/screen_painter.h"

#include <curses.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "platform/cp437.h"

namespace posix {

using namespace platform;

namespace {

// PC colour order (blue first) to terminal colour order (red first).
constexpr int kPcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool IsLightBackground(int pc_background) {
  return pc_background == 2 || pc_background == 3 || pc_background == 6 || pc_background == 7;
}

}  // namespace

CellStyle StyleFor(std::uint8_t attribute, int colors) {
  const int pc_foreground = attribute & 0x0F;
  const int pc_background = (attribute >> 4) & 0x07;
  const bool bright = (pc_foreground & 0x08) != 0;
  CellStyle style;
  style.blink = (attribute & 0x80) != 0;
  if (colors < 8) {
    style.bold = bright;
    style.reverse = IsLightBackground(pc_background);
    return style;
  }
  style.foreground = kPcToTerminal[pc_foreground & 0x07];
  style.background = kPcToTerminal[pc_background];
  if (bright && colors >= 16) {
    style.foreground += 8;
  } else {
    style.bold = bright;
  }
  return style;
}

ScreenPainter::ScreenPainter(Glyphs glyphs, int colors) : colors_(colors) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const auto unicode = static_cast<wchar_t>(Cp437ToUnicode(byte));
    // A glyph the locale thinks is wide (or unknown) would shift the rest of the row.
    const bool usable = glyphs == Glyphs::kUnicode && wcwidth(unicode) == 1;
    glyphs_[byte] = usable ? unicode : static_cast<wchar_t>(Cp437ToAscii(byte));
  }
}

void ScreenPainter::Paint(const VideoMemory& video, const TextConsole& console) {
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows != rows_ || columns != columns_) {
    rows_ = rows;
    columns_ = columns;
    full_ = true;
  }
  if (rows < kScreenRows || columns < kScreenColumns) {
    // Growing back changes the size again, which brings the full repaint.
    if (full_) ShowNotice(rows, columns);
    full_ = false;
    return;
  }

  const Cursor cursor{console.cursor_visible(), console.ScreenRow(), console.ScreenColumn()};
  const bool full = full_;
  if (!full && video.cells() == shadow_ && cursor == cursor_) return;

  if (full) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  for (int i = 0; i < kScreenCells; ++i) {
    if (full || video[i] != shadow_[static_cast<std::size_t>(i)]) DrawCell(i, video[i]);
  }
  shadow_ = video.cells();
  if (full || cursor.visible != cursor_.visible) curs_set(cursor.visible ? 1 : 0);
  wmove(stdscr, cursor.row - 1, cursor.column - 1);
  cursor_ = cursor;
  full_ = false;
  wrefresh(stdscr);
}

void ScreenPainter::ShowNotice(int rows, int columns) {
  werase(stdscr);
  clearok(curscr, TRUE);
  curs_set(0);
  // The cursor state is unknown to the next full paint.
  cursor_ = Cursor{};
  const std::string first = "LINKCHK needs a terminal of at least 80 x 25";
  const std::string second = "(now " + std::to_string(columns) + " x " + std::to_string(rows) + ")";
  const std::string one_line = first + " " + second;
  auto centred = [&](int row, const std::string& text) {
    if (row < 0 || row >= rows) return;
    const int length = std::min(static_cast<int>(text.size()), columns);
    mvwaddnstr(stdscr, row, (columns - length) / 2, text.c_str(), length);
  };
  if (static_cast<int>(one_line.size()) <= columns) {
    centred(rows / 2, one_line);
  } else {
    centred(rows / 2 - 1, first);
    centred(rows / 2, second);
  }
  wrefresh(stdscr);
}

void ScreenPainter::DrawCell(int index, Cell cell) {
  const CellStyle style = StyleFor(CellAttr(cell), colors_);
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  if (style.reverse) attributes |= A_REVERSE;
  const short pair = style.foreground < 0 ? 0 : PairFor(style.foreground, style.background);
  const wchar_t text[2] = {glyphs_[CellChar(cell)], L'\0'};
  cchar_t character;
  setcchar(&character, text, attributes, pair, nullptr);
  // The bottom-right cell reports an error (the cursor cannot move on), but is drawn.
  mvwadd_wch(stdscr, index / kScreenColumns, index % kScreenColumns, &character);
}

short ScreenPainter::PairFor(int foreground, int background) {
  short& pair = pairs_[static_cast<std::size_t>(foreground * 8 + background)];
  if (pair == 0 && next_pair_ < COLOR_PAIRS) {
    if (init_pair(next_pair_, static_cast<short>(foreground), static_cast<short>(background)) ==
        OK) {
      pair = next_pair_++;
    }
  }
  return pair;  // 0, the terminal's default colours, when the pairs ran out
}

}  // namespace posix

#define NCURSES_WIDECHAR 1
#include "platform/posix/screen_painter.h"

#include <curses.h>

#include <algorithm>
#include <bitset>
#include <cwchar>
#include <optional>
#include <string>

#include "platform/cp437.h"
#include "platform/posix/terminal_output.h"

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

struct ScreenPainter::ReadyCells {
  std::array<cchar_t, 256> cells{};
  std::bitset<256> made;
};

ScreenPainter::ScreenPainter(Glyphs glyphs, int colors, TerminalOutput* output)
    : colors_(colors), output_(output), ready_(std::make_unique<ReadyCells>()) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const auto unicode = static_cast<wchar_t>(Cp437ToUnicode(byte));
    // A glyph the locale thinks is wide (or unknown) would shift the rest of the row.
    const bool usable = glyphs == Glyphs::kUnicode && wcwidth(unicode) == 1;
    glyphs_[byte] = usable ? unicode : static_cast<wchar_t>(Cp437ToAscii(byte));
  }
}

ScreenPainter::~ScreenPainter() = default;

bool ScreenPainter::Paint(const VideoMemory& video, const TextConsole& console) {
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows != rows_ || columns != columns_) {
    rows_ = rows;
    columns_ = columns;
    full_ = true;
  }
  std::optional<TerminalOutput::Capture> capture;
  if (rows < kScreenRows - 1 || columns < kScreenColumns) {
    // Growing back changes the size again, which brings the full repaint.
    const bool drawn = full_;
    if (full_) {
      if (output_ != nullptr) capture.emplace(*output_);
      ShowNotice(rows, columns);
    }
    full_ = false;
    return drawn;
  }

  const Cursor cursor{console.cursor_visible(), console.ScreenRow(), console.ScreenColumn()};
  if (!full_ && video.cells() == shadow_ && cursor == cursor_) return false;
  if (output_ != nullptr) capture.emplace(*output_);
  // Exactly 24 rows: everything but the key legend.
  Draw(video, cursor, std::min(rows, kScreenRows), full_);
  return true;
}

bool ScreenPainter::Changed(const VideoMemory& video, const TextConsole& console) const {
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (full_ || rows != rows_ || columns != columns_) return true;
  // The notice stands until the size changes.
  if (rows < kScreenRows - 1 || columns < kScreenColumns) return false;
  const Cursor cursor{console.cursor_visible(), console.ScreenRow(), console.ScreenColumn()};
  return video.cells() != shadow_ || cursor != cursor_;
}

void ScreenPainter::Draw(const VideoMemory& video, const Cursor& cursor, int rows, bool full) {
  if (full) {
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  const Cell* now = video.cells().data();
  const Cell* before = shadow_.data();
  for (int row = 0; row < rows; ++row) {
    const int row_start = row * kScreenColumns;
    const int row_end = row_start + kScreenColumns;
    if (!full && std::equal(now + row_start, now + row_end, before + row_start)) continue;
    int i = row_start;
    while (i < row_end) {
      if (!full && now[i] == before[i]) {
        ++i;
        continue;
      }
      int end = i + 1;
      while (end < row_end && (full || now[end] != before[end])) ++end;
      DrawRun(video, i, end);
      i = end;
    }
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
  const std::string first = "LINKCHK needs a terminal of at least 80 x 24";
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

void ScreenPainter::DrawRun(const VideoMemory& video, int first, int end) {
  cchar_t run[kScreenColumns];
  for (int i = first; i < end; ++i) {
    const Cell cell = video[i];
    const std::uint8_t attribute = CellAttr(cell);
    if (!ready_->made.test(attribute)) {
      const CellStyle style = StyleFor(attribute, colors_);
      attr_t attributes = A_NORMAL;
      if (style.bold) attributes |= A_BOLD;
      if (style.blink) attributes |= A_BLINK;
      if (style.reverse) attributes |= A_REVERSE;
      const short pair = style.foreground < 0 ? 0 : PairFor(style.foreground, style.background);
      const wchar_t blank[2] = {L' ', L'\0'};
      setcchar(&ready_->cells[attribute], blank, attributes, pair, nullptr);
      ready_->made.set(attribute);
    }
    cchar_t& out = run[i - first];
    out = ready_->cells[attribute];
    out.chars[0] = glyphs_[CellChar(cell)];
  }
  // Copied as they are: no cursor movement, wrapping or scrolling, so the
  // bottom-right cell is drawn like any other.
  mvwadd_wchnstr(stdscr, first / kScreenColumns, first % kScreenColumns, run, end - first);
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

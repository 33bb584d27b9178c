#include "platform/posix/screen_painter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/posix/terminal_output.h"
#include "platform/posix/terminfo.h"

namespace posix {

using namespace platform;

namespace {

// PC colour order (blue first) to terminal colour order (red first), and
// back: the swap of blue and red is its own inverse. setf and setb number
// colours in the PC's order.
constexpr int kPcToTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The ncv bits of the attributes this painter sets.
constexpr int kNcvReverse = 1 << 2;
constexpr int kNcvBlink = 1 << 3;
constexpr int kNcvBold = 1 << 5;

// Cells rewritten rather than a cursor move: about as long as a cup.
constexpr int kMaxStep = 4;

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

ScreenPainter::ScreenPainter(Glyphs glyphs, int colors, TerminalOutput& output)
    : colors_(colors), output_(output) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const char32_t unicode = Cp437ToUnicode(byte);
    // Every glyph is one cell wide in a UTF-8 locale (a test holds the C
    // library to it): none shifts the rest of the row.
    const char32_t c =
        glyphs == Glyphs::kUnicode ? unicode : static_cast<char32_t>(Cp437ToAscii(byte));
    Glyph& glyph = glyphs_[byte];
    auto put = [&glyph](unsigned value) { glyph.bytes[glyph.size++] = static_cast<char>(value); };
    if (c < 0x80) {
      put(static_cast<unsigned>(c));
    } else if (c < 0x800) {
      put(0xC0 | (c >> 6));
      put(0x80 | (c & 0x3F));
    } else {
      put(0xE0 | (c >> 12));
      put(0x80 | ((c >> 6) & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  cup_ = TerminfoString("cup");
  sgr0_ = TerminfoString("sgr0");
  setaf_ = TerminfoString("setaf");
  setab_ = TerminfoString("setab");
  if (setaf_.empty() || setab_.empty()) {
    setaf_ = TerminfoString("setf");
    setab_ = TerminfoString("setb");
    setf_ = true;
  }
  bold_ = TerminfoString("bold");
  blink_ = TerminfoString("blink");
  rev_ = TerminfoString("rev");
  civis_ = TerminfoString("civis");
  cnorm_ = TerminfoString("cnorm");
  clear_ = TerminfoString("clear");
  if (clear_.empty()) {
    AppendTerminfo(clear_, cup_, 0, 0);
    clear_ += TerminfoString("ed");
  }
  rmam_ = TerminfoString("rmam");
  smam_ = TerminfoString("smam");
  last_cell_wraps_ = TerminfoFlag("am") && !TerminfoFlag("xenl");
  no_color_video_ = std::max(0, TerminfoNumber("ncv"));
}

bool ScreenPainter::Paint(const VideoMemory& video, const TextConsole& console) {
  if (!Changed(video, console)) return false;
  const int rows = terminal_rows_;
  const int columns = terminal_columns_;
  if (rows != rows_ || columns != columns_) {
    rows_ = rows;
    columns_ = columns;
    full_ = true;
  }
  if (rows < kScreenRows - 1 || columns < kScreenColumns) {
    // Growing back changes the size again, which brings the full repaint.
    ShowNotice(rows, columns);
    full_ = false;
    return true;
  }
  // Exactly 24 rows: everything but the key legend.
  Draw(video, CursorOf(console), std::min(rows, kScreenRows), full_);
  return true;
}

bool ScreenPainter::Changed(const VideoMemory& video, const TextConsole& console) const {
  const int rows = terminal_rows_;
  const int columns = terminal_columns_;
  if (full_ || rows != rows_ || columns != columns_) return true;
  // The notice stands until the size changes.
  if (rows < kScreenRows - 1 || columns < kScreenColumns) return false;
  return video.cells() != shadow_ || CursorOf(console) != cursor_;
}

ScreenPainter::Cursor ScreenPainter::CursorOf(const TextConsole& console) {
  return {console.cursor_visible(), console.ScreenRow(), console.ScreenColumn()};
}

void ScreenPainter::Leave() {
  if (style_ != kPlain) out_ += sgr0_;
  if (shown_ == 0) out_ += cnorm_;
  output_.Append(out_);
  out_.clear();
  style_ = kPlain;
  shown_ = -1;
  at_row_ = -1;
  at_column_ = -1;
  full_ = true;
}

void ScreenPainter::Draw(const VideoMemory& video, const Cursor& cursor, int rows, bool full) {
  if (full) Clear();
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
  // A cursor on the key legend of a 24-row terminal stays where the paint left it.
  if (cursor.row - 1 < rows) MoveTo(video, cursor.row - 1, cursor.column - 1);
  ShowCursor(cursor.visible);
  cursor_ = cursor;
  full_ = false;
  output_.Append(out_);
  out_.clear();
}

void ScreenPainter::ShowNotice(int rows, int columns) {
  Clear();
  ShowCursor(false);
  // The cursor state is unknown to the next full paint.
  cursor_ = Cursor{};
  const std::string first = "LINKCHK needs a terminal of at least 80 x 24";
  const std::string second = "(now " + std::to_string(columns) + " x " + std::to_string(rows) + ")";
  const std::string one_line = first + " " + second;
  auto centred = [&](int row, const std::string& text) {
    if (row < 0 || row >= rows) return;
    const int length = std::min(static_cast<int>(text.size()), columns);
    AppendTerminfo(out_, cup_, row, (columns - length) / 2);
    out_.append(text, 0, static_cast<std::size_t>(length));
  };
  if (static_cast<int>(one_line.size()) <= columns) {
    centred(rows / 2, one_line);
  } else {
    centred(rows / 2 - 1, first);
    centred(rows / 2, second);
  }
  at_row_ = -1;
  at_column_ = -1;
  output_.Append(out_);
  out_.clear();
}

void ScreenPainter::DrawRun(const VideoMemory& video, int first, int end) {
  const int row = first / kScreenColumns;
  MoveTo(video, row, first % kScreenColumns);
  for (int i = first; i < end; ++i) {
    const Cell cell = video[i];
    const int column = i % kScreenColumns;
    if (last_cell_wraps_ && row == rows_ - 1 && column == columns_ - 1) {
      // Here a character would scroll the screen: drawn without the margin,
      // or not at all.
      if (rmam_.empty() || smam_.empty()) break;
      SetStyle(CellAttr(cell));
      out_ += rmam_;
      AppendGlyph(cell);
      out_ += smam_;
      break;
    }
    SetStyle(CellAttr(cell));
    AppendGlyph(cell);
  }
  at_column_ += end - first;
  // At the right margin the terminal wraps, or waits to: where it is, is unknown.
  if (at_column_ >= columns_) {
    at_row_ = -1;
    at_column_ = -1;
  }
}

void ScreenPainter::MoveTo(const VideoMemory& video, int row, int column) {
  if (at_row_ == row && at_column_ == column) return;
  if (at_row_ == row && at_column_ >= 0) {
    if (column == 0) {
      out_ += '\r';
      at_column_ = 0;
      return;
    }
    // A few cells in the style already set: written again, shorter than a move.
    const int step = column - at_column_;
    if (step > 0 && step <= kMaxStep) {
      const int from = row * kScreenColumns + at_column_;
      bool same = true;
      for (int i = from; i < from + step; ++i) same = same && CellAttr(video[i]) == style_;
      if (same) {
        for (int i = from; i < from + step; ++i) AppendGlyph(video[i]);
        at_column_ = column;
        return;
      }
    }
  }
  AppendTerminfo(out_, cup_, row, column);
  at_row_ = row;
  at_column_ = column;
}

void ScreenPainter::AppendGlyph(Cell cell) {
  const Glyph& glyph = glyphs_[CellChar(cell)];
  out_.append(glyph.bytes.data(), glyph.size);
}

void ScreenPainter::SetStyle(std::uint8_t attribute) {
  if (style_ == attribute) return;
  const std::string& bytes = StyleBytes(attribute);
  // Two attributes that look alike here (as without colours) need no change.
  if (style_ == kPlain ? bytes != sgr0_ : bytes != StyleBytes(static_cast<std::uint8_t>(style_))) {
    out_ += bytes;
  }
  style_ = attribute;
}

const std::string& ScreenPainter::StyleBytes(std::uint8_t attribute) {
  std::string& bytes = styles_[attribute];
  if (style_made_.test(attribute)) return bytes;
  const CellStyle style = StyleFor(attribute, colors_);
  // What the terminal cannot show together with colours is left off.
  const int off = style.foreground >= 0 ? no_color_video_ : 0;
  bytes = sgr0_;
  if (style.bold && (off & kNcvBold) == 0) bytes += bold_;
  if (style.blink && (off & kNcvBlink) == 0) bytes += blink_;
  if (style.reverse && (off & kNcvReverse) == 0) bytes += rev_;
  if (style.foreground >= 0 && !setaf_.empty()) {
    auto number = [this](int colour) {
      return setf_ && colour < 16 ? kPcToTerminal[colour & 7] + (colour & 8) : colour;
    };
    AppendTerminfo(bytes, setaf_, number(style.foreground));
    AppendTerminfo(bytes, setab_, number(style.background));
  }
  style_made_.set(attribute);
  return bytes;
}

void ScreenPainter::ShowCursor(bool visible) {
  const int shown = visible ? 1 : 0;
  if (shown_ == shown) return;
  out_ += visible ? cnorm_ : civis_;
  shown_ = shown;
}

void ScreenPainter::Clear() {
  // The erase takes the current background where the terminal has bce.
  out_ += sgr0_;
  style_ = kPlain;
  out_ += clear_;
  // Where a clear leaves the cursor is not said everywhere (a form feed).
  at_row_ = -1;
  at_column_ = -1;
}

}  // namespace posix

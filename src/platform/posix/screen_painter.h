#pragma once
// Draws the PC screen on the terminal: only the cells that changed since the
// last time, glyphs of code page 437 (ASCII stand-ins when the terminal cannot
// show Unicode), PC attributes as colours, and the console's cursor.
//
// The painter writes the terminal's own sequences (from its terminfo entry:
// cup, sgr0, setaf/setab, bold, blink, rev, civis/cnorm, clear) into the
// TerminalOutput the paint goes out of. When nothing changed, Paint()
// compares the cells with its shadow copy and returns without a byte of
// output. A terminal of exactly 24 rows shows rows 1-24 (the key legend, row
// 25, is left off); a smaller one gets a centred notice instead; once it is
// large enough again the whole screen is drawn anew. Used by Terminal, which
// owns the session and tells it the terminal's size.

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

#include "platform/text_console.h"
#include "platform/video_memory.h"

namespace posix {

class TerminalOutput;

// How one PC attribute looks on a terminal. Colours are terminal colour
// numbers (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan,
// 7 white, +8 bright), or -1 on a terminal without colours.
struct CellStyle {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// `colors`: how many colours the terminal has, 0 when it has none. Bright
// foregrounds are colours 8-15 where the terminal has 16, bold where it has 8;
// without colours a light background (grey, cyan, green, brown) is reverse video.
CellStyle StyleFor(std::uint8_t attribute, int colors);

enum class Glyphs { kUnicode, kAscii };

class ScreenPainter {
 public:
  // Call once the terminfo entry is loaded (LoadTerminfo; it is read here);
  // `colors` as for StyleFor. What a paint writes is queued on `output`.
  ScreenPainter(Glyphs glyphs, int colors, TerminalOutput& output);
  ScreenPainter(const ScreenPainter&) = delete;
  ScreenPainter& operator=(const ScreenPainter&) = delete;

  // True when it wrote anything.
  bool Paint(const platform::VideoMemory& video, const platform::TextConsole& console);
  // Whether Paint() would write anything.
  bool Changed(const platform::VideoMemory& video, const platform::TextConsole& console) const;

  // The terminal's size in rows and columns (at the start and after a resize).
  void Resize(int rows, int columns) {
    terminal_rows_ = rows;
    terminal_columns_ = columns;
  }

  // The terminal's contents are unknown: draw everything on the next Paint.
  void Invalidate() { full_ = true; }

  // Before the session leaves the screen: attributes off and the cursor
  // shown. The next Paint draws everything.
  void Leave();

 private:
  struct Cursor {
    bool visible = false;
    int row = 0;
    int column = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };
  struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
  };
  // The attributes as sgr0 leaves them.
  static constexpr int kPlain = -1;

  static Cursor CursorOf(const platform::TextConsole& console);
  void Draw(const platform::VideoMemory& video, const Cursor& cursor, int rows, bool full);
  void ShowNotice(int rows, int columns);
  void DrawRun(const platform::VideoMemory& video, int first, int end);
  void MoveTo(const platform::VideoMemory& video, int row, int column);
  void AppendGlyph(platform::Cell cell);
  void SetStyle(std::uint8_t attribute);
  void ShowCursor(bool visible);
  void Clear();
  const std::string& StyleBytes(std::uint8_t attribute);

  std::array<Glyph, 256> glyphs_{};
  int colors_;
  TerminalOutput& output_;
  std::string out_;  // this paint's bytes
  // From the terminfo entry; empty where the terminal has none.
  std::string cup_, sgr0_, setaf_, setab_, bold_, blink_, rev_, civis_, cnorm_, clear_;
  std::string rmam_, smam_;
  bool setf_ = false;             // colours by setf/setb, in their own order
  bool last_cell_wraps_ = false;  // automatic margins without the pending wrap
  int no_color_video_ = 0;
  std::array<std::string, 256> styles_{};
  std::bitset<256> style_made_;
  std::array<platform::Cell, platform::kScreenCells> shadow_{};
  Cursor cursor_{};
  // What the terminal is at now: -1 where unknown.
  int at_row_ = -1;
  int at_column_ = -1;
  int style_ = kPlain;
  int shown_ = -1;  // cursor visibility
  bool full_ = true;
  int rows_ = -1;  // as last painted
  int columns_ = -1;
  int terminal_rows_ = platform::kScreenRows;
  int terminal_columns_ = platform::kScreenColumns;
};

}  // namespace posix

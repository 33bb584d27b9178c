#pragma once
// Draws the PC screen on the curses screen: only the cells that changed since the
// last time, glyphs of code page 437 (ASCII stand-ins when the terminal cannot
// show Unicode), PC attributes as colours, and the console's cursor.
//
// When nothing changed, Paint() compares the cells with its shadow copy and
// returns without a single curses call or byte of output. Changed cells go to
// curses as runs of ready-made cells (one per character and attribute, made
// once), so a paint does no per-cell style or width work. A terminal of exactly
// 24 rows shows rows 1-24 (the key legend, row 25, is left off); a smaller one
// gets a centred notice instead; once it is large enough again the whole
// screen is drawn anew. Used by Terminal, which owns the curses session.

#include <array>
#include <cstdint>
#include <memory>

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
  // Call inside a curses session; `colors` as for StyleFor. With `output`,
  // what curses writes for a paint is gathered there (see TerminalOutput);
  // without, curses writes to the terminal itself.
  ScreenPainter(Glyphs glyphs, int colors, TerminalOutput* output = nullptr);
  ~ScreenPainter();
  ScreenPainter(const ScreenPainter&) = delete;
  ScreenPainter& operator=(const ScreenPainter&) = delete;

  // True when it gave curses anything to draw.
  bool Paint(const platform::VideoMemory& video, const platform::TextConsole& console);
  // Whether Paint() would give curses anything to draw.
  bool Changed(const platform::VideoMemory& video, const platform::TextConsole& console) const;

  // The terminal's contents are unknown: draw everything on the next Paint.
  void Invalidate() { full_ = true; }

 private:
  struct Cursor {
    bool visible = false;
    int row = 0;
    int column = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };

  struct ReadyCells;

  void Draw(const platform::VideoMemory& video, const Cursor& cursor, int rows, bool full);
  void ShowNotice(int rows, int columns);
  void DrawRun(const platform::VideoMemory& video, int first, int end);
  short PairFor(int foreground, int background);

  std::array<wchar_t, 256> glyphs_{};
  int colors_;
  TerminalOutput* output_;
  std::unique_ptr<ReadyCells> ready_;  // one curses cell per attribute, made when first used
  std::array<short, 16 * 8> pairs_{};  // 0 = not allocated yet
  short next_pair_ = 1;
  std::array<platform::Cell, platform::kScreenCells> shadow_{};
  Cursor cursor_{};
  bool full_ = true;
  int rows_ = -1;
  int columns_ = -1;
};

}  // namespace posix

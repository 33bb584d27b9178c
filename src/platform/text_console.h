#pragma once
// The PC text console over video memory: one current text window, a cursor
// relative to it, and a current colour.
//
// Printing writes every byte as its glyph (control codes included: CR, LF, BS,
// TAB and BEL have no effect but their glyph). Before a text is written, a text
// that does not fit into the rest of the row but is no wider than the window
// starts on the next row. Output wraps at the right edge and scrolls only the
// window, the new bottom row blank in the current colour. A character printed
// into the bottom-right cell defers the move: the cursor reads back as column 1
// of the bottom row, and the scroll happens before the next character or line end.

#include <cstdint>
#include <string_view>

#include "platform/video_memory.h"

namespace platform {

// A rectangle in absolute, 1-based screen coordinates.
struct Window {
  int left = 1;
  int top = 1;
  int right = kScreenColumns;
  int bottom = kScreenRows;
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  friend bool operator==(const Window&, const Window&) = default;
};

class TextConsole {
 public:
  explicit TextConsole(VideoMemory& video) : video_(video) {}

  // Makes `window` the text window and puts the cursor at its top-left.
  void SetWindow(Window window);
  const Window& window() const { return window_; }

  // Window-relative, 1-based. A position outside the window is a programming
  // error (std::out_of_range).
  void Locate(int row, int column);
  int CursorRow() const { return row_; }
  int CursorColumn() const { return column_; }

  // Foreground 0-15, background 0-7; the attribute is background * 16 + foreground.
  void SetColors(int foreground, int background, int border);
  std::uint8_t attribute() const { return attribute_; }
  int border() const { return border_; }

  void Print(std::string_view text);
  void LineEnd();
  // Blanks the window in the current colour and puts the cursor at its top-left.
  void Clear();

  void SetCursorVisible(bool visible) { cursor_visible_ = visible; }
  bool cursor_visible() const { return cursor_visible_; }

  // Where the cursor stands on the screen, for the presenter.
  int ScreenRow() const { return window_.top + row_ - 1; }
  int ScreenColumn() const { return window_.left + column_ - 1; }

 private:
  void PutChar(std::uint8_t character);
  void NextRow();  // column 1 of the next row, scrolling at the bottom
  void ScrollUp();
  void ResolveDeferredMove();

  VideoMemory& video_;
  Window window_{};
  int row_ = 1;
  int column_ = 1;
  bool scroll_pending_ = false;
  std::uint8_t attribute_ = 0x07;
  int border_ = 0;
  bool cursor_visible_ = true;
};

}  // namespace platform

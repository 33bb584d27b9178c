/*
 * Turns text into cells of the shared video memory, confined to one window. Print hands its bytes
 * to PutChar, which writes at the absolute position given by ScreenRow and ScreenColumn and then
 * advances the cursor, while NextRow and ScrollUp deal with the bottom edge. The cursor stays
 * window-relative throughout. A scroll still owed is held in scroll_pending_: PutChar and LineEnd
 * carry it out first, whereas SetWindow, Locate and Clear cancel it.
 */
#include "platform/text_console.h"

#include <algorithm>
#include <stdexcept>

namespace platform {

void TextConsole::SetWindow(Window window) {
  if (window.left < 1 || window.top < 1 || window.right > kScreenColumns ||
      window.bottom > kScreenRows || window.left > window.right || window.top > window.bottom) {
    throw std::out_of_range("text window outside the screen");
  }
  window_ = window;
  row_ = 1;
  column_ = 1;
  scroll_pending_ = false;
}

void TextConsole::Locate(int row, int column) {
  if (row < 1 || row > window_.height() || column < 1 || column > window_.width()) {
    throw std::out_of_range("cursor position outside the text window");
  }
  row_ = row;
  column_ = column;
  scroll_pending_ = false;
}

void TextConsole::SetColors(int foreground, int background, int border) {
  // Foreground 14 on background 1 gives 0x1E. The masks keep bit 7 clear, so background 9 is
  // stored as 1.
  attribute_ = static_cast<std::uint8_t>(((background & 0x07) << 4) | (foreground & 0x0F));
  border_ = border;
}

void TextConsole::Print(std::string_view text) {
  const auto length = static_cast<int>(text.size());
  // At column 78 of an 80-column window three characters still fit (78 + 3 - 1 = 80), but four
  // start a new row.
  if (column_ + length - 1 > window_.width() && length <= window_.width()) {
    ResolveDeferredMove();
    NextRow();
  }
  for (char c : text) PutChar(static_cast<std::uint8_t>(c));
}

void TextConsole::LineEnd() {
  ResolveDeferredMove();
  NextRow();
}

void TextConsole::Clear() {
  const Cell blank = MakeCell(' ', attribute_);
  const auto width = static_cast<std::size_t>(window_.right - window_.left + 1);
  for (int r = window_.top; r <= window_.bottom; ++r) {
    std::fill_n(&video_.At(r, window_.left), width, blank);
  }
  row_ = 1;
  column_ = 1;
  scroll_pending_ = false;
}

void TextConsole::PutChar(std::uint8_t character) {
  ResolveDeferredMove();
  video_.At(ScreenRow(), ScreenColumn()) = MakeCell(character, attribute_);
  if (column_ < window_.width()) {
    ++column_;
  } else if (row_ < window_.height()) {
    column_ = 1;
    ++row_;
  } else {
    // Bottom-right cell: the scroll waits for the next output.
    column_ = 1;
    scroll_pending_ = true;
  }
}

void TextConsole::NextRow() {
  column_ = 1;
  if (row_ < window_.height()) {
    ++row_;
  } else {
    ScrollUp();
  }
}

void TextConsole::ResolveDeferredMove() {
  if (!scroll_pending_) return;
  scroll_pending_ = false;
  ScrollUp();
}

void TextConsole::ScrollUp() {
  // Row by row: a flood of received lines scrolls once per line.
  const auto width = static_cast<std::size_t>(window_.right - window_.left + 1);
  // Going from the top down, a row is copied before it is overwritten. A one-row window skips the
  // loop and is just blanked.
  for (int r = window_.top; r < window_.bottom; ++r) {
    std::copy_n(&video_.At(r + 1, window_.left), width, &video_.At(r, window_.left));
  }
  const Cell blank = MakeCell(' ', attribute_);
  for (int c = window_.left; c <= window_.right; ++c) video_.At(window_.bottom, c) = blank;
}

}  // namespace platform

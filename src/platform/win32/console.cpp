/*
 * Shows the PC screen in a console buffer of its own and turns console events into key strings.
 * The constructor switches buffer and input mode, and the destructor gives the user's back.
 * Present compares video memory with shadow_, the last picture shown, and repaints the span of
 * rows that differ. Poll serves keys_ and refills it through ReadEvents, which also notices
 * resizing, so a new window size takes effect only if the program keeps polling. MeasureWindow
 * sets full_ to make the next Present start afresh.
 */
#include "platform/win32/console.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "os/win32/system_text.h"
#include "platform/cp437.h"
#include "platform/errors.h"
#include "platform/text_console.h"
#include "platform/win32/key_map.h"

namespace win32 {

using namespace platform;

namespace {

// Line input, echo and processed input are left out, so keys arrive singly and Ctrl+C comes as a
// key, not as a signal. Extended flags without the quick-edit flag turn off mouse selection, which
// would otherwise hold up output.
constexpr DWORD kRawInput = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
constexpr DWORD kEventsPerRead = 128;

// Reads the last error itself, so it must be called directly after the failing call, with no other
// system call between.
[[noreturn]] void Fail(const std::string& what) {
  throw PlatformError("cannot use the console: " + what + ": " + SystemMessage(GetLastError()));
}

}  // namespace

ConsoleCell ConsoleCellFor(Cell cell) {
  const char32_t glyph = Cp437ToUnicode(CellChar(cell));
  // PC attributes and console attributes use the same bits for the colours, so no table is needed.
  // The mask drops bit 7, which the console would show as a bright background: 0x9E becomes 0x1E.
  return {static_cast<wchar_t>(glyph), static_cast<unsigned short>(CellAttr(cell) & 0x7F)};
}

Console::Console() {
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  user_output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD output_mode = 0;
  // GetConsoleMode fails on a file or pipe, which is how redirection is detected. The first call
  // also saves the input mode that the destructor restores.
  if (input_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &user_input_mode_) ||
      !GetConsoleMode(user_output_, &output_mode)) {
    throw PlatformError(
        "LINKCHK needs a console: standard input and output must not be redirected.");
  }
  // Drawing in a separate buffer leaves the user's screen contents and scrollback untouched.
  output_ =
      CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (output_ == INVALID_HANDLE_VALUE) Fail("no screen buffer");
  if (!SetConsoleActiveScreenBuffer(output_) || !SetConsoleMode(input_, kRawInput)) {
    // Kept across the clean-up calls and put back afterwards, because Fail reports the thread's
    // last error. The clean-up is needed here since the destructor will not run.
    const DWORD error = GetLastError();
    SetConsoleActiveScreenBuffer(user_output_);
    CloseHandle(output_);
    SetLastError(error);
    Fail("cannot switch to raw keys");
  }
  MeasureWindow();
}

// The user's buffer becomes active again before this one is closed. The standard handles were only
// borrowed and stay open.
Console::~Console() {
  SetConsoleMode(input_, user_input_mode_);
  SetConsoleActiveScreenBuffer(user_output_);
  CloseHandle(output_);
}

void Console::MeasureWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output_, &info)) Fail("no screen size");
  // Room for the whole PC screen in the buffer, whatever the window shows.
  if (info.dwSize.X < kScreenColumns || info.dwSize.Y < kScreenRows) {
    const COORD size{static_cast<SHORT>(std::max<int>(info.dwSize.X, kScreenColumns)),
                     static_cast<SHORT>(std::max<int>(info.dwSize.Y, kScreenRows))};
    SetConsoleScreenBufferSize(output_, size);
  }
  // The window's edges are inclusive, so 0 to 79 is 80 columns. Its top-left corner becomes the
  // origin for painting, which keeps the picture in view when the window is scrolled down in a
  // larger buffer.
  columns_ = info.srWindow.Right - info.srWindow.Left + 1;
  rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
  origin_column_ = info.srWindow.Left;
  origin_row_ = info.srWindow.Top;
  full_ = true;
}

void Console::Present(const VideoMemory& video, const TextConsole& console) {
  if (columns_ < kScreenColumns || rows_ < kScreenRows) {
    // The notice is drawn once per measurement, not on every call. Growing the window sets full_
    // again, so the picture then replaces the notice completely.
    if (full_) ShowNotice();
    full_ = false;
    return;
  }
  // The size test keeps the comparison below from reading a shadow_ that has not been filled yet.
  const bool full = full_ || shadow_.size() != static_cast<std::size_t>(kScreenCells);
  // Rows count from 0 here, and last stays -1 if nothing changed. If rows 3 and 7 differ, 3 to 7
  // are painted in one call, including the unchanged rows between them.
  int first = kScreenRows;
  int last = -1;
  for (int row = 0; row < kScreenRows; ++row) {
    const auto begin = video.cells().begin() + row * kScreenColumns;
    if (full ||
        !std::equal(begin, begin + kScreenColumns, shadow_.begin() + row * kScreenColumns)) {
      first = std::min(first, row);
      last = row;
    }
  }
  if (last >= 0) PaintRows(video, first, last);
  // Updated after painting, so if PaintRows throws, shadow_ does not claim that the new rows were
  // shown.
  shadow_.assign(video.cells().begin(), video.cells().end());
  full_ = false;

  const bool visible = console.cursor_visible();
  // Uses the local copy, since full_ has already been reset.
  if (full || visible != cursor_visible_) {
    CONSOLE_CURSOR_INFO info{};
    GetConsoleCursorInfo(output_, &info);
    info.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(output_, &info);
    cursor_visible_ = visible;
  }
  if (full || console.ScreenRow() != cursor_row_ || console.ScreenColumn() != cursor_column_) {
    cursor_row_ = console.ScreenRow();
    cursor_column_ = console.ScreenColumn();
    // The text console counts from 1 and the buffer from 0: screen row 25 with the window's top at
    // buffer row 100 lands on row 124.
    SetConsoleCursorPosition(output_, COORD{static_cast<SHORT>(origin_column_ + cursor_column_ - 1),
                                            static_cast<SHORT>(origin_row_ + cursor_row_ - 1)});
  }
}

void Console::PaintRows(const VideoMemory& video, int first, int last) {
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>((last - first + 1) * kScreenColumns));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const ConsoleCell cell = ConsoleCellFor(video[first * kScreenColumns + static_cast<int>(i)]);
    cells[i].Char.UnicodeChar = cell.glyph;
    cells[i].Attributes = cell.attribute;
  }
  // Both corners are inclusive: with origin row 10, rows 3 to 7 go to buffer rows 13 to 17. It
  // cannot be const because the call writes back the rectangle it actually painted.
  SMALL_RECT area{static_cast<SHORT>(origin_column_), static_cast<SHORT>(origin_row_ + first),
                  static_cast<SHORT>(origin_column_ + kScreenColumns - 1),
                  static_cast<SHORT>(origin_row_ + last)};
  const COORD size{static_cast<SHORT>(kScreenColumns), static_cast<SHORT>(last - first + 1)};
  if (!WriteConsoleOutputW(output_, cells.data(), size, COORD{0, 0}, &area)) {
    Fail("cannot write the screen");
  }
}

void Console::ShowNotice() {
  const std::wstring first = L"LINKCHK needs a console window of at least 80 x 25";
  const std::wstring second =
      L"(now " + std::to_wstring(columns_) + L" x " + std::to_wstring(rows_) + L")";
  DWORD written = 0;
  for (int row = 0; row < rows_; ++row) {
    const COORD at{static_cast<SHORT>(origin_column_), static_cast<SHORT>(origin_row_ + row)};
    FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(columns_), at, &written);
    FillConsoleOutputAttribute(output_, 0x07, static_cast<DWORD>(columns_), at, &written);
  }
  auto centred = [&](int row, const std::wstring& text) {
    if (row < 0 || row >= rows_) return;
    // Cutting the text to the window keeps it from running on into the next buffer row. The
    // 50-character first line starts 10 columns in when the window is 70 wide.
    const int length = std::min(static_cast<int>(text.size()), columns_);
    const COORD at{static_cast<SHORT>(origin_column_ + (columns_ - length) / 2),
                   static_cast<SHORT>(origin_row_ + row)};
    WriteConsoleOutputCharacterW(output_, text.c_str(), static_cast<DWORD>(length), at, &written);
  };
  // In a window one row high this row is -1 and is skipped, leaving just the measured size on row
  // 0.
  centred(rows_ / 2 - 1, first);
  centred(rows_ / 2, second);
  CONSOLE_CURSOR_INFO info{};
  GetConsoleCursorInfo(output_, &info);
  info.bVisible = FALSE;
  SetConsoleCursorInfo(output_, &info);
  cursor_visible_ = false;
}

// Never waits for a key: an empty string means none is ready. Console events are read only once
// the queued keys have run out.
std::string Console::Poll() {
  if (keys_.empty()) ReadEvents();
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void Console::ReadEvents() {
  DWORD waiting = 0;
  // ReadConsoleInputW blocks when no event is waiting, so the count is checked before each read.
  // The loop goes on until the count is zero, taking up to 128 events at a time.
  if (!GetNumberOfConsoleInputEvents(input_, &waiting)) Fail("cannot read the keyboard");
  while (waiting > 0) {
    std::array<INPUT_RECORD, kEventsPerRead> events{};
    DWORD read = 0;
    if (!ReadConsoleInputW(input_, events.data(), kEventsPerRead, &read)) {
      Fail("cannot read the keyboard");
    }
    for (DWORD i = 0; i < read; ++i) {
      const INPUT_RECORD& event = events[i];
      if (event.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        MeasureWindow();
        continue;
      }
      if (event.EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& key = event.Event.KeyEvent;
      const ConsoleKey console_key{
          key.wVirtualKeyCode, static_cast<char32_t>(key.uChar.UnicodeChar), key.dwControlKeyState};
      std::string pc_key;
      if (key.bKeyDown) {
        pc_key = PcKeyFor(console_key);
      } else if (key.wVirtualKeyCode == VK_MENU && key.uChar.UnicodeChar != 0) {
        // A character typed as Alt + digits on the keypad comes with Alt's release.
        pc_key = PcKeyFor(ConsoleKey{0, static_cast<char32_t>(key.uChar.UnicodeChar), 0});
      }
      if (pc_key.empty()) continue;
      // A held key may arrive as one event with a count, which becomes that many queue entries. A
      // count of 0 still yields one.
      for (WORD n = 0; n < std::max<WORD>(key.wRepeatCount, 1); ++n) keys_.push_back(pc_key);
    }
    if (!GetNumberOfConsoleInputEvents(input_, &waiting)) Fail("cannot read the keyboard");
  }
}

// Works on standard output, not on a Console's own buffer, and does nothing if that is redirected.
// It blanks the whole buffer, scrollback included, and keeps the colours currently set there.
void ClearStdoutConsole() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(output, &info)) return;
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD written = 0;
  FillConsoleOutputCharacterW(output, L' ', cells, COORD{0, 0}, &written);
  FillConsoleOutputAttribute(output, info.wAttributes, cells, COORD{0, 0}, &written);
  SetConsoleCursorPosition(output, COORD{0, 0});
}

void Console::Beep() {
  // The console's bell: it does not hold up the program as ::Beep() would.
  DWORD written = 0;
  // BEL sounds instead of printing a glyph because new screen buffers have processed output on by
  // default. The result is ignored, so a failed beep does not disturb the caller.
  WriteConsoleW(output_, L"\a", 1, &written, nullptr);
}

}  // namespace win32

#pragma once
// The Windows console as the PC's screen, keyboard and speaker.
//
// The constructor takes a screen buffer of the program's own and makes it the
// active one, turns the input into raw keys (no line editing, no echo, Ctrl+C a
// key, no mouse or quick-edit selection) and hides nothing else; the destructor
// gives the user's screen buffer, modes and cursor back exactly as they were.
//
// Present() writes only the rows that changed since the last call (one
// WriteConsoleOutputW for the band of changed rows), every byte as its code
// page 437 glyph in the PC's colours, and moves the cursor. A console window
// smaller than 80 x 25 gets a notice instead; the whole screen is drawn again
// once it is large enough.
//
// Poll() takes every input event waiting, so the input handle is signalled only
// while something new is there; the keys go through PcKeyFor().

#include <deque>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/presenter.h"
#include "platform/sound.h"
#include "platform/video_memory.h"

namespace win32 {

struct ConsoleKey;

class Console final : public platform::Presenter,
                      public platform::Keyboard,
                      public platform::Sound {
 public:
  // Throws PlatformError when there is no console (input or output redirected).
  Console();
  ~Console() override;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void Present(const platform::VideoMemory& video, const platform::TextConsole& console) override;
  std::string Poll() override;
  void Beep() override;

  // The console's input handle, for WaitClock.
  void* input_handle() const { return input_; }
  // Keys read from the console and not yet taken by Poll().
  bool HasBufferedInput() const { return !keys_.empty(); }

 private:
  void ReadEvents();
  void MeasureWindow();
  void ShowNotice();
  void PaintRows(const platform::VideoMemory& video, int first, int last);

  void* input_ = nullptr;
  void* user_output_ = nullptr;
  void* output_ = nullptr;
  unsigned long user_input_mode_ = 0;
  std::deque<std::string> keys_;
  std::vector<platform::Cell> shadow_;
  bool full_ = true;
  int columns_ = 0;
  int rows_ = 0;
  int origin_column_ = 0;
  int origin_row_ = 0;
  bool cursor_visible_ = false;
  int cursor_row_ = 0;
  int cursor_column_ = 0;
};

// What one cell of video memory becomes in the console: the glyph's UTF-16 code
// and the console attribute (the PC's, without the blink bit, which the
// console has no way to show).
struct ConsoleCell {
  wchar_t glyph;
  unsigned short attribute;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};
ConsoleCell ConsoleCellFor(platform::Cell cell);

// Clears the console before a text for the user (the usage text), when
// standard output is a console. Otherwise does nothing, so output to a file or
// pipe stays exactly the text.
void ClearStdoutConsole();

}  // namespace win32

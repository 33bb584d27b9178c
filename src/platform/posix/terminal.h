#pragma once
// The user's terminal as the PC's screen, keyboard and speaker, described by its
// terminfo entry (ncurses' tinfo; curses' screen is not used).
//
// One Terminal is the session: the constructor puts the terminal into raw mode
// (TerminalModes) and takes the screen (the alternate screen, the cursor
// hidden, colours where there are any); keys are read without waiting, decoded
// from UTF-8 in a UTF-8 locale, with a 25 ms Escape delay; the destructor gives
// it all back. EmergencyRestore() does the same from a fatal path, once,
// however often it is called.
//
// Only glyphs are ever written: every byte of video memory is drawn as its code
// page 437 glyph, so nothing received on the line reaches the terminal as a
// control sequence.
//
// Signals: construct posix::Signals first. Present() then reacts to
// SIGTSTP (the screen is given back, the process stops, and is drawn anew when it
// continues), SIGCONT and SIGWINCH (a full repaint at the new size).
//
// Output: each paint reaches the terminal in one write (TerminalOutput), never
// more than one paint per 5 ms while received bytes keep arriving (the last
// bytes are always drawn: a paint is held back only while more wait, and the
// clock wakes for it, see WakeWithin). A terminal that does not take output is
// waited for a bounded time with the stop signals let through; meanwhile the
// program goes on and paints again once the terminal takes the rest.
//
// Refused: a terminal that cannot move its cursor (TERM=dumb). NO_COLOR set
// and not empty draws as on a terminal without colours.

#include <termios.h>

#include <chrono>
#include <memory>
#include <string>

#include "os/posix/unique_fd.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/posix/terminal_modes.h"
#include "platform/presenter.h"
#include "platform/sound.h"
#include "platform/utf8_input.h"

namespace posix {

class ScreenPainter;
class TerminalOutput;

class Terminal final : public platform::Presenter,
                       public platform::Keyboard,
                       public platform::Sound {
 public:
  // Throws PlatformError when standard input or output is not a terminal, its
  // modes cannot be read or set, or the terminal type is unknown or cannot
  // address the cursor; std::logic_error when a session is open already.
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Present(const platform::VideoMemory& video, const platform::TextConsole& console) override;
  std::string Poll() override;
  bool Drained() const override { return !HasBufferedInput(); }
  void Beep() override;

  // Keys read from the terminal and not yet taken by Poll(). PollClock must not
  // sleep on the input descriptor while this is true.
  bool HasBufferedInput() const { return decoder_.HasKey() || more_waiting_; }

  // The descriptor keys arrive on, for PollClock.
  static int InputFd() { return 0; }

  // Received bytes wait on `fd` when it is readable (-1: never): while they
  // do, paints come at most every 5 ms.
  void SetReceivedFd(int fd) { received_fd_ = fd; }

  // How soon the clock must wake for a paint held back or output the terminal
  // has not taken yet; Duration::max() when for none.
  std::chrono::nanoseconds WakeWithin() const;

  // Ends the session: the terminal's modes, cursor and screen as before the
  // program started. Throws PlatformError when the modes cannot be put back;
  // the destructor does the same silently.
  void End();

  // Ends the session if one is open: the terminal's modes, cursor and screen
  // are as before the program started. Safe to call more than once.
  static void EmergencyRestore() noexcept;

 private:
  void ReadAvailable();
  void Suspend();
  void Resume();
  void ApplyWindowSize();
  bool ReceivedBytesWait() const;
  void EnterMode();
  void ArmRestore();
  void LeaveMode();
  void EndSession();

  TerminalModes modes_;
  std::unique_ptr<TerminalOutput> output_;
  std::unique_ptr<ScreenPainter> painter_;
  UniqueFd input_fd_;  // the terminal, opened anew, non-blocking
  bool utf8_ = false;
  platform::Utf8Input utf8_input_;
  std::u32string typed_;  // one read's characters
  int colors_ = 0;
  int rows_ = 0;
  int columns_ = 0;
  bool in_mode_ = false;
  std::string bell_;
  int received_fd_ = -1;
  std::chrono::nanoseconds last_paint_{};
  bool held_back_ = false;
  platform::KeyDecoder decoder_;
  bool more_waiting_ = false;
  bool just_drained_ = false;  // the last read took all there was
};

}  // namespace posix

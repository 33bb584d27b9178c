#define NCURSES_WIDECHAR 1
#include "platform/posix/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "os/posix/monotonic.h"
#include "platform/errors.h"
#include "platform/posix/fatal_restore.h"
#include "platform/posix/screen_painter.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_output.h"

namespace posix {

using namespace platform;

namespace {

// Whether a curses session is open; what lets EmergencyRestore run at most once.
std::atomic<bool> g_session_open{false};

// More than any burst of typing or pasting between two passes of the main loop;
// the rest is read on the next Poll().
constexpr int kMaxEventsPerRead = 4096;

// While received bytes keep coming, one paint per this: what the terminal and
// its emulator must draw shrinks a hundredfold, and a byte is on screen 5 ms
// after it came at the latest (the budget is 10).
constexpr std::chrono::milliseconds kPaintInterval{5};
// How long a paint waits for a terminal that does not take it; after that the
// program goes on, and tries again this often until the terminal takes the rest.
constexpr std::chrono::milliseconds kPaintWait{100};
constexpr std::chrono::milliseconds kRetryInterval{50};
// At the end: how long the terminal has to take the last screen and the modes.
constexpr std::chrono::milliseconds kEndWait{200};

// cup: without it nothing can be drawn where it belongs.
bool CanAddressCursor() {
  const char* cup = tigetstr("cup");
  return cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
}

bool NoColorAsked() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

bool LocaleIsUtf8() {
  const std::string_view codeset = nl_langinfo(CODESET);
  return codeset == "UTF-8" || codeset == "utf-8" || codeset == "UTF8" || codeset == "utf8";
}

// What a dying program writes to give the screen back (see fatal_restore.h):
// attributes off, keypad mode off, the cursor shown, the alternate screen left.
std::string LeaveSequence() {
  std::string leave;
  for (const char* name : {"sgr0", "rmkx", "cnorm", "rmcup"}) {
    const char* s = tigetstr(name);
    if (s != nullptr && s != reinterpret_cast<char*>(-1)) leave += s;
  }
  return leave;
}

}  // namespace

Terminal::Terminal() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throw PlatformError(
        "LINKCHK needs a terminal: standard input and output must not be redirected.");
  }
  if (g_session_open.load()) throw std::logic_error("terminal session opened twice");
  // Only the character type: numbers and messages keep the C locale's format.
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = LocaleIsUtf8();
  tcgetattr(STDOUT_FILENO, &shell_modes_);
  output_ = std::make_unique<TerminalOutput>(STDOUT_FILENO);

  const char* type = std::getenv("TERM");
  const std::string type_text = type ? type : "";
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    throw PlatformError("Cannot use the terminal: its type TERM=\"" + type_text +
                        "\" is not known. Set TERM to your terminal's type, e.g. xterm-256color.");
  }
  if (!CanAddressCursor()) {
    // Nothing was drawn yet: give the modes back and go.
    tcsetattr(STDOUT_FILENO, TCSANOW, &shell_modes_);
    delscreen(screen_);
    screen_ = nullptr;
    throw PlatformError("Cannot use the terminal: TERM=\"" + type_text +
                        "\" cannot move the cursor, and LINKCHK draws a full screen. Run it in a "
                        "terminal window or console, with TERM set to its type "
                        "(e.g. TERM=xterm-256color).");
  }
  g_session_open = true;
  ArmFatalRestore(STDOUT_FILENO, shell_modes_, LeaveSequence());
  try {
    Configure(utf8);
  } catch (...) {
    LeaveCurses();
    delscreen(screen_);
    throw;
  }
}

void Terminal::Configure(bool utf8) {
  // These set the terminal's modes through standard output: outside a capture.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  tcgetattr(STDOUT_FILENO, &program_modes_);
  TerminalOutput::Capture capture(*output_);
  meta(stdscr, TRUE);
  // No keypad mode: the key decoder reads every key's sequence itself, in the
  // cursor keys' normal and application forms alike, and mouse reports whole;
  // curses then builds no table of the terminal's keys at its start.
  nodelay(stdscr, TRUE);
  // An update interrupted by typeahead would be finished only by the next
  // change, which may never come.
  typeahead(-1);
  // The key decoder waits for the rest of a sequence, on the clock: curses
  // itself never waits inside a read.
  set_escdelay(0);
  decoder_ = platform::KeyDecoder(platform::EscapeDelayOf(std::getenv("ESCDELAY")));
  int colors = 0;
  if (!NoColorAsked() && has_colors() && start_color() == OK) {
    use_default_colors();
    colors = COLORS;
  }
  // What curses holds of its start (the alternate screen) goes out with the
  // cursor hidden, which flushes it: no update, only the painter draws.
  KeepCursesOff();
  curs_set(0);
  painter_ =
      std::make_unique<ScreenPainter>(utf8 ? Glyphs::kUnicode : Glyphs::kAscii, colors, *output_);
}

void Terminal::KeepCursesOff() {
  // A read of keys updates a window that changed or moved first: curses' idea
  // of the screen, blank, would be drawn over the painter's.
  untouchwin(stdscr);
  wnoutrefresh(stdscr);
}

Terminal::~Terminal() {
  LeaveCurses();
  painter_.reset();
  if (screen_ != nullptr) delscreen(screen_);
}

void Terminal::LeaveCurses() {
  if (!g_session_open.exchange(false)) return;
  DisarmFatalRestore();
  // A terminal that takes nothing gets nothing more: what it holds is dropped,
  // so that what ends curses fits, and the modes are put back in any case.
  if (!output_->Flush(kEndWait)) output_->Drop();
  {
    TerminalOutput::Capture capture(*output_);
    if (painter_) painter_->Leave();
    if (isendwin() == FALSE) endwin();
  }
  if (!output_->Flush(kEndWait)) output_->Drop();
  // endwin() could not set them where standard output was the pipe.
  tcsetattr(STDOUT_FILENO, TCSANOW, &shell_modes_);
}

void Terminal::EmergencyRestore() noexcept {
  if (!g_session_open.exchange(false)) return;
  DisarmFatalRestore();
  if (isendwin() == FALSE) {
    // curses believes the attributes plain: the painter's are put back here
    // (endwin shows the cursor, which curses hid at the start).
    const char* sgr0 = tigetstr("sgr0");
    if (sgr0 != nullptr && sgr0 != reinterpret_cast<char*>(-1)) putp(sgr0);
    endwin();
  }
}

void Terminal::Present(const VideoMemory& video, const TextConsole& console) {
  if (TakeSuspendRequest()) Suspend();
  if (TakeContinued()) Resume();
  if (TakeWindowChanged()) ApplyWindowSize();
  // The terminal has not taken the last paint yet: nothing on top of it.
  if (output_->Behind() && !output_->Flush(std::chrono::milliseconds(0))) return;
  // Nothing to draw, so nothing to hold back: no look at the line.
  if (!painter_->Changed(video, console)) {
    held_back_ = false;
    return;
  }
  const auto now = MonotonicNow();
  held_back_ = now - last_paint_ < kPaintInterval && ReceivedBytesWait();
  if (held_back_) return;
  if (painter_->Paint(video, console)) last_paint_ = now;
  // What curses gathered at its start goes out with the first paint: one write.
  if (output_->Pending()) output_->Flush(kPaintWait);
}

std::chrono::nanoseconds Terminal::WakeWithin() const {
  if (output_->Pending()) return kRetryInterval;
  auto within = std::chrono::nanoseconds::max();
  if (held_back_) within = last_paint_ + kPaintInterval - MonotonicNow();
  // An Escape or a sequence waits for its rest until then.
  if (const platform::TimePoint keys = decoder_.Deadline(); keys != platform::kNever) {
    within = std::min(within, keys - MonotonicNow());
  }
  return std::max(std::chrono::nanoseconds::zero(), within);
}

bool Terminal::ReceivedBytesWait() const {
  if (received_fd_ < 0) return false;
  pollfd fd{received_fd_, POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

std::string Terminal::Poll() {
  if (!decoder_.HasKey()) ReadAvailable();
  return decoder_.TakeKey();
}

void Terminal::Beep() {
  {
    TerminalOutput::Capture capture(*output_);
    beep();
  }
  output_->Flush(kPaintWait);
}

void Terminal::ReadAvailable() {
  // Read until curses has nothing left: what it holds in its own buffer cannot
  // wake a poll() on the descriptor. After an Escape, the looks until its
  // delay has passed tell a lone Escape from an Alt combination or a sequence.
  more_waiting_ = true;
  for (int i = 0; i < kMaxEventsPerRead; ++i) {
    wint_t value = 0;
    const int result = wget_wch(stdscr, &value);
    if (result == ERR) {
      more_waiting_ = false;
      decoder_.Idle(MonotonicNow());
      return;
    }
    // Without keypad mode a code of curses' own is only KEY_RESIZE: curses
    // resized itself.
    if (result == KEY_CODE_YES) {
      KeepCursesOff();
      continue;
    }
    decoder_.Add(TerminalEvent::Character(static_cast<char32_t>(value)), MonotonicNow());
  }
}

void Terminal::Suspend() {
  if (!output_->Flush(kEndWait)) output_->Drop();
  {
    TerminalOutput::Capture capture(*output_);
    painter_->Leave();
    endwin();
  }
  if (!output_->Flush(kEndWait)) output_->Drop();
  tcsetattr(STDOUT_FILENO, TCSANOW, &shell_modes_);
  // SIGTSTP itself is blocked here; SIGSTOP stops us just the same.
  std::raise(SIGSTOP);
  // The SIGCONT that woke us is pending (blocked): take it here rather than
  // repaint a second time for it.
  sigset_t cont;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  const timespec no_wait{};
  sigtimedwait(&cont, nullptr, &no_wait);
  Resume();
}

void Terminal::Resume() {
  // Whoever ran meanwhile may have changed the terminal's modes and contents:
  // leave curses mode cleanly, and an update enters it afresh (curses' own
  // mode change in it may not reach the terminal, as with the pipe: ours does).
  {
    TerminalOutput::Capture capture(*output_);
    if (isendwin() == FALSE) {
      painter_->Leave();
      endwin();
    }
    doupdate();
  }
  tcsetattr(STDOUT_FILENO, TCSANOW, &program_modes_);
  ApplyWindowSize();
}

void Terminal::ApplyWindowSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  KeepCursesOff();
  painter_->Invalidate();
}

}  // namespace posix

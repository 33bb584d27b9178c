#define NCURSES_WIDECHAR 1
#include "platform/posix/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/posix/fatal_restore.h"
#include "platform/posix/screen_painter.h"
#include "platform/posix/signals.h"

namespace posix {

using namespace platform;

namespace {

// Whether a curses session is open; what lets EmergencyRestore run at most once.
std::atomic<bool> g_session_open{false};

// More than any burst of typing or pasting between two passes of the main loop;
// the rest is read on the next Poll().
constexpr int kMaxEventsPerRead = 4096;

struct KeyCode {
  int code;
  TerminalKey key;
};
const KeyCode kKeyCodes[] = {
    {KEY_F(1), TerminalKey::kF1},
    {KEY_F(2), TerminalKey::kF2},
    {KEY_F(3), TerminalKey::kF3},
    {KEY_F(4), TerminalKey::kF4},
    {KEY_F(5), TerminalKey::kF5},
    {KEY_F(6), TerminalKey::kF6},
    {KEY_F(7), TerminalKey::kF7},
    {KEY_F(8), TerminalKey::kF8},
    {KEY_F(9), TerminalKey::kF9},
    {KEY_F(10), TerminalKey::kF10},
    {KEY_F(11), TerminalKey::kF11},
    {KEY_F(12), TerminalKey::kF12},
    {KEY_UP, TerminalKey::kUp},
    {KEY_DOWN, TerminalKey::kDown},
    {KEY_LEFT, TerminalKey::kLeft},
    {KEY_RIGHT, TerminalKey::kRight},
    {KEY_HOME, TerminalKey::kHome},
    {KEY_END, TerminalKey::kEnd},
    {KEY_PPAGE, TerminalKey::kPageUp},
    {KEY_NPAGE, TerminalKey::kPageDown},
    {KEY_IC, TerminalKey::kInsert},
    {KEY_DC, TerminalKey::kDelete},
    {KEY_BACKSPACE, TerminalKey::kBackspace},
    {KEY_ENTER, TerminalKey::kEnter},
};

TerminalKey KeyFor(wint_t code) {
  for (const KeyCode& k : kKeyCodes) {
    if (static_cast<wint_t>(k.code) == code) return k.key;
  }
  return TerminalKey::kOther;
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

  termios before{};
  const bool have_modes = tcgetattr(STDOUT_FILENO, &before) == 0;
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    const char* type = std::getenv("TERM");
    throw PlatformError(std::string("Cannot use the terminal: its type TERM=\"") +
                        (type ? type : "") +
                        "\" is not known. Set TERM to your terminal's type, e.g. xterm-256color.");
  }
  g_session_open = true;
  if (have_modes) ArmFatalRestore(STDOUT_FILENO, before, LeaveSequence());
  try {
    Configure(utf8);
  } catch (...) {
    EmergencyRestore();
    delscreen(screen_);
    throw;
  }
}

void Terminal::Configure(bool utf8) {
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  // An update interrupted by typeahead would be finished only by the next
  // change, which may never come.
  typeahead(-1);
  set_escdelay(25);
  int colors = 0;
  if (has_colors() && start_color() == OK) {
    use_default_colors();
    colors = COLORS;
  }
  painter_ = std::make_unique<ScreenPainter>(utf8 ? Glyphs::kUnicode : Glyphs::kAscii, colors);
}

Terminal::~Terminal() {
  EmergencyRestore();
  painter_.reset();
  if (screen_ != nullptr) delscreen(screen_);
}

void Terminal::EmergencyRestore() noexcept {
  if (!g_session_open.exchange(false)) return;
  DisarmFatalRestore();
  if (isendwin() == FALSE) endwin();
}

void Terminal::Present(const VideoMemory& video, const TextConsole& console) {
  if (TakeSuspendRequest()) Suspend();
  if (TakeContinued()) Resume();
  if (TakeWindowChanged()) ApplyWindowSize();
  painter_->Paint(video, console);
}

std::string Terminal::Poll() {
  if (!decoder_.HasKey()) ReadAvailable();
  return decoder_.TakeKey();
}

void Terminal::Beep() {
  beep();
}

void Terminal::ReadAvailable() {
  // Read until curses has nothing left: what it holds in its own buffer cannot
  // wake a poll() on the descriptor. After an Escape this is the one look more
  // that tells a lone Escape from an Alt combination.
  more_waiting_ = true;
  for (int i = 0; i < kMaxEventsPerRead; ++i) {
    wint_t value = 0;
    const int result = wget_wch(stdscr, &value);
    if (result == ERR) {
      more_waiting_ = false;
      decoder_.Timeout();
      return;
    }
    if (result == KEY_CODE_YES) {
      if (value == static_cast<wint_t>(KEY_RESIZE)) continue;  // curses resized itself
      decoder_.Add(TerminalEvent::Key(KeyFor(value)));
    } else {
      decoder_.Add(TerminalEvent::Character(static_cast<char32_t>(value)));
    }
  }
}

void Terminal::Suspend() {
  endwin();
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
  // leave curses mode cleanly, and the next refresh enters it afresh.
  if (isendwin() == FALSE) endwin();
  ApplyWindowSize();
  painter_->Invalidate();
}

void Terminal::ApplyWindowSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resize_term(size.ws_row, size.ws_col);
  }
  painter_->Invalidate();
}

}  // namespace posix

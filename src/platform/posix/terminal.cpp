#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <string_view>

#include "os/posix/monotonic.h"
#include "platform/errors.h"
#include "platform/posix/fatal_restore.h"
#include "platform/posix/locale_name.h"
#include "platform/posix/own_description.h"
#include "platform/posix/screen_painter.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal_output.h"
#include "platform/posix/terminfo.h"

namespace posix {

using namespace platform;

namespace {

// Whether a session is open; what lets EmergencyRestore run at most once.
std::atomic<bool> g_session_open{false};

// More than any burst of typing or pasting between two passes of the main loop;
// the rest is read on the next Poll().
constexpr std::size_t kReadSize = 4096;

// While received bytes keep coming, one paint per this: the terminal and its
// emulator draw one screen an interval, not one a read, and a byte is on
// screen at most one interval after it came, well within its budget.
constexpr std::chrono::milliseconds kPaintInterval{5};
// How long a paint waits for a terminal that does not take it; after that the
// program goes on, and tries again this often until the terminal takes the rest.
constexpr std::chrono::milliseconds kPaintWait{100};
constexpr std::chrono::milliseconds kRetryInterval{50};
// At the end: how long the terminal has to take the last screen and the modes.
constexpr std::chrono::milliseconds kEndWait{200};

bool NoColorAsked() {
  const char* value = std::getenv("NO_COLOR");
  return value != nullptr && *value != '\0';
}

// The colours the painter may use: none without a way to set them.
int ColorsOfTerminal() {
  if (NoColorAsked()) return 0;
  const bool settable = (!TerminfoString("setaf").empty() && !TerminfoString("setab").empty()) ||
                        (!TerminfoString("setf").empty() && !TerminfoString("setb").empty());
  const int colors = TerminfoNumber("colors");
  return settable && colors > 0 && TerminfoNumber("pairs") > 0 ? colors : 0;
}

// Taking the screen: the line-drawing set enabled, the alternate screen, the
// whole screen to scroll, attributes, insert mode and automatic margins as the
// painter expects them, eight-bit keys (smm), the terminal's own colours, the
// cursor hidden. The keypad mode stays as the terminal has it, at the start and
// at the end: the key decoder reads the keys in either mode.
std::string StartSequence(int rows, int colors) {
  std::string start = TerminfoString("enacs");
  start += TerminfoString("smcup");
  AppendTerminfo(start, TerminfoString("csr"), 0, rows - 1);
  start += TerminfoString("sgr0");
  start += TerminfoString("rmir");
  const std::string smam = TerminfoString("smam");
  const std::string rmam = TerminfoString("rmam");
  if (!smam.empty() && !rmam.empty()) start += TerminfoFlag("am") ? smam : rmam;
  start += TerminfoString("smm");
  if (colors > 0) start += TerminfoString("op");
  start += TerminfoString("civis");
  return start;
}

// Giving it back: plain colours and attributes, the cursor on the last row and
// shown, the alternate screen left, the cursor at the row's start.
std::string EndSequence(int rows, int colors) {
  std::string end;
  if (colors > 0) end += TerminfoString("op") + TerminfoString("sgr0");
  AppendTerminfo(end, TerminfoString("cup"), rows - 1, 0);
  end += TerminfoString("cnorm");
  end += TerminfoString("rmcup");
  end += '\r';
  return end;
}

// The terminal the session draws on and whose modes it sets.
int TerminalFd() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    throw PlatformError(
        "LINKCHK needs a terminal: standard input and output must not be redirected.");
  }
  return STDOUT_FILENO;
}

UniqueFd OpenInput() {
  // A description of our own: non-blocking there leaves standard input alone.
  UniqueFd fd = OpenOwnDescription(STDIN_FILENO, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (!fd) {
    throw PlatformError(std::string("Cannot open the terminal for input: ") + std::strerror(errno));
  }
  return fd;
}

}  // namespace

Terminal::Terminal() : modes_(TerminalFd()) {
  if (g_session_open.load()) throw std::logic_error("terminal session opened twice");
  // A locale named UTF-8 is taken at its word (see locale_name.h); only another
  // is asked of the C library, and only its character type: numbers and
  // messages keep the C locale's format.
  utf8_ = NamesUtf8(
      CharacterLocaleName(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")));
  if (!utf8_) {
    std::setlocale(LC_CTYPE, "");
    utf8_ = NamesUtf8(nl_langinfo(CODESET));
  }
  const char* type = std::getenv("TERM");
  const std::string type_text = type ? type : "";
  if (!LoadTerminfo(STDOUT_FILENO)) {
    throw PlatformError("Cannot use the terminal: its type TERM=\"" + type_text +
                        "\" is not known. Set TERM to your terminal's type, e.g. xterm-256color.");
  }
  if (TerminfoString("cup").empty()) {
    UnloadTerminfo();
    throw PlatformError("Cannot use the terminal: TERM=\"" + type_text +
                        "\" cannot move the cursor, and LINKCHK draws a full screen. Run it in a "
                        "terminal window or console, with TERM set to its type "
                        "(e.g. TERM=xterm-256color).");
  }
  try {
    output_ = std::make_unique<TerminalOutput>(STDOUT_FILENO);
    input_fd_ = OpenInput();
    decoder_ = platform::KeyDecoder(platform::EscapeDelayOf(std::getenv("ESCDELAY")));
    colors_ = ColorsOfTerminal();
    bell_ = TerminfoString("bel");
    if (bell_.empty()) bell_ = TerminfoString("flash");
    // What setupterm made of the window's size (and of LINES and COLUMNS).
    rows_ = TerminfoNumber("lines");
    columns_ = TerminfoNumber("cols");
    if (rows_ <= 0 || columns_ <= 0) {
      rows_ = 24;
      columns_ = 80;
    }
    painter_ = std::make_unique<ScreenPainter>(utf8_ ? Glyphs::kUnicode : Glyphs::kAscii, colors_,
                                               *output_);
    painter_->Resize(rows_, columns_);
  } catch (...) {
    UnloadTerminfo();
    throw;
  }
  g_session_open = true;
  try {
    // What takes the screen goes out with the first paint: one write.
    EnterMode();
  } catch (...) {
    g_session_open = false;
    UnloadTerminfo();
    throw;
  }
}

Terminal::~Terminal() {
  try {
    EndSession();
  } catch (const PlatformError&) {
    // An error on its way out already: End() is what reports one.
  }
  painter_.reset();
  UnloadTerminfo();
}

void Terminal::End() {
  EndSession();
}

void Terminal::EnterMode() {
  modes_.Enter();
  output_->Append(StartSequence(rows_, colors_));
  ArmRestore();
  in_mode_ = true;
}

void Terminal::ArmRestore() {
  // What a death gives back: attributes off, the screen left, the shell's modes.
  ArmFatalRestore(STDOUT_FILENO, modes_.shell(),
                  TerminfoString("sgr0") + EndSequence(rows_, colors_));
}

void Terminal::LeaveMode() {
  DisarmFatalRestore();
  // A terminal that takes nothing gets nothing more: what it holds is dropped,
  // so that the end fits, and the modes are put back in any case.
  if (!output_->Flush(kEndWait)) output_->Drop();
  painter_->Leave();
  output_->Append(EndSequence(rows_, colors_));
  if (!output_->Flush(kEndWait)) output_->Drop();
  in_mode_ = false;
  modes_.Leave();
}

void Terminal::EndSession() {
  if (!g_session_open.exchange(false)) return;
  if (in_mode_) LeaveMode();
}

void Terminal::EmergencyRestore() noexcept {
  if (!g_session_open.exchange(false)) return;
  // What the session armed: attributes off, the screen left, the shell's modes.
  RunFatalRestore();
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
  // What takes the screen goes out with the first paint: one write.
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
  if (!decoder_.HasKey()) {
    // Right after a read that took all there was, another would find nothing:
    // what comes meanwhile wakes the clock's next wait, and is read then.
    // A lone Escape whose delay has passed is still told now.
    if (just_drained_) {
      just_drained_ = false;
      decoder_.Idle(MonotonicNow());
    } else {
      ReadAvailable();
    }
  }
  return decoder_.TakeKey();
}

void Terminal::Beep() {
  if (bell_.empty()) return;
  output_->Append(bell_);
  output_->Flush(kPaintWait);
}

void Terminal::ReadAvailable() {
  // One read takes all that waits, but for a paste larger than the buffer:
  // the rest is read on the next Poll, before the clock sleeps again. After
  // an Escape, the looks until its delay has passed tell a lone Escape from an
  // Alt combination or a sequence.
  char bytes[kReadSize];
  const ssize_t n = read(input_fd_.get(), bytes, sizeof bytes);
  const TimePoint now = MonotonicNow();
  more_waiting_ = n == static_cast<ssize_t>(sizeof bytes);
  just_drained_ = n > 0 && !more_waiting_;
  if (n > 0) {
    const std::string_view read_bytes(bytes, static_cast<std::size_t>(n));
    typed_.clear();
    if (utf8_) {
      utf8_input_.Decode(read_bytes, typed_);
    } else {
      // A byte the locale has no character for is dropped.
      for (const char byte : read_bytes) {
        const wint_t c = btowc(static_cast<unsigned char>(byte));
        if (c != WEOF) typed_ += static_cast<char32_t>(c);
      }
    }
    for (const char32_t c : typed_) decoder_.Add(TerminalEvent::Character(c), now);
  }
  if (!more_waiting_) decoder_.Idle(now);
}

void Terminal::Suspend() {
  if (in_mode_) LeaveMode();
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
  // leave cleanly if still in (a SIGSTOP from outside), and take the screen
  // afresh at its present size; the next paint draws everything.
  if (in_mode_) LeaveMode();
  ApplyWindowSize();
  EnterMode();
}

void Terminal::ApplyWindowSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    const bool rows_changed = size.ws_row != rows_;
    rows_ = size.ws_row;
    columns_ = size.ws_col;
    // A death now leaves the cursor on the last row of this size.
    if (rows_changed && in_mode_) ArmRestore();
  }
  painter_->Resize(rows_, columns_);
  painter_->Invalidate();
}

}  // namespace posix

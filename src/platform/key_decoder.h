#pragma once
// Turns what the terminal sends (its characters, escape sequences among them)
// into the PC keys of Keyboard::Poll(): one character for an ordinary key, or
// code 0 and the PC scan code for an extended key.
//
// The decoder is pure: it never reads the terminal and has no clock. The
// keyboard feeds it every event it reads at once and then calls Timeout(),
// meaning "nothing more was waiting". That is how a lone Escape is told from an
// Escape that leads an Alt combination or a sequence: the first stands alone,
// the second is followed at once by another event.
//
// Every key the PC keyboard has is a key here: Alt+letter (Escape and the
// letter), Shift, Ctrl and Alt with the function keys, Ctrl and Alt with the
// cursor and editing keys, whichever sequence the terminal sends for them
// (tmux sends ESC O P for F1 whatever TERM says), the cursor keys and the
// keypad in normal and in application mode alike. They get the scan codes the
// PC BIOS gives them, Alt before Ctrl before Shift as on the PC; a key the PC
// has no code for is keys::kNoPcKey, which the program takes as a key and
// otherwise ignores. Mouse reports (ESC [ M and three bytes; ESC [ < ... M or m)
// and complete sequences of no key are swallowed whole: none of their
// characters is typed, and they are no key.
//
// On time (a slow link cuts sequences, as over SSH): the keyboard gives each
// event the moment it was read and calls Idle(now) when nothing more was
// waiting. An Escape or a sequence begun waits for its rest until the escape
// delay has passed since its last byte (the ESCDELAY of curses); then it is
// resolved as Timeout() resolves it. A report whose rest comes later than
// that still types nothing, for a while (kLateWindow): after an Escape taken
// alone, "[M" and three bytes (mouse), "[<...M" (mouse), "[I" and "[O"
// (focus), "[?...c" and "[...;...R" (replies to queries) are dropped whole;
// the rest of a report cut after its parameters ("ESC [ < 0 ;" then "1;1M")
// is dropped up to its final byte.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/key_codes.h"
#include "platform/time.h"

namespace platform {

// The special keys the sequences name. An event may carry one already decoded:
// kOther is a key with no PC code, kNone what is no key at all.
enum class TerminalKey : std::uint8_t {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kBackspace,
  kEnter,
  kBackTab,  // Shift+Tab
  kEscape,
  kOther,
  kNone,
};

// Modifier bits, as xterm numbers them (its parameter is these plus one).
enum Modifier : std::uint8_t {
  kShift = 1,
  kAlt = 2,
  kCtrl = 4,
};

// One thing read from the terminal: a character (a Unicode code point) or a key.
struct TerminalEvent {
  enum class Kind : std::uint8_t { kCharacter, kKey };
  Kind kind = Kind::kCharacter;
  char32_t character = 0;
  TerminalKey key = TerminalKey::kOther;
  std::uint8_t modifiers = 0;  // of a key: Modifier bits

  static TerminalEvent Character(char32_t c) {
    return {Kind::kCharacter, c, TerminalKey::kOther, 0};
  }
  static TerminalEvent Key(TerminalKey k, std::uint8_t modifiers = 0) {
    return {Kind::kKey, 0, k, modifiers};
  }
};

// The PC key for one event on its own: "" when it is no key (kNone), kNoPcKey
// for a character outside code page 437.
std::string PcKeyFor(const TerminalEvent& event);

// The escape delay that the ESCDELAY variable of curses names, in
// milliseconds; 25 ms when it is not set or not a number.
Duration EscapeDelayOf(const char* escdelay);

class KeyDecoder {
 public:
  // How long the rest of a report may come after its escape delay.
  static constexpr Duration kLateWindow = std::chrono::seconds(1);

  explicit KeyDecoder(Duration escape_delay = Duration::zero()) : escape_delay_(escape_delay) {}

  // One event, in the order read (read at `at`, for Idle).
  void Add(const TerminalEvent& event);
  void Add(const TerminalEvent& event, TimePoint at);

  // Nothing more was waiting: an Escape held back is the Escape key, a
  // sequence cut short is dropped, and the decoder is on the ground again.
  void Timeout();

  // Nothing more was waiting at `now`: Timeout() once the escape delay has
  // passed since the last event, then the late rest of a report dropped
  // until kLateWindow has passed too.
  void Idle(TimePoint now);
  // When Idle() has something to resolve; kNever when nothing waits.
  TimePoint Deadline() const;
  bool Late() const { return late_until_ != kNever; }

  // Keys decoded so far, oldest first.
  bool HasKey() const { return !keys_.empty(); }
  // The oldest decoded key, or "" when there is none.
  std::string TakeKey();

 private:
  // Where the decoder stands in an escape sequence.
  enum class State : std::uint8_t {
    kGround,
    kEscape,
    kCsi,
    kLinuxF,
    kSs3,
    kMouse,
    kLate,      // '[' soon after an Escape taken alone: a report's late rest, or text
    kDropRest,  // the rest of a report cut short, up to its final byte
  };

  // Resolves what waits, as Timeout(); on time, what may still come late is awaited.
  void Resolve(bool on_time);
  void AddLate(const TerminalEvent& event);
  // Types what the late state held back ("[" and what followed), then `event`.
  void TypeLate(const TerminalEvent& event);
  void Push(std::string key);
  void Finish(std::string key);
  std::uint8_t TakeAlt();

  State state_ = State::kGround;
  bool alt_ = false;        // an Escape came before the sequence's own
  int mouse_bytes_ = 0;     // still to swallow of an X10 mouse report
  std::string parameters_;  // of a CSI sequence: ESC [ parameters final
  std::deque<std::string> keys_;
  Duration escape_delay_;
  TimePoint last_event_{};
  bool after_escape_ = false;      // an Escape was just taken alone: '[' may be a late rest
  TimePoint late_until_ = kNever;  // until then the late rest of a report is awaited
  std::u32string late_;            // held back in kLate
};

}  // namespace platform

#pragma once
// Turns what the terminal library delivers into the PC keys of Keyboard::Poll():
// one character for an ordinary key, or code 0 and the PC scan code for an
// extended key.
//
// The decoder is pure: it never reads the terminal and has no clock. The
// keyboard feeds it every event it reads at once and then calls Timeout(),
// meaning "nothing more was waiting". That is how a lone Escape is told from an
// Escape that leads an Alt combination or a sequence the terminal library did
// not know: the first stands alone, the second is followed at once by another
// event. An Alt combination is dropped. A sequence the library did not know
// (its terminal description lacks it: tmux sends ESC O P for F1 whatever TERM
// says) is read to its end; F1 to F12 and the cursor and editing keys in their
// usual forms become their keys, anything else is dropped whole, so none of its
// characters is typed.

#include <cstdint>
#include <deque>
#include <string>

namespace platform {

// The special keys the terminal library decodes itself. The keyboard maps its
// library's key codes to these; anything else is kOther and is dropped.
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
  kOther,
};

// One thing read from the terminal: a character (a Unicode code point) or a key.
struct TerminalEvent {
  enum class Kind : std::uint8_t { kCharacter, kKey };
  Kind kind = Kind::kCharacter;
  char32_t character = 0;
  TerminalKey key = TerminalKey::kOther;

  static TerminalEvent Character(char32_t c) { return {Kind::kCharacter, c, TerminalKey::kOther}; }
  static TerminalEvent Key(TerminalKey k) { return {Kind::kKey, 0, k}; }
};

// The PC key for one event on its own: "" when it has none (unknown keys,
// characters outside code page 437).
std::string PcKeyFor(const TerminalEvent& event);

class KeyDecoder {
 public:
  // One event, in the order read.
  void Add(const TerminalEvent& event);

  // Nothing more was waiting: an Escape held back is the Escape key.
  void Timeout();

  // Keys decoded so far, oldest first.
  bool HasKey() const { return !keys_.empty(); }
  // The oldest decoded key, or "" when there is none.
  std::string TakeKey();

 private:
  // Where the decoder stands in an escape sequence.
  enum class State : std::uint8_t { kGround, kEscape, kCsi, kLinuxF, kSs3 };

  void Push(std::string key);
  void Finish(std::string key);

  State state_ = State::kGround;
  std::string parameters_;  // of a CSI sequence: ESC [ parameters final
  std::deque<std::string> keys_;
};

}  // namespace platform

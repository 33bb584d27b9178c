#include "platform/key_decoder.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace platform {
namespace {

constexpr char32_t kEscape = 0x1B;

// PC scan codes of the extended keys, in TerminalKey order up to kDelete.
constexpr std::array<std::uint8_t, 22> kScanCodes = {
    59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 133, 134,  // F1-F10, F11, F12
    72, 80, 75, 77,                                    // up, down, left, right
    71, 79, 73, 81,                                    // home, end, page up, page down
    82, 83,                                            // insert, delete
};
static_assert(kScanCodes.size() == static_cast<std::size_t>(TerminalKey::kDelete) + 1);

using keys::Extended;

std::string PcKeyForKey(TerminalKey key) {
  const auto index = static_cast<std::size_t>(key);
  if (index < kScanCodes.size()) return Extended(kScanCodes[index]);
  if (key == TerminalKey::kBackspace) return "\x08";
  if (key == TerminalKey::kEnter) return "\r";
  return "";
}

std::string PcKeyForCharacter(char32_t c) {
  switch (c) {
    case 0x00:
      return Extended(3);  // Ctrl+@ is an extended key on the PC
    case 0x7F:
      return "\x08";  // the Backspace key of most terminals
    case '\n':
      return "\r";
    default:
      break;
  }
  const std::optional<std::uint8_t> byte = UnicodeToCp437(c);
  if (!byte) return "";
  return std::string(1, static_cast<char>(*byte));
}

bool IsEscape(const TerminalEvent& event) {
  return event.kind == TerminalEvent::Kind::kCharacter && event.character == kEscape;
}

bool IsCharacterIn(const TerminalEvent& event, char32_t low, char32_t high) {
  return event.kind == TerminalEvent::Kind::kCharacter && event.character >= low &&
         event.character <= high;
}

// ESC O x and ESC [ x: the cursor keys, Home and End, and F1 to F4 as VT100s send them.
std::optional<TerminalKey> FinalKey(char32_t final) {
  struct Final {
    char32_t final;
    TerminalKey key;
  };
  static constexpr Final kFinals[] = {
      {'A', TerminalKey::kUp},   {'B', TerminalKey::kDown}, {'C', TerminalKey::kRight},
      {'D', TerminalKey::kLeft}, {'H', TerminalKey::kHome}, {'F', TerminalKey::kEnd},
      {'P', TerminalKey::kF1},   {'Q', TerminalKey::kF2},   {'R', TerminalKey::kF3},
      {'S', TerminalKey::kF4},
  };
  for (const Final& f : kFinals) {
    if (final == f.final) return f.key;
  }
  return std::nullopt;
}

// ESC [ n ~, the numbered keys of xterm, rxvt and the Linux console.
std::optional<TerminalKey> NumberedKey(const std::string& number) {
  struct Numbered {
    const char* number;
    TerminalKey key;
  };
  static constexpr Numbered kNumbered[] = {
      {"1", TerminalKey::kHome}, {"2", TerminalKey::kInsert}, {"3", TerminalKey::kDelete},
      {"4", TerminalKey::kEnd},  {"5", TerminalKey::kPageUp}, {"6", TerminalKey::kPageDown},
      {"7", TerminalKey::kHome}, {"8", TerminalKey::kEnd},    {"11", TerminalKey::kF1},
      {"12", TerminalKey::kF2},  {"13", TerminalKey::kF3},    {"14", TerminalKey::kF4},
      {"15", TerminalKey::kF5},  {"17", TerminalKey::kF6},    {"18", TerminalKey::kF7},
      {"19", TerminalKey::kF8},  {"20", TerminalKey::kF9},    {"21", TerminalKey::kF10},
      {"23", TerminalKey::kF11}, {"24", TerminalKey::kF12},
  };
  for (const Numbered& n : kNumbered) {
    if (number == n.number) return n.key;
  }
  return std::nullopt;
}

// A whole CSI sequence; keys with modifiers ("1;5A") are not ours.
std::string CsiKey(const std::string& parameters, char32_t final) {
  std::optional<TerminalKey> key;
  if (final == '~') {
    key = NumberedKey(parameters);
  } else if (parameters.empty() || parameters == "1") {
    key = FinalKey(final);
  }
  return key ? PcKeyForKey(*key) : "";
}

// ESC [ [ A to ESC [ [ E: F1 to F5 of the Linux console.
std::string LinuxFunctionKey(char32_t final) {
  if (final < 'A' || final > 'E') return "";
  return Extended(static_cast<std::uint8_t>(59 + (final - 'A')));
}

}  // namespace

std::string PcKeyFor(const TerminalEvent& event) {
  if (event.kind == TerminalEvent::Kind::kKey) return PcKeyForKey(event.key);
  return PcKeyForCharacter(event.character);
}

void KeyDecoder::Add(const TerminalEvent& event) {
  switch (state_) {
    case State::kGround:
      if (IsEscape(event)) {
        state_ = State::kEscape;
      } else {
        Push(PcKeyFor(event));
      }
      return;
    case State::kEscape:
      // Escape followed at once by anything but a sequence's start is an Alt
      // combination: neither half is a key of ours.
      if (IsCharacterIn(event, '[', '[')) {
        state_ = State::kCsi;
        parameters_.clear();
      } else if (IsCharacterIn(event, 'O', 'O')) {
        state_ = State::kSs3;
      } else {
        state_ = State::kGround;
      }
      return;
    case State::kCsi:
      if (parameters_.empty() && IsCharacterIn(event, '[', '[')) {
        state_ = State::kLinuxF;
        return;
      }
      if (IsCharacterIn(event, 0x20, 0x3F)) {
        // Longer than any key's: kept short, and then matches none.
        if (parameters_.size() < 8) parameters_ += static_cast<char>(event.character);
        return;
      }
      if (IsCharacterIn(event, 0x40, 0x7E)) return Finish(CsiKey(parameters_, event.character));
      break;
    case State::kLinuxF:
      if (IsCharacterIn(event, 0x20, 0x7E)) return Finish(LinuxFunctionKey(event.character));
      break;
    case State::kSs3:
      if (IsCharacterIn(event, 0x40, 0x7E)) {
        const auto key = FinalKey(event.character);
        return Finish(key ? PcKeyForKey(*key) : "");
      }
      break;
  }
  // What cannot go on with the sequence cuts it short: it is dropped, and the
  // event taken on its own.
  state_ = State::kGround;
  Add(event);
}

void KeyDecoder::Timeout() {
  // A sequence cut short by the pause is dropped; a lone Escape is the key.
  if (state_ == State::kEscape) Push("\x1b");
  state_ = State::kGround;
}

std::string KeyDecoder::TakeKey() {
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::Finish(std::string key) {
  state_ = State::kGround;
  Push(std::move(key));
}

void KeyDecoder::Push(std::string key) {
  if (!key.empty()) keys_.push_back(std::move(key));
}

}  // namespace platform

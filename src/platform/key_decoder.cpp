#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace platform {
namespace {

constexpr char32_t kEscapeCharacter = 0x1B;

// The codes the PC BIOS gives an extended key on its own and with Shift, Ctrl
// or Alt; 0 where it gives none.
struct ScanCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

// In TerminalKey order up to kDelete. The grey cursor and editing keys keep
// their codes with Shift.
constexpr std::array<ScanCodes, 22> kScanCodes = {{
    {59, 84, 94, 104},  {60, 85, 95, 105},  {61, 86, 96, 106},    {62, 87, 97, 107},
    {63, 88, 98, 108},  {64, 89, 99, 109},  {65, 90, 100, 110},   {66, 91, 101, 111},
    {67, 92, 102, 112}, {68, 93, 103, 113}, {133, 135, 137, 139}, {134, 136, 138, 140},
    {72, 72, 141, 152}, {80, 80, 145, 160}, {75, 75, 115, 155},   {77, 77, 116, 157},
    {71, 71, 119, 151}, {79, 79, 117, 159}, {73, 73, 132, 153},   {81, 81, 118, 161},
    {82, 82, 146, 162}, {83, 83, 147, 163},
}};
static_assert(kScanCodes.size() == static_cast<std::size_t>(TerminalKey::kDelete) + 1);
constexpr ScanCodes kBackTabCodes = {15, 15, 148, 165};

using keys::kNoPcKey;

// A scan code of the tables above: 0 is none.
std::string Extended(std::uint8_t scan_code) {
  if (scan_code == 0) return kNoPcKey;
  return keys::Extended(scan_code);
}

// Alt before Ctrl before Shift, as the BIOS looks at them.
std::uint8_t Pick(const ScanCodes& codes, std::uint8_t modifiers) {
  if ((modifiers & kAlt) != 0) return codes.alt;
  if ((modifiers & kCtrl) != 0) return codes.ctrl;
  if ((modifiers & kShift) != 0) return codes.shift;
  return codes.plain;
}

std::string PcKeyForKey(TerminalKey key, std::uint8_t modifiers) {
  const auto index = static_cast<std::size_t>(key);
  if (index < kScanCodes.size()) return Extended(Pick(kScanCodes[index], modifiers));
  const bool alt = (modifiers & kAlt) != 0;
  switch (key) {
    case TerminalKey::kBackTab:
      return Extended(Pick(kBackTabCodes, modifiers));
    case TerminalKey::kBackspace:
      return alt ? Extended(14) : "\x08";
    case TerminalKey::kEnter:
      return alt ? Extended(28) : "\r";
    case TerminalKey::kEscape:
      return alt ? Extended(1) : "\x1b";
    case TerminalKey::kNone:
      return "";
    default:
      return kNoPcKey;
  }
}

// Alt with a character: the scan code of the key that types it on a US keyboard.
std::string AltCharacter(char32_t c) {
  // Scan codes 16 to 50 in order; the keys between the letters hold no letter.
  static constexpr std::string_view kLetters = "qwertyuiop....asdfghjkl.....zxcvbnm";
  static constexpr std::string_view kDigitRow = "1234567890-=";
  static constexpr std::string_view kShiftedDigitRow = "!@#$%^&*()_+";
  static constexpr std::string_view kPunctuation = "[];'`\\,./";
  static constexpr std::string_view kShiftedPunctuation = "{}:\"~|<>?";
  static constexpr std::uint8_t kPunctuationCodes[] = {26, 27, 39, 40, 41, 43, 51, 52, 53};
  switch (c) {
    case 0x08:
    case 0x7F:
      return Extended(14);  // Alt+Backspace
    case '\t':
      return Extended(165);
    case '\r':
      return Extended(28);  // Alt+Enter
    default:
      break;
  }
  if (c >= 1 && c <= 26) c += 'a' - 1;  // Ctrl+Alt+letter: Alt+letter
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c > 0x7E) return kNoPcKey;
  const char ch = static_cast<char>(c);
  if (ch >= 'a' && ch <= 'z') return Extended(static_cast<std::uint8_t>(16 + kLetters.find(ch)));
  for (std::string_view row : {kDigitRow, kShiftedDigitRow}) {
    if (const auto at = row.find(ch); at != std::string_view::npos) {
      return Extended(static_cast<std::uint8_t>(120 + at));
    }
  }
  for (std::string_view row : {kPunctuation, kShiftedPunctuation}) {
    if (const auto at = row.find(ch); at != std::string_view::npos) {
      return Extended(kPunctuationCodes[at]);
    }
  }
  return kNoPcKey;
}

std::string PcKeyForCharacter(char32_t c) {
  switch (c) {
    case 0x00:
      return Extended(3);  // Ctrl+@ is an extended key on the PC
    case 0x7F:
      return "\x08";  // the Backspace key of most terminals
    default:
      break;
  }
  // Still a key (it ends Beacon mode), though none the program can type.
  const std::optional<std::uint8_t> byte = UnicodeToCp437(c);
  if (!byte) return kNoPcKey;
  return std::string(1, static_cast<char>(*byte));
}

std::string AltKey(const TerminalEvent& event) {
  if (event.kind == TerminalEvent::Kind::kKey) {
    return PcKeyForKey(event.key, static_cast<std::uint8_t>(event.modifiers | kAlt));
  }
  return AltCharacter(event.character);
}

bool IsEscape(const TerminalEvent& event) {
  return event.kind == TerminalEvent::Kind::kCharacter && event.character == kEscapeCharacter;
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
      {'A', TerminalKey::kUp},   {'B', TerminalKey::kDown},    {'C', TerminalKey::kRight},
      {'D', TerminalKey::kLeft}, {'H', TerminalKey::kHome},    {'F', TerminalKey::kEnd},
      {'P', TerminalKey::kF1},   {'Q', TerminalKey::kF2},      {'R', TerminalKey::kF3},
      {'S', TerminalKey::kF4},   {'Z', TerminalKey::kBackTab},
  };
  for (const Final& f : kFinals) {
    if (final == f.final) return f.key;
  }
  return std::nullopt;
}

// ESC O x of the keypad in application mode (as another program may have left
// the terminal): what the key types in numeric mode.
std::optional<char32_t> KeypadCharacter(char32_t final) {
  static constexpr std::u32string_view kFinals = U"pqrstuvwxyjklmnoXM";
  static constexpr std::u32string_view kTyped = U"0123456789*+,-./=\r";
  static_assert(kFinals.size() == kTyped.size());
  const auto at = kFinals.find(final);
  if (at == std::u32string_view::npos) return std::nullopt;
  return kTyped[at];
}

// ESC [ n ~, the numbered keys of xterm, rxvt and the Linux console.
std::optional<TerminalKey> NumberedKey(std::string_view number) {
  struct Numbered {
    std::string_view number;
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

// xterm's modifier parameter, 2 to 16: one more than the bits; 8 is Meta, taken for Alt.
std::optional<std::uint8_t> ModifierParameter(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || value < 2 || value > 16) {
    return std::nullopt;
  }
  const int bits = value - 1;
  return static_cast<std::uint8_t>((bits & 7) | ((bits & 8) != 0 ? kAlt : 0));
}

// A whole CSI sequence: "" when it is no key of ours (it is swallowed).
std::string CsiKey(std::string_view parameters, char32_t final, std::uint8_t modifiers) {
  std::string_view first = parameters;
  if (const auto semicolon = parameters.find(';'); semicolon != std::string_view::npos) {
    first = parameters.substr(0, semicolon);
    const auto more = ModifierParameter(parameters.substr(semicolon + 1));
    if (!more) return "";
    modifiers = static_cast<std::uint8_t>(modifiers | *more);
  }
  std::optional<TerminalKey> key;
  if (final == '~') {
    key = NumberedKey(first);
  } else if (first.empty() || first == "1") {
    key = FinalKey(final);
  }
  return key ? PcKeyForKey(*key, modifiers) : "";
}

// ESC [ [ A to ESC [ [ E: F1 to F5 of the Linux console.
std::string LinuxFunctionKey(char32_t final, std::uint8_t modifiers) {
  if (final < 'A' || final > 'E') return "";
  return PcKeyForKey(static_cast<TerminalKey>(final - 'A'), modifiers);
}

}  // namespace

std::string PcKeyFor(const TerminalEvent& event) {
  if (event.kind == TerminalEvent::Kind::kKey) return PcKeyForKey(event.key, event.modifiers);
  return PcKeyForCharacter(event.character);
}

Duration EscapeDelayOf(const char* escdelay) {
  constexpr Duration kDefault = std::chrono::milliseconds(25);
  if (escdelay == nullptr) return kDefault;
  const std::string_view text(escdelay);
  int ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // A minute is more than any link needs, and keeps Escape an Escape.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || ms < 0 ||
      ms > 60'000) {
    return kDefault;
  }
  return std::chrono::milliseconds(ms);
}

void KeyDecoder::Add(const TerminalEvent& event, TimePoint at) {
  last_event_ = at;
  Add(event);
}

void KeyDecoder::Add(const TerminalEvent& event) {
  const bool after_escape = std::exchange(after_escape_, false);
  switch (state_) {
    case State::kGround:
      if (after_escape && last_event_ < late_until_ && IsCharacterIn(event, '[', '[')) {
        state_ = State::kLate;
        late_ = U"[";
      } else if (IsEscape(event)) {
        late_until_ = kNever;  // a sequence of its own
        state_ = State::kEscape;
        alt_ = false;
      } else {
        Push(PcKeyFor(event));
      }
      return;
    case State::kEscape:
      if (IsCharacterIn(event, '[', '[')) {
        state_ = State::kCsi;
        parameters_.clear();
      } else if (IsCharacterIn(event, 'O', 'O')) {
        state_ = State::kSs3;
      } else if (IsEscape(event) && !alt_) {
        alt_ = true;  // Alt+Escape, or Alt with a sequence's key
      } else if (IsEscape(event)) {
        Push(PcKeyForKey(TerminalKey::kEscape, kAlt));
        alt_ = false;
      } else {
        // Escape followed at once by a key: the key with Alt.
        state_ = State::kGround;
        alt_ = false;
        Push(AltKey(event));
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
      if (IsCharacterIn(event, 'M', 'M') && parameters_.empty()) {
        // An X10 mouse report: button, column and row follow as three bytes.
        state_ = State::kMouse;
        mouse_bytes_ = 3;
        alt_ = false;
        return;
      }
      if (IsCharacterIn(event, 0x40, 0x7E)) {
        return Finish(CsiKey(parameters_, event.character, TakeAlt()));
      }
      break;
    case State::kLinuxF:
      if (IsCharacterIn(event, 0x20, 0x7E)) {
        return Finish(LinuxFunctionKey(event.character, TakeAlt()));
      }
      break;
    case State::kSs3:
      if (IsCharacterIn(event, 0x40, 0x7E)) {
        const std::uint8_t modifiers = TakeAlt();
        if (const auto typed = KeypadCharacter(event.character)) {
          return Finish(modifiers != 0 ? AltCharacter(*typed) : PcKeyForCharacter(*typed));
        }
        const auto key = FinalKey(event.character);
        return Finish(key ? PcKeyForKey(*key, modifiers) : "");
      }
      break;
    case State::kMouse:
      if (--mouse_bytes_ <= 0) state_ = State::kGround;
      return;
    case State::kLate:
      return AddLate(event);
    case State::kDropRest:
      if (IsCharacterIn(event, 0x20, 0x3F)) return;
      if (IsCharacterIn(event, 0x40, 0x7E)) {
        state_ = State::kGround;
        return;
      }
      break;
  }
  // What cannot go on with the sequence cuts it short: it is dropped, and the
  // event taken on its own.
  state_ = State::kGround;
  alt_ = false;
  Add(event);
}

void KeyDecoder::Timeout() {
  Resolve(false);
}

void KeyDecoder::Idle(TimePoint now) {
  const TerminalEvent nothing = TerminalEvent::Key(TerminalKey::kNone);
  if (now - last_event_ >= escape_delay_) {
    const bool in_sequence = state_ == State::kEscape || state_ == State::kCsi ||
                             state_ == State::kLinuxF || state_ == State::kSs3 ||
                             (state_ == State::kMouse && !Late());
    if (in_sequence) Resolve(true);
    // A '[' and digits after an Escape, with nothing more for a while: typed.
    if (state_ == State::kLate) TypeLate(nothing);
  }
  if (Late() && now >= late_until_) {
    // What might have come late did not.
    if (state_ == State::kMouse || state_ == State::kDropRest) state_ = State::kGround;
    after_escape_ = false;
    late_until_ = kNever;
  }
}

TimePoint KeyDecoder::Deadline() const {
  const TimePoint delay_over = last_event_ + escape_delay_;
  switch (state_) {
    case State::kGround:
      return kNever;
    case State::kLate:
      return std::min(delay_over, late_until_);
    case State::kMouse:
      return Late() ? late_until_ : delay_over;
    case State::kDropRest:
      return late_until_;
    case State::kEscape:
    case State::kCsi:
    case State::kLinuxF:
    case State::kSs3:
      break;
  }
  return delay_over;
}

void KeyDecoder::Resolve(bool on_time) {
  // A lone Escape is the key; ESC [ and ESC O alone are Alt+[ and Alt+O. Any
  // other sequence cut short by the pause is dropped: on time, with what of a
  // report may still come.
  const State state = state_;
  state_ = State::kGround;
  if (state == State::kEscape) {
    Push(PcKeyForKey(TerminalKey::kEscape, alt_ ? kAlt : 0));
    after_escape_ = on_time && !alt_;
  }
  if (state == State::kCsi && parameters_.empty()) Push(AltCharacter('['));
  if (state == State::kSs3) Push(AltCharacter('O'));
  if (on_time) {
    const bool report = !parameters_.empty() &&
                        (parameters_[0] == '<' || parameters_[0] == '?' || parameters_[0] == '>' ||
                         parameters_.find(';') != std::string::npos);
    if (state == State::kCsi && report) state_ = State::kDropRest;
    if (state == State::kMouse && mouse_bytes_ > 0) state_ = State::kMouse;
    late_until_ = last_event_ + escape_delay_ + kLateWindow;
  }
  alt_ = false;
}

void KeyDecoder::AddLate(const TerminalEvent& event) {
  const bool first = late_.size() == 1;
  if (first && IsCharacterIn(event, 'M', 'M')) {
    state_ = State::kMouse;  // X10: three bytes to come
    mouse_bytes_ = 3;
  } else if (first && (IsCharacterIn(event, '<', '<') || IsCharacterIn(event, '?', '?'))) {
    state_ = State::kDropRest;  // an SGR mouse report, a reply to a query
  } else if (first && (IsCharacterIn(event, 'I', 'I') || IsCharacterIn(event, 'O', 'O'))) {
    state_ = State::kGround;  // focus in, focus out
  } else if (IsCharacterIn(event, '0', '9') || IsCharacterIn(event, ';', ';')) {
    late_ += event.character;  // a cursor position report, or text
    if (late_.size() > 12) TypeLate(TerminalEvent::Key(TerminalKey::kNone));
    return;
  } else if (!first && IsCharacterIn(event, 'R', 'R') && late_.find(U';') != std::u32string::npos) {
    state_ = State::kGround;  // the cursor position report: row ; column R
  } else {
    return TypeLate(event);
  }
  late_.clear();
}

void KeyDecoder::TypeLate(const TerminalEvent& event) {
  const std::u32string held = std::exchange(late_, U"");
  state_ = State::kGround;
  for (const char32_t c : held) Push(PcKeyFor(TerminalEvent::Character(c)));
  Add(event);
}

std::string KeyDecoder::TakeKey() {
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::uint8_t KeyDecoder::TakeAlt() {
  return std::exchange(alt_, false) ? kAlt : 0;
}

void KeyDecoder::Finish(std::string key) {
  state_ = State::kGround;
  Push(std::move(key));
}

void KeyDecoder::Push(std::string key) {
  if (!key.empty()) keys_.push_back(std::move(key));
}

}  // namespace platform

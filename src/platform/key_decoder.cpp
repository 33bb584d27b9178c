#include "platform/key_decoder.h"

#include <array>
#include <optional>
#include <utility>

#include "platform/cp437.h"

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

std::string Extended(std::uint8_t scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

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

}  // namespace

std::string PcKeyFor(const TerminalEvent& event) {
  if (event.kind == TerminalEvent::Kind::kKey) return PcKeyForKey(event.key);
  return PcKeyForCharacter(event.character);
}

void KeyDecoder::Add(const TerminalEvent& event) {
  if (escape_held_) {
    // Escape followed at once by anything is an Alt combination or a sequence
    // nobody decoded: neither half is a key of ours.
    escape_held_ = false;
    return;
  }
  if (IsEscape(event)) {
    escape_held_ = true;
    return;
  }
  Push(PcKeyFor(event));
}

void KeyDecoder::Timeout() {
  if (!escape_held_) return;
  escape_held_ = false;
  Push("\x1b");
}

std::string KeyDecoder::TakeKey() {
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::Push(std::string key) {
  if (!key.empty()) keys_.push_back(std::move(key));
}

}  // namespace platform

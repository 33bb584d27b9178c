#include "platform/win32/key_map.h"

#include <array>
#include <optional>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace win32 {

namespace {

// Windows virtual-key codes (winuser.h), kept here so the mapping needs no
// Windows header and can be tested anywhere.
enum VirtualKey : std::uint16_t {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkEscape = 0x1B,
  kVkPrior = 0x21,
  kVkNext = 0x22,
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkF1 = 0x70,
  kVkF10 = 0x79,
  kVkF11 = 0x7A,
  kVkF12 = 0x7B,
};

// The PC's scan codes of one extended key: alone, with Shift, Ctrl and Alt
// (0 where the PC gives the key nothing of its own).
struct Extended {
  std::uint16_t virtual_key;
  std::array<std::uint8_t, 4> codes;  // plain, Shift, Ctrl, Alt
};

constexpr Extended kExtended[] = {
    {kVkF11, {0x85, 0x87, 0x89, 0x8B}},    {kVkF12, {0x86, 0x88, 0x8A, 0x8C}},
    {kVkHome, {0x47, 0x47, 0x77, 0x97}},   {kVkUp, {0x48, 0x48, 0x8D, 0x98}},
    {kVkPrior, {0x49, 0x49, 0x84, 0x99}},  {kVkLeft, {0x4B, 0x4B, 0x73, 0x9B}},
    {kVkRight, {0x4D, 0x4D, 0x74, 0x9D}},  {kVkEnd, {0x4F, 0x4F, 0x75, 0x9F}},
    {kVkDown, {0x50, 0x50, 0x91, 0xA0}},   {kVkNext, {0x51, 0x51, 0x76, 0xA1}},
    {kVkInsert, {0x52, 0x52, 0x92, 0xA2}}, {kVkDelete, {0x53, 0x53, 0x93, 0xA3}},
};

// Alt with a letter or digit: the PC gives code 0 and the key's own scan code
// (Alt+1 to Alt+0 have codes of their own).
constexpr std::array<std::uint8_t, 26> kAltLetters = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

enum Shift { kPlain = 0, kWithShift = 1, kWithCtrl = 2, kWithAlt = 3 };

// Alt before Ctrl before Shift, as the PC's keyboard handler checks them. AltGr
// arrives as right Alt with left Ctrl: a layout's character, not a combination.
Shift ShiftOf(const ConsoleKey& key) {
  const bool alt_gr = (key.modifiers & kRightAlt) && (key.modifiers & kLeftCtrl);
  if (alt_gr && key.character != 0) return kPlain;
  if (key.modifiers & (kLeftAlt | kRightAlt)) return kWithAlt;
  if (key.modifiers & (kLeftCtrl | kRightCtrl)) return kWithCtrl;
  if (key.modifiers & kShift) return kWithShift;
  return kPlain;
}

std::optional<std::uint8_t> FunctionKeyCode(std::uint16_t vk, Shift shift) {
  if (vk >= kVkF1 && vk <= kVkF10) {
    constexpr std::array<std::uint8_t, 4> kFirst = {0x3B, 0x54, 0x5E, 0x68};
    return static_cast<std::uint8_t>(kFirst[shift] + (vk - kVkF1));
  }
  for (const Extended& e : kExtended) {
    if (e.virtual_key == vk) return e.codes[shift];
  }
  return std::nullopt;
}

std::optional<std::uint8_t> AltCode(std::uint16_t vk) {
  if (vk >= 'A' && vk <= 'Z') return kAltLetters[vk - 'A'];
  if (vk >= '1' && vk <= '9') return static_cast<std::uint8_t>(0x78 + (vk - '1'));
  if (vk == '0') return 0x81;
  switch (vk) {
    case kVkBack:
      return 0x0E;
    case kVkReturn:
      return 0x1C;
    case kVkTab:
      return 0xA5;
    case kVkEscape:
      return 0x01;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string PcKeyFor(const ConsoleKey& key) {
  const std::uint16_t vk = key.virtual_key;
  if (vk == kVkShift || vk == kVkControl || vk == kVkMenu) return "";
  const Shift shift = ShiftOf(key);
  if (const auto code = FunctionKeyCode(vk, shift)) return platform::keys::Extended(*code);
  if (shift == kWithAlt) {
    const auto code = AltCode(vk);
    return code ? platform::keys::Extended(*code) : "";
  }
  // The keys whose codes do not depend on the layout.
  switch (vk) {
    case kVkEscape:
      return platform::keys::kEscape;
    case kVkReturn:
      return platform::keys::kEnter;
    case kVkBack:
      return shift == kWithCtrl ? std::string(1, '\x7f') : std::string(1, '\b');
    case kVkTab:
      if (shift == kWithShift) return platform::keys::Extended(0x0F);
      if (shift == kWithCtrl) return platform::keys::Extended(0x94);
      return std::string(1, '\t');
    default:
      break;
  }
  if (key.character == 0) return "";
  // Still a key (it ends Beacon mode), though none the program can type.
  const auto byte = platform::UnicodeToCp437(key.character);
  if (!byte) return platform::keys::kNoPcKey;
  return std::string(1, static_cast<char>(*byte));
}

}  // namespace win32

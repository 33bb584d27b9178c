/*
 * Checks how a Windows console key event becomes the code a PC program expects: an extended code,
 * a CP437 byte, a marker for keys without a PC code, or nothing. The tables give an event as
 * virtual key, character and modifier state, and PcKeyFor is called on each by itself, so the
 * order of cases does not matter.
 */
#include "platform/win32/key_map.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/key_codes.h"

namespace {

using platform::keys::Extended;
using win32::ConsoleKey;
using win32::PcKeyFor;

constexpr std::uint32_t kAlt = win32::kLeftAlt;
constexpr std::uint32_t kCtrl = win32::kLeftCtrl;
constexpr std::uint32_t kShift = win32::kShift;

struct Case {
  const char* what;
  ConsoleKey key;
  std::string expected;
};

// The function key codes run in tens: Shift starts at 84, Ctrl at 94, Alt at 104, so Alt+F10 is
// 104 + 9 = 113 or 0x71. F11 and F12 lie outside these runs. Alt with digits follows the
// keyboard's order, 1 at 0x78 and 0 last at 0x81.
TEST(PcKeyFor, GivesThePcCodes) {
  const Case cases[] = {
      {"F1", {0x70, 0, 0}, platform::keys::kF1},
      {"F4", {0x73, 0, 0}, platform::keys::kF4},
      {"F10", {0x79, 0, 0}, Extended(0x44)},
      {"F11", {0x7A, 0, 0}, Extended(0x85)},
      {"F12", {0x7B, 0, 0}, Extended(0x86)},
      {"Shift+F1", {0x70, 0, kShift}, Extended(84)},
      {"Ctrl+F1", {0x70, 0, kCtrl}, Extended(94)},
      {"Alt+F1", {0x70, 0, kAlt}, Extended(104)},
      {"right Alt+F10", {0x79, 0, win32::kRightAlt}, Extended(0x71)},
      {"Ctrl+Alt+F2: Alt wins", {0x71, 0, kAlt | kCtrl}, Extended(0x69)},
      {"Alt+F12", {0x7B, 0, kAlt}, Extended(0x8C)},
      {"Up", {0x26, 0, 0}, Extended(0x48)},
      {"Shift+Up is Up", {0x26, 0, kShift}, Extended(0x48)},
      {"Ctrl+Left", {0x25, 0, kCtrl}, Extended(0x73)},
      {"Alt+Down", {0x28, 0, kAlt}, Extended(0xA0)},
      {"Page Down", {0x22, 0, 0}, Extended(0x51)},
      {"Ctrl+Page Up", {0x21, 0, kCtrl}, Extended(0x84)},
      {"Delete", {0x2E, 0, 0}, Extended(0x53)},
      {"Alt+X", {'X', 'x', kAlt}, Extended(0x2D)},
      {"Alt+Q", {'Q', 'q', kAlt}, Extended(0x10)},
      {"Alt+1", {'1', '1', kAlt}, Extended(0x78)},
      {"Alt+0", {'0', '0', kAlt}, Extended(0x81)},
      {"Shift+Tab", {0x09, '\t', kShift}, Extended(0x0F)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PcKeyFor(c.key), c.expected) << c.what;
  }
}

// AltGr arrives as right Alt with left Ctrl, so '@' must win over the code for Alt+Q. U+2190 is
// the glyph CP437 shows for 0x1B; mapping it back to that byte would turn a typed arrow into
// Escape.
TEST(PcKeyFor, GivesCharactersAndControlCodes) {
  const Case cases[] = {
      {"Escape without a character", {0x1B, 0, 0}, "\x1b"},
      {"Escape with one", {0x1B, 0x1B, 0}, "\x1b"},
      {"Enter", {0x0D, '\r', 0}, "\r"},
      {"Backspace", {0x08, 0x08, 0}, "\b"},
      {"Ctrl+Backspace", {0x08, 0x7F, kCtrl}, "\x7f"},
      {"Tab", {0x09, '\t', 0}, "\t"},
      {"a letter", {'A', 'a', 0}, "a"},
      {"a shifted letter", {'A', 'A', kShift}, "A"},
      {"Ctrl+C with processed input off", {'C', 3, kCtrl}, "\x03"},
      {"AltGr on a German layout", {'Q', '@', win32::kRightAlt | kCtrl}, "@"},
      {"a CP437 letter", {0xDE, U'\u00e4', 0}, "\x84"},
      // Keys all the same: they end Beacon mode.
      {"a glyph of a control code is not that code", {'X', U'\u2190', 0}, platform::keys::kNoPcKey},
      {"a character outside CP437", {'X', U'\u20ac', 0}, platform::keys::kNoPcKey},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PcKeyFor(c.key), c.expected) << c.what;
  }
}

// Unlike the characters outside CP437 above, these events must not count as a key press at all.
TEST(PcKeyFor, IgnoresWhatThePcHasNoKeyFor) {
  const Case cases[] = {
      {"Shift alone", {0x10, 0, kShift}, ""},
      {"Ctrl alone", {0x11, 0, kCtrl}, ""},
      {"Alt alone", {0x12, 0, kAlt}, ""},
      {"Alt+a punctuation key", {0xBA, ';', kAlt}, ""},
      {"a key with no character", {0x5B, 0, 0}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PcKeyFor(c.key), c.expected) << c.what;
  }
}

}  // namespace

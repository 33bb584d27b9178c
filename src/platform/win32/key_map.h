#pragma once
// The keys of the Windows console as the PC's keyboard gives them: one
// character for an ordinary key, or code 0 and the PC scan code for an extended
// key, whatever the keyboard layout.
//
// Pure: a key event's virtual-key code, its character and the modifier keys
// held down go in, the key of Keyboard::Poll() comes out. Escape is told by its
// virtual-key code (its character is 0 under some consoles). Keys the PC has no
// code for, key releases and the modifier keys themselves give nothing.

#include <cstdint>
#include <string>

namespace win32 {

// Modifier flags as the console reports them (dwControlKeyState).
inline constexpr std::uint32_t kRightAlt = 0x0001;
inline constexpr std::uint32_t kLeftAlt = 0x0002;
inline constexpr std::uint32_t kRightCtrl = 0x0004;
inline constexpr std::uint32_t kLeftCtrl = 0x0008;
inline constexpr std::uint32_t kShift = 0x0010;

struct ConsoleKey {
  std::uint16_t virtual_key = 0;  // VK_F1, VK_LEFT, 'A'...
  char32_t character = 0;         // what the layout made of it, 0 for none
  std::uint32_t modifiers = 0;    // the flags above, others ignored
};

// "" when the key means nothing to the program.
std::string PcKeyFor(const ConsoleKey& key);

}  // namespace win32

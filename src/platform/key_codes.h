#pragma once
// The keys as Keyboard::Poll returns them: a typed character, or code 0 and
// the PC's scan code of an extended key. One table for the engine, the
// simulator and the tests.

#include <string>

namespace platform::keys {

inline std::string Extended(unsigned char scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

inline const std::string kEscape = "\x1b";
inline const std::string kEnter = "\r";
inline const std::string kF1 = Extended(0x3b);
inline const std::string kF2 = Extended(0x3c);
inline const std::string kF3 = Extended(0x3d);
inline const std::string kF4 = Extended(0x3e);
inline const std::string kF5 = Extended(0x3f);
// A key combination the PC gives no code (Alt+Space): a key, and no key the
// program does anything with.
inline const std::string kNoPcKey = Extended(0);

}  // namespace platform::keys

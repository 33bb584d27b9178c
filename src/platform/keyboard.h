#pragma once
// The PC keyboard as the program reads it: a poll that never waits.

#include <string>

namespace platform {

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // The next key without waiting: "" when none, one character for an ordinary
  // key, or two characters (code 0, then the PC scan code) for an extended key:
  // F1 is "\0\x3b", F2 "\0\x3c", F3 "\0\x3d", F4 "\0\x3e" (platform/key_codes.h).
  virtual std::string Poll() = 0;

  // True when Poll() is known to have nothing until more is typed: every key
  // typed so far has been read and taken. False where that is not known
  // without looking at the terminal again.
  virtual bool Drained() const { return false; }
};

}  // namespace platform

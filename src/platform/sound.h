#pragma once

namespace platform {

class Sound {
 public:
  virtual ~Sound() = default;
  // One short beep of about 800 Hz, or the terminal's bell.
  virtual void Beep() = 0;
};

}  // namespace platform
